// The row menu of the table-data grid: quick values, copies, duplicate and delete.
import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { Clipboard, Copy, Eye, FileJson, FileText, Hash, Clock, Ban, Type, Files, Trash2, Code } from 'lucide-react';

export interface RowMenuItem {
  label: string;
  icon: React.ReactNode;
  onSelect: () => void;
  danger?: boolean;
  separatorBefore?: boolean;
}

export interface TableDataRowMenuProps {
  x: number;
  y: number;
  items: RowMenuItem[];
  onClose: () => void;
}

export const ROW_MENU_ICONS = { Clipboard, Copy, Eye, FileJson, FileText, Hash, Clock, Ban, Type, Files, Trash2, Code };

/** Keeps the menu at least 230 px from the window's right and bottom edges. */
export function clampMenuPosition(x: number, y: number, width = window.innerWidth, height = window.innerHeight) {
  return { left: Math.max(0, Math.min(x, width - 230)), top: Math.max(0, Math.min(y, height - 230)) };
}

export default function TableDataRowMenu({ x, y, items, onClose }: TableDataRowMenuProps) {
  useEffect(() => {
    const close = () => onClose();
    // Any click elsewhere in the window closes the menu; registered after the opening click.
    const timer = setTimeout(() => window.addEventListener('click', close), 0);
    window.addEventListener('close-context-menus', close);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', close);
      window.removeEventListener('close-context-menus', close);
    };
  }, [onClose]);

  // The menu takes the focus on its first item; closed without a choice that moved it, the focus goes
  // back where it was (the grid).
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    const menu = box.current;
    menu?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
    return () => {
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || !!menu?.contains(now);
      if (lost && opener && opener !== document.body && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const list = Array.from(box.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const at = list.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      const step = e.key === 'ArrowDown' ? 1 : -1;
      list[(at + step + list.length) % list.length]?.focus();
    } else if (e.key === 'Home') list[0]?.focus();
    else if (e.key === 'End') list[list.length - 1]?.focus();
    else if (e.key === 'Escape' || e.key === 'Tab') onClose();
    else return;
    // The grid's own keys must not act on them as well.
    e.preventDefault();
    e.stopPropagation();
  };

  const pos = clampMenuPosition(x, y);
  return (
    <div
      ref={box}
      onKeyDown={onKeyDown}
      aria-label="Row actions"
      role="menu"
      className="fixed z-[8000] min-w-[220px] rounded-md border py-1 text-xs shadow-lg"
      style={{ ...pos, background: 'var(--bg-window)', color: 'var(--text-main)', borderColor: 'var(--border)' }}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item) => (
        <div key={item.label}>
          {item.separatorBefore && <div className="my-1 border-t" style={{ borderColor: 'var(--border-light)' }} />}
          <button
            type="button"
            role="menuitem"
            tabIndex={-1}
            className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-[var(--bg-hover)]"
            style={{ color: item.danger ? 'var(--red)' : undefined }}
            onClick={() => {
              onClose();
              item.onSelect();
            }}
          >
            {item.icon}
            <span className="truncate">{item.label}</span>
          </button>
        </div>
      ))}
    </div>
  );
}
