import { useEffect, useMemo, useRef, useState, type ComponentType, type MouseEvent, type ReactNode } from 'react';
import {
  ChevronDown,
  ChevronRight,
  CodeXml,
  Database,
  Eye,
  FileCode,
  Loader2,
  Plus,
  Search,
  Table,
  Workflow,
  X,
} from 'lucide-react';
import type { ConnectionProfile } from '../deps';
import type { DbObjects } from '../state/records';
import { filterTables, folderKey, treePlace, type TreeFolder, type TreePlace } from './treeModel';
import { isTextTarget } from '../objects/objectsModel';
import { TableRows, type TableRowHandlers } from './TableRows';

export interface SavedQueriesFolderProps {
  conn: ConnectionProfile;
  db: string;
  onOpenSavedQuery?: (q: unknown, c: ConnectionProfile) => void;
  onQueryContextMenu?: (e: MouseEvent, q: unknown, c: ConnectionProfile, db: string) => void;
  /** Reports the number of saved queries for the folder's count. */
  onCount: (n: number) => void;
  /** The depth of the queries' rows in the tree. */
  treeLevel?: number;
}

export interface DbRowCallbacks {
  onToggleDb: (c: ConnectionProfile, db: string) => void;
  onSelectDb: (c: ConnectionProfile, db: string) => void;
  onToggleFolder: (key: string) => void;
  onSelectTable: (c: ConnectionProfile, db: string, t: string) => void;
  onOpenTableData: (c: ConnectionProfile, db: string, t: string) => void;
  onNewTable: (c: ConnectionProfile, db: string) => void;
  onOpenViewData: (c: ConnectionProfile, db: string, v: string) => void;
  onOpenViewDesigner: (c: ConnectionProfile, db: string, v: string) => void;
  onOpenRoutineDesigner: (c: ConnectionProfile, db: string, name: string, kind: 'FUNCTION' | 'PROCEDURE') => void;
  onDbContextMenu: (e: MouseEvent, c: ConnectionProfile, db: string) => void;
  onTableContextMenu: (e: MouseEvent, c: ConnectionProfile, db: string, t: string) => void;
  onNewQueryForDb?: (c: ConnectionProfile, db: string) => void;
  onOpenSavedQuery?: (q: unknown, c: ConnectionProfile) => void;
  onQueryContextMenu?: (e: MouseEvent, q: unknown, c: ConnectionProfile, db: string) => void;
  SavedQueriesFolder?: ComponentType<SavedQueriesFolderProps>;
  SavedQueriesCount?: ComponentType<{ conn: ConnectionProfile; db: string; onCount: (n: number) => void }>;
}

interface Props extends DbRowCallbacks {
  conn: ConnectionProfile;
  db: string;
  /** The database row's place among its connection's databases. */
  place: TreePlace;
  /** The database row's depth in the tree (1 = top). */
  treeLevel?: number;
  isOpen: boolean;
  isActive: boolean;
  isLoading: boolean;
  schemaObjects: DbObjects | undefined;
  expandedFolders: Set<string>;
  selectedTable: string;
  globalSearchTerm: string;
}

const FOLDERS: { id: TreeFolder; label: string; icon: ReactNode; empty: string }[] = [
  { id: 'tables', label: 'Tables', icon: <Table size={13} color="#0969da" />, empty: 'No tables' },
  { id: 'views', label: 'Views', icon: <Eye size={13} color="#8250df" />, empty: 'No views' },
  { id: 'functions', label: 'Functions', icon: <CodeXml size={13} color="#bf8700" />, empty: 'No functions' },
  { id: 'procedures', label: 'Procedures', icon: <Workflow size={13} color="#cf222e" />, empty: 'No procedures' },
  {
    id: 'queries',
    label: 'Queries',
    icon: <FileCode size={13} color="#d97706" />,
    empty: 'No saved queries (click + to create)',
  },
];

const EMPTY: DbObjects = { tables: [], views: [], functions: [], procedures: [] };

