// A form field under its label, as the connection, SSH server and tunnel forms lay them out: the label names
// the control whose id it is given.
import type { ReactNode } from 'react';

export function LabelledField({ id, label, children }: { id: string; label: ReactNode; children: ReactNode }) {
  return (
    <div className="form-group">
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      {children}
    </div>
  );
}
