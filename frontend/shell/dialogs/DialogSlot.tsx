// One lazily loaded dialog of the workspace. It mounts at its first opening, so its code loads then and a
// dialog the user never opened neither costs memory nor renders with the workspace; it stays mounted after,
// so a dialog that keeps its state while closed reopens where the user left it.
import { Suspense, useState } from 'react';
import type { DialogComponent } from './dialogRegistry';

export interface DialogSlotProps {
  Dialog: DialogComponent;
  isOpen: boolean;
  onClose: () => void;
  /** The dialog's own props, besides isOpen and onClose. */
  props?: Record<string, unknown>;
}

export function DialogSlot({ Dialog, isOpen, onClose, props }: DialogSlotProps) {
  const [opened, setOpened] = useState(isOpen);
  if (isOpen && !opened) setOpened(true);
  if (!opened && !isOpen) return null;
  return (
    <Suspense fallback={null}>
      <Dialog isOpen={isOpen} onClose={onClose} {...props} />
    </Suspense>
  );
}