export function DatabaseTreeNode(p: Props) {
  const { conn, db } = p;
  const connId = conn.id ?? '';
  const objs = p.schemaObjects ?? EMPTY;
  const [ownFilter, setOwnFilter] = useState('');
  const [queryCount, setQueryCount] = useState(0);
  const filterBox = useRef<HTMLInputElement>(null);
  const term = ownFilter.trim() || p.globalSearchTerm.trim();
  const shownTables = useMemo(() => filterTables(objs.tables, term), [objs.tables, term]);
  const tablesOpen = p.isOpen && p.expandedFolders.has(folderKey(connId, db, 'tables'));
  const showFilterBox = objs.tables.length > 5;
  const level = p.treeLevel ?? 2;
  const dbTreeKey = `d:${connId}:${db}`;
  const folderTreeKey = (f: TreeFolder) => `f:${connId}:${db}:${f}`;

  // Type-to-filter: a letter typed outside any text field goes to the filter box of the active database.
  const live = useRef({ isActive: p.isActive, showFilterBox });
  live.current = { isActive: p.isActive, showFilterBox };
  useEffect(() => {
    if (!tablesOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (isTextTarget(e.target) || isTextTarget(document.activeElement)) return;
      if (e.key === 'Escape') {
        setOwnFilter('');
        return;
      }
      if (!live.current.isActive || !live.current.showFilterBox) return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key.length === 1 && /^[A-Za-z0-9_-]$/.test(e.key)) filterBox.current?.focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tablesOpen]);

  const rowHandlers = useRef<TableRowHandlers>(p);
  rowHandlers.current = p;

  const countOf = (f: TreeFolder): number => (f === 'queries' ? queryCount : objs[f].length);
  const filtered = (f: TreeFolder) => f === 'tables' && !!term;
  const count = (f: TreeFolder): ReactNode =>
    filtered(f) ? (
      <span style={{ color: '#0969da', fontWeight: 700 }}>
        {shownTables.length}/{objs.tables.length}
      </span>
    ) : (
      countOf(f)
    );

  const folderBody = (f: TreeFolder): ReactNode => {
    const muted = (text: string) => (
      <div className="px-2 py-0.5 text-[11px] italic" style={{ color: 'var(--text-muted)' }}>
        {text}
      </div>
    );
    if (f === 'tables') {
      return (
        <>
          {showFilterBox && (
            <div
              className="mx-1 my-1 flex items-center gap-1 rounded px-1"
              style={{ border: `1px solid ${term ? '#0969da' : 'var(--border)'}`, background: 'var(--bg-window)' }}
            >
              <Search size={11} color="var(--text-muted)" />
              <input
                ref={filterBox}
                data-testid="table-filter"
                value={ownFilter}
                onChange={(e) => setOwnFilter(e.target.value)}
                placeholder={`Filter ${objs.tables.length} tables...`}
                aria-label={`Filter ${objs.tables.length} tables`}
                className="h-5 min-w-0 flex-1 bg-transparent text-[11px]"
                style={{ color: 'var(--text-main)' }}
              />
              {ownFilter && (
                <button
                  type="button"
                  title="Clear filter"
                  aria-label="Clear filter"
                  onClick={() => {
                    setOwnFilter('');
                    filterBox.current?.focus();
                  }}
                >
                  <X size={11} />
                </button>
              )}
            </div>
          )}
          {objs.tables.length === 0 ? (
            muted('No tables')
          ) : shownTables.length === 0 ? (
            muted(`No table matching "${term}"`)
          ) : (
            <TableRows
              conn={conn}
              db={db}
              tables={shownTables}
              selectedTable={p.isActive ? p.selectedTable : ''}
              highlightTerm={term}
              treeLevel={level + 2}
              parentKey={folderTreeKey('tables')}
              handlers={rowHandlers}
            />
          )}
        </>
      );
    }
    if (f === 'queries') {
      const Folder = p.SavedQueriesFolder;
      return Folder ? (
        <Folder
          conn={conn}
          db={db}
          onOpenSavedQuery={p.onOpenSavedQuery}
          onQueryContextMenu={p.onQueryContextMenu}
          onCount={setQueryCount}
          treeLevel={level + 2}
        />
      ) : (
        muted('No saved queries (click + to create)')
      );
    }
    const list = objs[f];
    if (list.length === 0) return muted(FOLDERS.find((x) => x.id === f)!.empty);
    return list.map((o, i) => (
      <div
        key={o.name}
        role="treeitem"
        aria-level={level + 2}
        aria-selected={false}
        {...treePlace(i, list.length)}
        tabIndex={-1}
        data-tree-key={`o:${connId}:${db}:${f}:${o.name}`}
        data-tree-parent={folderTreeKey(f)}
        data-tree-enter={f === 'views' ? 'click' : 'dblclick'}
        data-testid={`tree-${f.slice(0, -1)}`}
        className="flex h-[22px] cursor-pointer items-center gap-1.5 truncate rounded px-1 text-[12px]"
        style={{ color: 'var(--text-main)' }}
        title={
          f === 'views'
            ? 'Click to view data, double-click to design view'
            : `Double-click to design ${f === 'functions' ? 'function' : 'procedure'}`
        }
        onClick={() => {
          if (f === 'views') p.onOpenViewData(conn, db, o.name);
        }}
        onDoubleClick={() => {
          if (f === 'views') p.onOpenViewDesigner(conn, db, o.name);
          else p.onOpenRoutineDesigner(conn, db, o.name, f === 'functions' ? 'FUNCTION' : 'PROCEDURE');
        }}
      >
        {FOLDERS.find((x) => x.id === f)!.icon}
        <span className="truncate">{o.name}</span>
      </div>
    ));
  };

  return (
    <div data-testid="tree-database" data-db={db}>
      <div
        role="treeitem"
        aria-level={level}
        aria-expanded={p.isOpen}
        aria-selected={p.isActive}
        aria-label={db}
        {...p.place}
        tabIndex={-1}
        data-tree-key={dbTreeKey}
        data-tree-parent={`c:${connId}`}
        className="flex h-6 cursor-pointer items-center gap-1 rounded pl-4 pr-1 text-[12.5px]"
        style={{
          background: p.isActive ? 'var(--blue-bg)' : undefined,
          color: p.isActive ? 'var(--blue)' : 'var(--text-main)',
          fontWeight: p.isActive ? 600 : 400,
        }}
        onClick={() => p.onSelectDb(conn, db)}
        onDoubleClick={() => p.onToggleDb(conn, db)}
        onContextMenu={(e) => p.onDbContextMenu(e, conn, db)}
      >
        <button
          type="button"
          aria-label={p.isOpen ? 'Collapse database' : 'Expand database'}
          tabIndex={-1}
          data-tree-toggle
          className="flex"
          onClick={(e) => {
            e.stopPropagation();
            p.onToggleDb(conn, db);
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          {p.isOpen ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        </button>
        <Database size={13} color="#57606a" />
        <span className="truncate" data-testid="tree-database-name">
          {db}
        </span>
        {p.isLoading && <Loader2 size={12} className="animate-spin" />}
      </div>
      {p.isOpen &&
        FOLDERS.map((f, fi) => {
          const key = folderKey(connId, db, f.id);
          const open = p.expandedFolders.has(key);
          const plus = f.id === 'tables' ? 'New Table' : f.id === 'queries' ? 'New Query for this Database' : null;
          return (
            <div key={f.id} data-testid={`folder-${f.id}`}>
              <div
                role="treeitem"
                aria-level={level + 1}
                aria-expanded={open}
                aria-selected={false}
                {...treePlace(fi, FOLDERS.length)}
                tabIndex={-1}
                data-tree-key={folderTreeKey(f.id)}
                data-tree-parent={dbTreeKey}
                data-tree-enter="click"
                className="flex h-[22px] cursor-pointer items-center gap-1 pl-8 pr-1 text-[12px]"
                style={{ color: 'var(--text-muted)' }}
                onClick={() => p.onToggleFolder(key)}
              >
                {open ? <ChevronDown size={11} /> : <ChevronRight size={11} />}
                {f.icon}
                <span>{f.label}</span>
                <span
                  data-testid={`folder-${f.id}-count`}
                  className="ml-1 text-[11px]"
                  style={{ color: 'var(--text-muted)' }}
                >
                  {count(f.id)}
                </span>
                <span className="flex-1" />
                {/* Left out of the folder's name (the database's menu and the Objects tab hold the same action). */}
                {plus && (
                  <button
                    type="button"
                    title={plus}
                    aria-label={plus}
                    aria-hidden="true"
                    tabIndex={-1}
                    className="rounded p-0.5"
                    onClick={(e) => {
                      e.stopPropagation();
                      if (f.id === 'tables') p.onNewTable(conn, db);
                      else p.onNewQueryForDb?.(conn, db);
                    }}
                  >
                    <Plus size={11} />
                  </button>
                )}
              </div>
              {open ? (
                <div className="pl-11 pr-1">{folderBody(f.id)}</div>
              ) : f.id === 'queries' && p.SavedQueriesCount ? (
                <p.SavedQueriesCount conn={conn} db={db} onCount={setQueryCount} />
              ) : null}
            </div>
          );
        })}
    </div>
  );
}
