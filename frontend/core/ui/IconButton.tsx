// A button that shows only an icon: its title names it, for the pointer's tooltip and for assistive technology.
import type { MouseEvent, ReactNode } from 'react';

const ICON_BUTTON_CLASS = 'rounded p-0.5 hover:bg-black/10';

export function IconButton({
  title,
  onClick,
  children,
  className = ICON_BUTTON_CLASS,
}: {
  title: string;
  onClick: (e: MouseEvent<HTMLButtonElement>) => void;
  children: ReactNode;
  className?: string;
}) {
  return (
    <button type="button" className={className} title={title} onClick={onClick}>
      {children}
    </button>
  );
}
