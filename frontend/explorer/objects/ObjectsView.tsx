// The permanent Objects tab: the active database's tables as a sortable list or tiles,
// with multiple selection, keyboard navigation, type-ahead and a context menu.

import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type MouseEvent } from 'react';
import { ArrowDown, ArrowUp, ArrowUpDown, Grid2x2, List, Plus, RefreshCw, Search } from 'lucide-react';
import {
  closeAllContextMenus,
  showError,
  CLOSE_CONTEXT_MENUS,
  type ConnectionProfile,
  type ExplorerApi,
  useVirtualRows,
} from '../deps';
import type { TableSummary } from '../records';
import {
  clickSelect,
  currentTable,
  formatDataLength,
  isTextTarget,
  navigateIndex,
  nextSort,
  OBJECTS_ROW_HEIGHT,
  operationTargets,
  shownTables,
  typeAhead,
  TYPE_AHEAD_RESET_MS,
  type SortField,
  type SortOrder,
} from '../objectsModel';
import { TableIcon } from '../TableIcon';
import { placeMenu } from '../searchRule';
import { useObjectsOperations } from './useObjectsOperations';
import { ObjectsMenu, objectsMenuItems } from './ObjectsMenu';
import { ObjectsDialogs } from './ObjectsDialogs';

export interface ObjectsViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  tables?: TableSummary[];
  selectedTableName?: string | null;
  onSelectTable?: (t: string) => void;
  onOpenTableData?: (t: string) => void;
  onOpenTableDesigner?: (t: string) => void;
  onNewTable?: () => void;
  onRefresh?: () => void;
  onOpenDataTransfer?: (mode: 'import' | 'export') => void;
  isActive?: boolean;
  api?: ExplorerApi;
  DumpSqlDialog?: ComponentType<{
    isOpen: boolean;
    onClose: () => void;
    connection: ConnectionProfile | null;
    database: string;
    table?: string;
    initialWithData: boolean;
  }>;
}

const COLUMNS: { field: SortField; label: string; width?: number; right?: boolean }[] = [
  { field: 'name', label: 'Name', width: 260 },
  { field: 'rows', label: 'Records', width: 100, right: true },
  { field: 'dataLength', label: 'Data Length', width: 110, right: true },
  { field: 'engine', label: 'Engine', width: 110 },
  { field: 'collation', label: 'Collation', width: 170 },
  { field: 'comment', label: 'Comment' },
];

const EMPTY: TableSummary[] = [];

/** Whether the view sits in a hidden tab container. */
function isHidden(el: HTMLElement): boolean {
  for (let n: HTMLElement | null = el; n; n = n.parentElement) {
    if (n.hidden || n.style.display === 'none' || n.getAttribute('aria-hidden') === 'true') return true;
  }
  return false;
}

