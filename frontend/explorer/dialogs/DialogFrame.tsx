import type { ReactNode } from 'react';

export function Overlay({
  children,
  onBackdrop,
  z = 10000,
}: {
  children: ReactNode;
  onBackdrop?: () => void;
  z?: number;
}) {
  return (
    <div
      className="fixed inset-0 flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.5)', backdropFilter: 'blur(4px)', zIndex: z }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onBackdrop?.();
      }}
    >
      {children}
    </div>
  );
}

export function Card({
  width,
  children,
  testId,
  label,
}: {
  width: number;
  children: ReactNode;
  testId?: string;
  label: string;
}) {
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={label}
      data-testid={testId}
      className="rounded-lg text-[13px] shadow-2xl"
      style={{ width, background: 'var(--bg-window)', color: 'var(--text-main)', border: '1px solid var(--border)' }}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {children}
    </div>
  );
}

export const fieldStyle = {
  background: 'var(--bg-window)',
  color: 'var(--text-main)',
  border: '1px solid var(--border)',
} as const;
export const primaryButton = 'rounded px-3 py-1.5 text-white disabled:opacity-50';
export const secondaryButton = 'rounded px-3 py-1.5 disabled:opacity-50';
