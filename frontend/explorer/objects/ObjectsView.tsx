// The permanent Objects tab: the active database's tables as a sortable list or tiles,
// with multiple selection, keyboard navigation, type-ahead and a context menu.

import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { Grid2x2, List, Plus, RefreshCw, Search } from 'lucide-react';
import { closeAllContextMenus, showError, CLOSE_CONTEXT_MENUS, useVirtualRows } from '../deps';
import type { TableSummary } from '../state/records';
import {
  clickSelect,
  currentTable,
  OBJECTS_ROW_HEIGHT,
  operationTargets,
  shownTables,
  type SortField,
  type SortOrder,
} from './objectsModel';
import { useObjectsTableOperations } from './useObjectsTableOperations';
import { useObjectsKeys } from './useObjectsKeys';
import { objectsMenuItems } from './ObjectsMenu';
import { MenuFrame } from '../menus/MenuFrame';
import { ObjectsDialogs } from './ObjectsDialogs';
import { ObjectsTable } from './ObjectsTable';
import type { ObjectsViewProps } from './objectsViewProps';

export type { ObjectsViewProps } from './objectsViewProps';

const EMPTY: TableSummary[] = [];

export function ObjectsView({
  connection,
  database = '',
  tables = EMPTY,
  loading = false,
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
  const [dump, setDump] = useState<{ table: string; withData: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => shownTables(tables, search, sort.field, sort.order), [tables, search, sort]);
  const win = useVirtualRows({
    totalCount: mode === 'list' ? shown.length : 0,
    rowHeight: OBJECTS_ROW_HEIGHT,
    overscan: 10,
  });
  const scroller = win.element;
  const tableNames = useMemo(() => tables.map((t) => t.name), [tables]);

  // The workspace's selection joins the view's when it changes (a table picked in the sidebar).
  useEffect(() => {
    if (selectedTableName) setSelected((sel) => (sel.includes(selectedTableName) ? sel : [selectedTableName]));
  }, [selectedTableName]);

  const selectAlone = useCallback((t: string) => {
    setSelected([t]);
  }, []);
  const ops = useObjectsTableOperations({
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
    [mode, scroller, shown],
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
  };

  const onListMenu = (table: string, at: HTMLElement) => {
    closeAllContextMenus();
    const r = at.getBoundingClientRect();
    setMenu({ x: r.left + 24, y: r.bottom, table });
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

  useObjectsKeys(root, {
    isActive,
    dialogOpen,
    shown,
    current,
    selected,
    ops,
    onOpenTableData,
    selectIndex,
    selectedTableName,
    setSelected,
    closeMenu: () => setMenu(null),
  });

  // Virtual window of the list above 40 rows.
  const virtual = win.isVirtualActive;
  const first = virtual ? win.startIndex : 0;
  const last = virtual ? win.endIndex : shown.length;

  const targetsOf = (useWorkspace: boolean) =>
    operationTargets(selected, menu?.table ?? null, selectedTableName ?? null, useWorkspace);
  const menuTable = menu?.table ?? '';
  const items = objectsMenuItems({ n: selected.length, menuTable, targetsOf }, ops, startDump, {
    onOpenTableData,
    onOpenTableDesigner,
    onNewTable,
    onOpenDataTransfer,
  });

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
        <ObjectsTable
          mode={mode}
          shown={shown}
          virtual={virtual}
          first={first}
          last={last}
          sort={sort}
          setSort={setSort}
          isSel={isSel}
          current={current}
          onRowClick={onRowClick}
          onRowContextMenu={onRowContextMenu}
          onListMenu={onListMenu}
          onSelectIndex={selectIndex}
          onOpenTableData={onOpenTableData}
          loading={loading}
        />
      </div>

      {menu && (
        // A menu opened at another row starts afresh, with no submenu open.
        <MenuFrame
          key={`${menu.x}:${menu.y}:${menu.table}`}
          x={menu.x}
          y={menu.y}
          width={240}
          height={420}
          minWidth={220}
          entries={items}
          onClose={() => setMenu(null)}
          testId="objects-menu"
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