export function ObjectsView({
  connection,
  database = '',
  tables = EMPTY,
  selectedTableName,
  onSelectTable,
  onOpenTableData,
  onOpenTableDesigner,
  onNewTable,
  onRefresh,
  onOpenDataTransfer,
  isActive = true,
  api,
  DumpSqlDialog,
}: ObjectsViewProps) {
  const [search, setSearch] = useState('');
  const [mode, setMode] = useState<'list' | 'grid'>('list');
  const [sort, setSort] = useState<{ field: SortField; order: SortOrder }>({ field: 'name', order: 'asc' });
  const [selected, setSelected] = useState<string[]>(() => (selectedTableName ? [selectedTableName] : []));
  const [anchor, setAnchor] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; table: string } | null>(null);
  const [openSub, setOpenSub] = useState<string | null>(null);
  const [dump, setDump] = useState<{ table: string; withData: boolean } | null>(null);
  const buffer = useRef('');
  const bufferTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const root = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => shownTables(tables, search, sort.field, sort.order), [tables, search, sort]);
  const win = useVirtualRows({
    totalCount: mode === 'list' ? shown.length : 0,
    rowHeight: OBJECTS_ROW_HEIGHT,
    overscan: 10,
  });
  const scroller = win.element;
  const tableNames = useMemo(() => tables.map((t) => t.name), [tables]);

  useEffect(() => {
    if (selectedTableName && !selected.includes(selectedTableName)) setSelected([selectedTableName]);
    // only when the workspace's selection changes
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedTableName]);

  const selectAlone = useCallback((t: string) => {
    setSelected([t]);
  }, []);
  const ops = useObjectsOperations({
    connection,
    database,
    tableNames,
    onRefresh,
    onSelectTable,
    selectAlone,
    clearSelection: () => setSelected([]),
    api,
  });

  const current = currentTable(selected, selectedTableName);

  const scrollToIndex = useCallback(
    (index: number) => {
      requestAnimationFrame(() => {
        const name = shown[index]?.name;
        if (name === undefined) return;
        const rows = root.current?.querySelectorAll<HTMLElement>('[data-table-name]') ?? [];
        for (const el of rows) {
          if (el.dataset.tableName === name) {
            el.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
            return;
          }
        }
        // Not drawn (virtualised list): scroll by position.
        const box = scroller.current;
        if (box && mode === 'list') {
          const top = index * OBJECTS_ROW_HEIGHT;
          if (top < box.scrollTop) box.scrollTop = top;
          else if (top + OBJECTS_ROW_HEIGHT > box.scrollTop + box.clientHeight - OBJECTS_ROW_HEIGHT)
            box.scrollTop = top - box.clientHeight + 2 * OBJECTS_ROW_HEIGHT;
        }
      });
    },
    [mode, shown],
  );

  const selectIndex = useCallback(
    (i: number) => {
      const name = shown[i]?.name;
      if (name === undefined) return;
      setSelected([name]);
      setAnchor(i);
      onSelectTable?.(name);
      scrollToIndex(i);
    },
    [onSelectTable, scrollToIndex, shown],
  );

  const onRowClick = (e: MouseEvent, index: number) => {
    const r = clickSelect({ selected, anchor }, shown, index, { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey });
    setSelected(r.selected);
    setAnchor(r.anchor);
    if (r.tellWorkspace) onSelectTable?.(r.tellWorkspace);
  };

  const onRowContextMenu = (e: MouseEvent, name: string) => {
    e.preventDefault();
    e.stopPropagation();
    closeAllContextMenus();
    if (!selected.includes(name)) {
      setSelected([name]);
      onSelectTable?.(name);
    }
    setMenu({ x: e.clientX, y: e.clientY, table: name });
    setOpenSub(null);
  };

  // The menu closes on any click or context menu elsewhere, on the shared close event and on Escape.
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener('click', close);
    window.addEventListener('contextmenu', close);
    window.addEventListener(CLOSE_CONTEXT_MENUS, close);
    return () => {
      window.removeEventListener('click', close);
      window.removeEventListener('contextmenu', close);
      window.removeEventListener(CLOSE_CONTEXT_MENUS, close);
    };
  }, [menu]);

  useEffect(
    () => () => {
      if (bufferTimer.current) clearTimeout(bufferTimer.current);
    },
    [],
  );

  const dialogOpen = !!(ops.confirm || ops.paste || ops.rename || ops.maintain || dump);
  const startDump = useCallback(
    (table: string, withData: boolean) => {
      if (!connection || !database) {
        showError('Please select an active connection and database first.', 'Dump SQL');
        return;
      }
      setDump({ table, withData });
    },
    [connection, database],
  );

  // Window keys, only while this tab is active and visible, no dialog of ours is open and focus is not in a field.
  const keyState = useRef({
    isActive,
    dialogOpen,
    shown,
    current,
    selected,
    ops,
    menu,
    onOpenTableData,
    selectIndex,
    selectedTableName,
  });
  keyState.current = {
    isActive,
    dialogOpen,
    shown,
    current,
    selected,
    ops,
    menu,
    onOpenTableData,
    selectIndex,
    selectedTableName,
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const s = keyState.current;
      if (!s.isActive || s.dialogOpen || e.defaultPrevented) return;
      // A modal dialog of any other part of the workspace owns the keys while it is open.
      if (document.querySelector('[aria-modal="true"]')) return;
      const el = root.current;
      if (!el || isHidden(el)) return;
      if (isTextTarget(e.target)) return;
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key;
      if (key === 'Escape') {
        setMenu(null);
        buffer.current = '';
        return;
      }
      if (key === 'Enter') {
        if (s.current) {
          e.preventDefault();
          s.onOpenTableData?.(s.current);
        }
        return;
      }
      if (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Home' || key === 'End') {
        e.preventDefault();
        const i = navigateIndex(s.shown, s.current, key);
        if (i !== null) s.selectIndex(i);
        return;
      }
      if (mod && key.toLowerCase() === 'a') {
        e.preventDefault();
        setSelected(s.shown.map((t) => t.name));
        return;
      }
      if (mod && key.toLowerCase() === 'c') {
        if (s.current) {
          e.preventDefault();
          s.ops.copy(s.current);
        }
        return;
      }
      if (mod && key.toLowerCase() === 'v') {
        if (s.ops.clipboard) {
          e.preventDefault();
          s.ops.startPaste();
        }
        return;
      }
      if (mod && key.toLowerCase() === 'd') {
        if (s.current) {
          e.preventDefault();
          s.ops.duplicate(s.current);
        }
        return;
      }
      if (key === 'F2') {
        if (s.current) {
          e.preventDefault();
          s.ops.startRename(s.current);
        }
        return;
      }
      if (key === 'Backspace' || key === 'Delete') {
        if (s.selected.length > 0 || s.selectedTableName) {
          e.preventDefault();
          s.ops.drop(operationTargets(s.selected, null, s.selectedTableName ?? null, true));
        }
        return;
      }
      if (key.length === 1 && !mod && !e.altKey && s.shown.length > 0) {
        if (bufferTimer.current) clearTimeout(bufferTimer.current);
        const r = typeAhead(buffer.current, key, s.shown, s.current);
        buffer.current = r.buffer;
        bufferTimer.current = setTimeout(() => {
          buffer.current = '';
          bufferTimer.current = null;
        }, TYPE_AHEAD_RESET_MS);
        if (r.index !== null) {
          e.preventDefault();
          s.selectIndex(r.index);
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Virtual window of the list above 40 rows.
  const virtual = win.isVirtualActive;
  const first = virtual ? win.startIndex : 0;
  const last = virtual ? win.endIndex : shown.length;

  const targetsOf = (useWorkspace: boolean) =>
    operationTargets(selected, menu?.table ?? null, selectedTableName ?? null, useWorkspace);
  const n = selected.length;
  const menuTable = menu?.table ?? '';
  const menuPos = menu ? placeMenu(menu.x, menu.y, 240, 420, window.innerWidth, window.innerHeight) : null;
  const items = objectsMenuItems({
    n,
    menuTable,
    targetsOf,
    ops,
    startDump,
    onOpenTableData,
    onOpenTableDesigner,
    onNewTable,
    onOpenDataTransfer,
  });

  const sortIcon = (f: SortField) =>
    sort.field !== f ? (
      <ArrowUpDown size={11} className="opacity-30" />
    ) : sort.order === 'asc' ? (
      <ArrowUp size={11} />
    ) : (
      <ArrowDown size={11} />
    );
  const isSel = (name: string) => selected.includes(name);

  return (
    <div
      ref={root}
      data-testid="objects-view"
      className="flex h-full min-h-0 flex-col select-none"
      style={{ background: 'var(--bg-window)', color: 'var(--text-main)' }}
    >
      <div
        className="flex h-[38px] shrink-0 items-center gap-2 border-b px-2 text-[12px]"
        style={{ borderColor: 'var(--border)', background: 'var(--bg-subbar)' }}
      >
        <button type="button" className="flex items-center gap-1 rounded px-2 py-1" onClick={() => onNewTable?.()}>
          <Plus size={12} />
          New Table
        </button>
        <button type="button" title="Refresh Tables" className="rounded p-1" onClick={() => onRefresh?.()}>
          <RefreshCw size={13} />
        </button>
        <span className="h-4 w-px" style={{ background: 'var(--border)' }} />
        <button type="button" className="rounded px-2 py-1" onClick={() => onOpenDataTransfer?.('import')}>
          Import Wizard
        </button>
        <button type="button" className="rounded px-2 py-1" onClick={() => onOpenDataTransfer?.('export')}>
          Export Wizard
        </button>
        <span className="flex-1" />
        <div
          className="flex items-center gap-1 rounded px-2"
          style={{ border: '1px solid var(--border)', background: 'var(--bg-window)' }}
        >
          <Search size={12} />
          <input
            data-testid="objects-search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Search tables..."
            className="h-6 w-40 bg-transparent outline-none"
          />
        </div>
        <button
          type="button"
          title="List View"
          className="rounded p-1"
          style={mode === 'list' ? { background: 'var(--blue-bg)', color: 'var(--blue)' } : undefined}
          onClick={() => setMode('list')}
        >
          <List size={14} />
        </button>
        <button
          type="button"
          title="Grid View"
          className="rounded p-1"
          style={mode === 'grid' ? { background: 'var(--blue-bg)', color: 'var(--blue)' } : undefined}
          onClick={() => setMode('grid')}
        >
          <Grid2x2 size={14} />
        </button>
        <span data-testid="objects-count" style={{ color: 'var(--text-muted)' }}>
          {shown.length === tables.length ? `${tables.length} objects` : `${shown.length} of ${tables.length}`}
        </span>
      </div>

      <div ref={win.ref} className="min-h-0 flex-1 overflow-auto">
        {mode === 'list' ? (
          <table className="w-full border-collapse text-[12px]" style={{ tableLayout: 'fixed' }}>
            <thead className="sticky top-0 z-10" style={{ background: 'var(--bg-subbar)' }}>
              <tr>
                {COLUMNS.map((c) => (
                  <th
                    key={c.field}
                    title={`Click to sort by ${c.label}`}
                    style={{ width: c.width, textAlign: c.right ? 'right' : 'left' }}
                    className="h-7 cursor-pointer border-b px-2 font-medium"
                    onClick={() => setSort((s) => nextSort(s, c.field))}
                  >
                    <span className="inline-flex items-center gap-1">
                      {c.label}
                      {sortIcon(c.field)}
                    </span>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.length === 0 ? (
                <tr>
                  <td colSpan={6} className="px-2 py-3 text-center" style={{ color: 'var(--text-muted)' }}>
                    No tables in this database
                  </td>
                </tr>
              ) : (
                <>
                  {virtual && first > 0 && <tr style={{ height: first * OBJECTS_ROW_HEIGHT }} aria-hidden="true" />}
                  {shown.slice(first, last).map((t, k) => {
                    const i = first + k;
                    const sel = isSel(t.name);
                    return (
                      <tr
                        key={t.name}
                        data-table-name={t.name}
                        data-testid="objects-row"
                        aria-selected={sel}
                        style={{
                          height: OBJECTS_ROW_HEIGHT,
                          background: sel ? '#0969da' : i % 2 ? 'var(--bg-subbar)' : undefined,
                          color: sel ? '#fff' : undefined,
                          borderBottom: '1px solid var(--border)',
                        }}
                        onClick={(e) => onRowClick(e, i)}
                        onDoubleClick={() => onOpenTableData?.(t.name)}
                        onContextMenu={(e) => onRowContextMenu(e, t.name)}
                      >
                        <td className="truncate px-2">
                          <span className="inline-flex items-center gap-1.5">
                            <TableIcon />
                            {t.name}
                          </span>
                        </td>
                        <td className="px-2 text-right">{Number(t.rows ?? 0).toLocaleString()}</td>
                        <td className="px-2 text-right">{formatDataLength(t.dataLength)}</td>
                        <td className="truncate px-2">{t.engine || 'InnoDB'}</td>
                        <td className="truncate px-2">{t.collation || 'utf8mb4_unicode_ci'}</td>
                        <td className="truncate px-2">{t.comment || '-'}</td>
                      </tr>
                    );
                  })}
                  {virtual && last < shown.length && (
                    <tr style={{ height: (shown.length - last) * OBJECTS_ROW_HEIGHT }} aria-hidden="true" />
                  )}
                </>
              )}
            </tbody>
          </table>
        ) : (
          <div className="grid gap-3 p-3" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(130px, 1fr))' }}>
            {shown.map((t, i) => {
              const sel = isSel(t.name);
              return (
                <div
                  key={t.name}
                  data-table-name={t.name}
                  data-testid="objects-tile"
                  className="flex cursor-default flex-col items-center gap-1 rounded p-2 text-[12px]"
                  style={{ background: sel ? '#0969da' : undefined, color: sel ? '#fff' : undefined }}
                  onClick={(e) => onRowClick(e, i)}
                  onDoubleClick={() => onOpenTableData?.(t.name)}
                  onContextMenu={(e) => onRowContextMenu(e, t.name)}
                >
                  <span style={{ transform: 'scale(1.8)', margin: 8 }}>
                    <TableIcon />
                  </span>
                  <span className="max-w-[110px] truncate">{t.name}</span>
                  <span className="text-[10px] opacity-70">{Number(t.rows ?? 0).toLocaleString()} rows</span>
                </div>
              );
            })}
          </div>
        )}
      </div>

      {menu && menuPos && (
        <ObjectsMenu
          items={items}
          position={menuPos}
          openSub={openSub}
          setOpenSub={setOpenSub}
          onClose={() => setMenu(null)}
        />
      )}

      <ObjectsDialogs
        ops={ops}
        connection={connection}
        database={database}
        dump={dump}
        setDump={setDump}
        DumpSqlDialog={DumpSqlDialog}
      />
    </div>
  );
}

export default ObjectsView;
