// The look the explorer's dialogs share: the backdrop and window drawn around the app's DialogFrame,
// the fields and the buttons.
import type { CSSProperties } from 'react';

/** Props for `DialogFrame` giving the explorer's backdrop and window of `width` pixels. */
export function explorerDialogLook(width: number, z = 10000) {
  return {
    bare: true,
    overlayClassName: 'fixed inset-0 flex items-center justify-center',
    overlayStyle: { background: 'rgba(0,0,0,0.5)', backdropFilter: 'blur(4px)', zIndex: z } as CSSProperties,
    className: 'rounded-lg text-[13px] shadow-2xl',
    style: {
      width,
      background: 'var(--bg-window)',
      color: 'var(--text-main)',
      border: '1px solid var(--border)',
    } as CSSProperties,
  };
}

export const fieldStyle = {
  background: 'var(--bg-window)',
  color: 'var(--text-main)',
  border: '1px solid var(--border)',
} as const;
export const primaryButton = 'rounded px-3 py-1.5 text-white disabled:opacity-50';
export const secondaryButton = 'rounded px-3 py-1.5 disabled:opacity-50';
