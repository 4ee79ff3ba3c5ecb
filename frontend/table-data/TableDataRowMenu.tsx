// The row menu of the table-data grid: quick values, copies, duplicate and delete.
import { useEffect, useRef } from 'react';
import { useMenuKeys } from './deps';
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

  const box = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(box, onClose);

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
