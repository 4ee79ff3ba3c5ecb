import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';

export interface PasswordInputProps {
  id: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** The service holds a secret for this field: left blank, the field keeps it. */
  saved?: boolean;
}

/** A hidden text with a show or hide toggle; says when a saved secret stands behind a blank field. */
export function PasswordInput({ id, value, onChange, placeholder = '••••••••', saved = false }: PasswordInputProps) {
  const [shown, setShown] = useState(false);
  const keeping = saved && value === '';
  return (
    <div>
      <div className="relative">
        <input
          id={id}
          className="form-input w-full pr-8"
          type={shown ? 'text' : 'password'}
          value={value}
          placeholder={keeping ? 'Saved' : placeholder}
          autoComplete="off"
          onChange={(e) => onChange(e.target.value)}
        />
        <button
          type="button"
          className="absolute right-2 top-1/2 -translate-y-1/2"
          style={{ color: 'var(--text-muted)' }}
          title={shown ? 'Hide password' : 'Show password'}
          aria-label={shown ? 'Hide password' : 'Show password'}
          onClick={() => setShown((s) => !s)}
        >
          {shown ? <EyeOff size={14} /> : <Eye size={14} />}
        </button>
      </div>
      {keeping && (
        <p className="mt-1 text-[11px]" style={{ color: 'var(--text-muted)' }} data-testid={`${id}-saved`}>
          Saved for this host, port and user; leave blank to keep it.
        </p>
      )}
    </div>
  );
}
