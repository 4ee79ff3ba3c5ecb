import type { MouseEvent } from 'react';
import {
  ChevronDown,
  ChevronRight,
  CircleAlert,
  Database,
  HardDrive,
  Layers,
  Loader2,
  Server,
  Settings,
  Trash2,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { DEFAULT_ENGINE_ID, engineById, engineOf, type EngineIcon, type ConnectionProfile } from '../deps';
import type { DbObjects } from '../state/records';
import { dbKey, treePlace, type TreePlace } from './treeModel';
import { DatabaseTreeNode, type DbRowCallbacks } from './DatabaseTreeNode';

const ICONS: Record<EngineIcon, LucideIcon> = {
  server: Server,
  database: Database,
  'hard-drive': HardDrive,
  layers: Layers,
  zap: Zap,
  terminal: Server,
};

/** Icon, colour and badge of a connection's engine; types that name no database engine look like MySQL. */
export function engineLook(type: string | undefined) {
  const found = engineOf(type);
  const engine = found && found.kind !== 'ssh' ? found : engineById(DEFAULT_ENGINE_ID);
  return { Icon: ICONS[engine.icon], color: engine.treeColor, badge: engine.badge };
}

export function environmentBadge(env: unknown) {
  switch (env) {
    case 'production':
      return { text: 'PROD', color: '#ef4444' };
    case 'staging':
      return { text: 'STG', color: '#f59e0b' };
    case 'local':
      return { text: 'LOCAL', color: '#3b82f6' };
    default:
      return null;
  }
}

interface Props extends DbRowCallbacks {
  conn: ConnectionProfile;
  /** The row's place among the connections of its level. */
  place: TreePlace;
  /** The connection group holding this node in the tree, if any. */
  treeGroup?: string;
  isOpen: boolean;
  isSelected: boolean;
  databases: string[] | undefined;
  isLoadingDbs: boolean;
  dbError: string | null | undefined;
  activeDatabase: string;
  activeConnId: string | null;
  expandedDbs: Set<string>;
  loadingDbs: Set<string>;
  dbObjectsMap: Record<string, DbObjects>;
  expandedFolders: Set<string>;
  selectedTable: string;
  globalSearchTerm: string;
  onToggleConn: (c: ConnectionProfile) => void;
  onSelectConn: (c: ConnectionProfile) => void;
  onEditConn?: (c: ConnectionProfile) => void;
  onDeleteConn?: (c: ConnectionProfile) => void;
  onConnContextMenu: (e: MouseEvent, c: ConnectionProfile) => void;
}

export function ConnectionTreeNode(p: Props) {
  const { conn } = p;
  const look = engineLook(conn.type);
  const env = environmentBadge(conn.environment);
  const iconColor = p.isOpen ? '#1a7f37' : p.isSelected ? look.color : '#57606a';
  const id = conn.id ?? '';
  const databases = p.databases ?? [];
  return (
    <div data-testid="tree-connection" data-conn-name={conn.name}>
      <div
        role="treeitem"
        aria-level={p.treeGroup === undefined ? 1 : 2}
        aria-expanded={p.isOpen}
        aria-selected={p.isSelected}
        {...p.place}
        tabIndex={-1}
        data-tree-key={`c:${id}`}
        data-tree-parent={p.treeGroup === undefined ? undefined : `g:${p.treeGroup}`}
        className="group flex h-7 cursor-pointer items-center gap-1.5 rounded px-1 text-[13px]"
        style={{
          background: p.isSelected ? 'var(--blue-bg)' : undefined,
          color: p.isSelected ? 'var(--blue)' : 'var(--text-main)',
          fontWeight: p.isSelected ? 600 : 400,
        }}
        onClick={() => p.onSelectConn(conn)}
        onDoubleClick={() => p.onToggleConn(conn)}
        onContextMenu={(e) => p.onConnContextMenu(e, conn)}
      >
        {/* The row is named by what it shows: the chevron's action is what aria-expanded says. */}
        <button
          type="button"
          aria-label={p.isOpen ? 'Collapse connection' : 'Expand connection'}
          aria-hidden="true"
          tabIndex={-1}
          data-tree-toggle
          className="flex"
          onClick={(e) => {
            e.stopPropagation();
            p.onToggleConn(conn);
          }}
          onDoubleClick={(e) => e.stopPropagation()}
        >
          {p.isOpen ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
        </button>
        {p.isLoadingDbs ? <Loader2 size={14} className="animate-spin" /> : <look.Icon size={14} color={iconColor} />}
        <span className="truncate">{conn.name}</span>
        {look.badge && (
          <span
            data-testid="tree-engine-badge"
            className="rounded px-1 text-[9px] font-bold"
            style={{ color: look.color, border: `1px solid ${look.color}` }}
          >
            {look.badge}
          </span>
        )}
        {env && (
          <span className="rounded px-1 text-[9px] font-bold text-white" style={{ background: env.color }}>
            {env.text}
          </span>
        )}
        <span className="flex-1" />
        <button
          type="button"
          title="Edit Connection"
          aria-label="Edit Connection"
          tabIndex={-1}
          className="hidden rounded p-0.5 group-hover:block"
          onClick={(e) => {
            e.stopPropagation();
            p.onEditConn?.(conn);
          }}
        >
          <Settings size={12} />
        </button>
        <button
          type="button"
          title="Delete Connection"
          aria-label="Delete Connection"
          tabIndex={-1}
          className="hidden rounded p-0.5 hover:text-red-600 group-hover:block"
          onClick={(e) => {
            e.stopPropagation();
            p.onDeleteConn?.(conn);
          }}
        >
          <Trash2 size={12} />
        </button>
      </div>
      {p.isOpen && (
        <div>
          {p.isLoadingDbs ? (
            <div className="flex items-center gap-1 pl-6 text-[11px]" style={{ color: 'var(--text-muted)' }}>
              <Loader2 size={11} className="animate-spin" /> Connecting &amp; loading databases...
            </div>
          ) : p.dbError ? (
            <div
              className="flex items-center gap-1 pl-6 text-[11px]"
              style={{ color: '#cf222e' }}
              data-testid="conn-error"
            >
              <CircleAlert size={11} /> Failed: {p.dbError}
            </div>
          ) : !p.databases || p.databases.length === 0 ? (
            p.databases ? (
              <div className="pl-6 text-[11px] italic" style={{ color: 'var(--text-muted)' }}>
                No databases found
              </div>
            ) : null
          ) : (
            databases.map((db, i) => {
              const key = dbKey(id, db);
              return (
                <DatabaseTreeNode
                  key={db}
                  {...p}
                  conn={conn}
                  db={db}
                  place={treePlace(i, databases.length)}
                  treeLevel={p.treeGroup === undefined ? 2 : 3}
                  isOpen={p.expandedDbs.has(key)}
                  isActive={p.activeConnId === id && p.activeDatabase === db}
                  isLoading={p.loadingDbs.has(key)}
                  schemaObjects={p.dbObjectsMap[key]}
                />
              );
            })
          )}
        </div>
      )}
    </div>
  );
}
