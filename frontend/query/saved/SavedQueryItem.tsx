// A saved query's row in the schema tree, and its context menu.
import { useEffect, useState } from 'react';
import { FileCode2, Trash2 } from 'lucide-react';
import type { SavedQueryRecord } from './savedQueryStore';
import { showToast } from '../deps';

export function savedQueryTooltip(q: SavedQueryRecord): string {
  const sql = q.sql ?? '';
  return `${q.name}\n\n${sql.length > 180 ? `${sql.slice(0, 180)}...` : sql}`;
}

interface ItemProps {
  query: SavedQueryRecord;
  isSelected?: boolean;
  onOpen: () => void;
  onDelete?: () => void;
  onContextMenu: (e: React.MouseEvent) => void;
}

export function SavedQueryItem({ query, isSelected = false, onOpen, onDelete, onContextMenu }: ItemProps) {
  return (
    <div
      className={`group flex cursor-pointer items-center gap-1 pr-2 text-xs ${isSelected ? 'bg-[var(--blue-bg)] font-semibold text-[var(--blue)]' : 'hover:bg-[var(--bg-hover)]'}`}
      style={{ paddingLeft: 62 }}
      title={savedQueryTooltip(query)}
      onClick={onOpen}
      onDoubleClick={onOpen}
      onContextMenu={onContextMenu}
    >
      <FileCode2 size={12} className="shrink-0 text-amber-500" />
      <span className="flex-1 truncate">{query.name}</span>
      {onDelete && (
        <button
          className="query-delete-btn hidden hover:text-red-600 group-hover:block"
          title="Delete Query"
          onClick={(e) => {
            e.stopPropagation();
            onDelete();
          }}
        >
          <Trash2 size={11} />
        </button>
      )}
    </div>
  );
}

export interface SavedQueryMenuState<C = unknown> {
  x: number;
  y: number;
  query: SavedQueryRecord;
  conn: C;
}

interface MenuProps<C> {
  state: SavedQueryMenuState<C> | null;
  onClose: () => void;
  onOpenQuery: (query: SavedQueryRecord, conn: C) => void;
  onRenameQuery: (query: SavedQueryRecord) => void;
  onDuplicateQuery: (query: SavedQueryRecord) => void;
  onDeleteQuery: (query: SavedQueryRecord) => void;
}

export function SavedQueryContextMenu<C>({
  state,
  onClose,
  onOpenQuery,
  onRenameQuery,
  onDuplicateQuery,
  onDeleteQuery,
}: MenuProps<C>) {
  const [size, setSize] = useState({ w: window.innerWidth, h: window.innerHeight });
  useEffect(() => {
    if (!state) return;
    setSize({ w: window.innerWidth, h: window.innerHeight });
    const close = () => onClose();
    window.addEventListener('click', close);
    window.addEventListener('close-context-menus', close);
    return () => {
      window.removeEventListener('click', close);
      window.removeEventListener('close-context-menus', close);
    };
  }, [state, onClose]);
  if (!state) return null;
  const item = 'block w-full px-3 py-1 text-left hover:bg-[var(--bg-hover)]';
  const act = (fn: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    fn();
    onClose();
  };
  return (
    <div
      className="fixed z-50 min-w-[180px] rounded border border-[var(--border)] bg-[var(--bg-window)] py-1 text-xs text-[var(--text-main)] shadow-lg"
      style={{
        left: Math.max(10, Math.min(state.x, size.w - 200)),
        top: Math.max(10, Math.min(state.y, size.h - 250)),
      }}
      onClick={(e) => e.stopPropagation()}
      data-testid="saved-query-menu"
    >
      <button
        className={`${item} font-semibold text-[var(--blue)]`}
        onClick={act(() => onOpenQuery(state.query, state.conn))}
      >
        Open Query
      </button>
      <div className="my-1 border-t border-[var(--border)]" />
      <button className={item} onClick={act(() => onRenameQuery(state.query))}>
        Rename Query...
      </button>
      <button className={item} onClick={act(() => onDuplicateQuery(state.query))}>
        Duplicate Query
      </button>
      <button
        className={item}
        onClick={act(() => {
          navigator.clipboard
            .writeText(state.query.sql)
            .then(() => showToast('SQL copied to clipboard', 'info'))
            .catch((err) => console.warn('Clipboard write error:', err));
        })}
      >
        Copy SQL
      </button>
      <div className="my-1 border-t border-[var(--border)]" />
      <button className={`${item} text-red-600`} onClick={act(() => onDeleteQuery(state.query))}>
        Delete Query
      </button>
    </div>
  );
}
