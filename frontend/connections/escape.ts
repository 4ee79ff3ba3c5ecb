import type { KeyboardEvent } from 'react';

/** Escape inside a dialog closes it, as on every desktop dialog. */
export function closeOnEscape(onClose: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key === 'Escape' && !e.defaultPrevented) {
      e.stopPropagation();
      onClose();
    }
  };
}
