import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import {
  ChevronDown,
  ChevronRight,
  FolderClosed,
  FolderPlus,
  Loader2,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
  RefreshCw,
  Save,
  Search,
  Server,
} from 'lucide-react';
import type { ConnectionProfile } from '../deps';
import { clampSidebarWidth, SIDEBAR_START_WIDTH } from '../tree/searchRule';
import { treePlace, type TreePlace } from '../tree/treeModel';

export function useSidebarResize() {
  const [sidebarWidth, setSidebarWidth] = useState(SIDEBAR_START_WIDTH);
  const [isCollapsed, setIsCollapsed] = useState(false);
  const [isResizing, setIsResizing] = useState(false);
  useEffect(() => {
    if (!isResizing) return;
    const move = (e: MouseEvent) => setSidebarWidth(clampSidebarWidth(e.clientX));
    const up = () => setIsResizing(false);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [isResizing]);
  const startResizing = (e: ReactMouseEvent) => {
    e.preventDefault();
    setIsResizing(true);
  };
  return { sidebarWidth, isCollapsed, setIsCollapsed, isResizing, startResizing };
}

interface HeaderProps {
  isCollapsed: boolean;
  setIsCollapsed: (v: boolean) => void;
  sidebarTab: 'sql' | 'ssh';
  setSidebarTab: (t: 'sql' | 'ssh') => void;
  searchTerm: string;
  setSearchTerm: (v: string) => void;
  loading?: boolean;
  sqlCount: number;
  sshCount: number;
  onCreateConnection: () => void;
  onCreateGroup: () => void;
  onOpenBackupModal?: () => void;
  onRefresh: () => void;
}

const iconButton = 'flex h-6 w-6 shrink-0 items-center justify-center rounded hover:bg-[var(--bg-hover)]';

export function SidebarHeader(p: HeaderProps) {
  const tab = (value: 'sql' | 'ssh', label: string, count: number) => (
    <button
      type="button"
      data-testid={`sidebar-tab-${value}`}
      onClick={() => p.setSidebarTab(value)}
      className="flex flex-1 items-center justify-center gap-1 rounded py-1 text-[12px]"
      style={
        p.sidebarTab === value
          ? {
              background: 'var(--bg-window)',
              color: '#0969da',
              fontWeight: 600,
              boxShadow: '0 1px 2px rgba(0,0,0,.12)',
            }
          : { color: 'var(--text-muted)' }
      }
    >
      {label}
      <span
        className="rounded-full px-1.5 text-[10px]"
        style={{ background: 'var(--kbd-bg)', color: 'var(--kbd-text)' }}
      >
        {count}
      </span>
    </button>
  );
  return (
    <div className="shrink-0 border-b" style={{ borderColor: 'var(--border)' }}>
      <div className="flex h-[38px] items-center gap-1 px-2">
        {!p.isCollapsed && (
          <>
            <button
              type="button"
              className="flex items-center gap-1 rounded px-2 py-1 text-[12px] text-white"
              style={{ background: '#0969da' }}
              title={p.sidebarTab === 'sql' ? 'Create New Database Connection' : 'Create New SSH / SFTP Server'}
              onClick={p.onCreateConnection}
            >
              <Plus size={12} />
              {p.sidebarTab === 'sql' ? 'Connection' : 'SSH Server'}
            </button>
            <button
              type="button"
              className="flex items-center gap-1 rounded px-2 py-1 text-[12px]"
              style={{ color: 'var(--text-muted)' }}
              title="Create New Connection Group"
              onClick={p.onCreateGroup}
            >
              <FolderPlus size={12} />
              Group
            </button>
          </>
        )}
        <span className="flex-1" />
        {p.loading && (
          <span title="Loading objects...">
            <Loader2 size={13} className="animate-spin" />
          </span>
        )}
        {!p.isCollapsed && (
          <>
            <button
              type="button"
              className={iconButton}
              title="Backup & Restore Connections (.json)"
              onClick={p.onOpenBackupModal}
            >
              <Save size={13} />
            </button>
            <button type="button" className={iconButton} title="Refresh All" onClick={p.onRefresh}>
              <RefreshCw size={13} />
            </button>
          </>
        )}
        <button
          type="button"
          className={iconButton}
          title={p.isCollapsed ? 'Expand Sidebar' : 'Collapse Sidebar'}
          onClick={() => p.setIsCollapsed(!p.isCollapsed)}
        >
          {p.isCollapsed ? <PanelLeftOpen size={14} /> : <PanelLeftClose size={14} />}
        </button>
      </div>
      {!p.isCollapsed && (
        <>
          <div
            className="mx-2 mb-2 flex items-center gap-1 rounded px-2"
            style={{ border: '1px solid var(--border)', background: 'var(--bg-window)' }}
          >
            <Search size={12} color="var(--text-muted)" />
            <input
              data-testid="sidebar-search"
              value={p.searchTerm}
              onChange={(e) => p.setSearchTerm(e.target.value)}
              placeholder={p.sidebarTab === 'sql' ? 'Search connections...' : 'Search SSH servers...'}
              className="h-7 min-w-0 flex-1 bg-transparent text-[12px] outline-none"
              style={{ color: 'var(--text-main)' }}
            />
          </div>
          <div className="mx-2 mb-2 flex gap-1 rounded p-0.5" style={{ background: 'var(--bg-subbar)' }}>
            {tab('sql', 'Databases', p.sqlCount)}
            {tab('ssh', 'SSH / SFTP', p.sshCount)}
          </div>
        </>
      )}
    </div>
  );
}

interface ListProps {
  /** Why the list could not be read: shown in its place. */
  problem?: string | null;
  groupsMap: Record<string, ConnectionProfile[]>;
  ungrouped: ConnectionProfile[];
  collapsedGroups: Set<string>;
  filteredCount: number;
  toggleGroup: (g: string) => void;
  onGroupContextMenu: (e: ReactMouseEvent, g: string) => void;
  /** Draws a connection's node; `group` names the tree group holding it, when there is one. */
  renderConnectionNode: (c: ConnectionProfile, place: TreePlace, group?: string) => ReactNode;
}

export function ConnectionList(p: ListProps) {
  const groups = Object.entries(p.groupsMap);
  // Groups and the connections outside any group are the tree's top level.
  const topCount = groups.length + p.ungrouped.length;
  return (
    <div className="px-1 py-1">
      <div
        className="flex items-center justify-between px-2 py-1 text-[10px] font-bold tracking-wide"
        style={{ color: 'var(--text-muted)' }}
      >
        <span>SQL DATABASES ({p.filteredCount})</span>
        {groups.length > 0 && <span>{groups.length} group(s)</span>}
      </div>
      {p.problem ? (
        <div
          role="alert"
          data-testid="connection-list-problem"
          className="mx-2 my-1 rounded px-2 py-1.5 text-[12px]"
          style={{ color: 'var(--text-main)', background: 'var(--bg-subbar)', border: '1px solid var(--border)' }}
        >
          {p.problem}
        </div>
      ) : (
        p.filteredCount === 0 &&
        groups.length === 0 && (
          <div className="px-3 py-2 text-[12px] italic" style={{ color: 'var(--text-muted)' }}>
            No connections found
          </div>
        )
      )}
      {groups.map(([g, list], gi) => {
        const collapsed = p.collapsedGroups.has(g);
        return (
          <div key={g} data-testid="connection-group">
            <div
              role="treeitem"
              aria-level={1}
              aria-expanded={!collapsed}
              aria-selected={false}
              {...treePlace(gi, topCount)}
              tabIndex={-1}
              data-tree-key={`g:${g}`}
              data-tree-enter="click"
              className="flex h-6 cursor-pointer items-center gap-1 rounded px-1 text-[12px]"
              style={{ color: 'var(--text-main)' }}
              onClick={() => p.toggleGroup(g)}
              onContextMenu={(e) => p.onGroupContextMenu(e, g)}
            >
              {collapsed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
              <FolderClosed size={12} color="#bf8700" />
              <span className="truncate font-medium">{g}</span>
              <span
                className="rounded-full px-1.5 text-[10px]"
                style={{ background: 'var(--kbd-bg)', color: 'var(--kbd-text)' }}
              >
                {list.length}
              </span>
            </div>
            {!collapsed && (
              <div className="ml-3 border-l border-dashed pl-1" style={{ borderColor: 'var(--border)' }}>
                {list.length === 0 ? (
                  <div className="px-2 py-1 text-[11px] italic" style={{ color: 'var(--text-muted)' }}>
                    Empty group (right-click to add connection)
                  </div>
                ) : (
                  list.map((c, i) => p.renderConnectionNode(c, treePlace(i, list.length), g))
                )}
              </div>
            )}
          </div>
        );
      })}
      {groups.length > 0 && p.ungrouped.length > 0 && (
        <div className="px-2 pt-2 text-[10px] font-bold" style={{ color: 'var(--text-muted)' }}>
          Ungrouped ({p.ungrouped.length})
        </div>
      )}
      {p.ungrouped.map((c, i) => p.renderConnectionNode(c, treePlace(groups.length + i, topCount)))}
    </div>
  );
}

interface SshProps {
  servers: ConnectionProfile[];
  activeConnection: ConnectionProfile | null | undefined;
  onSelectConnection: (c: ConnectionProfile) => void;
  onOpenTerminal?: (c: ConnectionProfile) => void;
  onOpenSftp?: (c: ConnectionProfile) => void;
  onOpenSplit?: (c: ConnectionProfile) => void;
  onOpenNewSshServer?: () => void;
  onContextMenu: (e: ReactMouseEvent, c: ConnectionProfile) => void;
}

export function SshHostList(p: SshProps) {
  const stop = (fn?: (c: ConnectionProfile) => void, c?: ConnectionProfile) => (e: ReactMouseEvent) => {
    e.stopPropagation();
    if (fn && c) fn(c);
  };
  return (
    <div className="px-2 py-1">
      <div className="px-1 py-1 text-[10px] font-bold tracking-wide" style={{ color: 'var(--text-muted)' }}>
        SSH &amp; SFTP HOSTS ({p.servers.length})
      </div>
      {p.servers.length === 0 ? (
        <div
          className="flex flex-col items-center gap-2 px-3 py-6 text-center text-[12px]"
          style={{ color: 'var(--text-muted)' }}
        >
          <Server size={40} className="opacity-30" />
          <div className="font-semibold">No SSH Servers</div>
          <div>Configure SSH tunnel on a connection to use SSH Terminal &amp; SFTP.</div>
          {p.onOpenNewSshServer && (
            <button
              type="button"
              className="rounded px-2 py-1 text-white"
              style={{ background: '#0969da' }}
              onClick={p.onOpenNewSshServer}
            >
              + Add SSH Server
            </button>
          )}
        </div>
      ) : (
        p.servers.map((c) => (
          <div
            key={c.id ?? c.name}
            data-testid="ssh-card"
            className="mb-2 cursor-pointer rounded border p-2 text-[12px]"
            style={{
              borderColor: p.activeConnection?.id === c.id ? '#0969da' : 'var(--border)',
              background: p.activeConnection?.id === c.id ? 'var(--blue-bg)' : 'var(--bg-window)',
            }}
            onClick={() => p.onSelectConnection(c)}
            onDoubleClick={() => p.onOpenTerminal?.(c)}
            onContextMenu={(e) => p.onContextMenu(e, c)}
          >
            <div className="flex items-center gap-1">
              <Server size={13} />
              <span className="flex-1 truncate font-medium">{c.name}</span>
              <span className="rounded px-1 text-[9px] font-bold text-white" style={{ background: '#1a7f37' }}>
                SSH
              </span>
            </div>
            <div className="my-1 truncate font-mono text-[11px]" style={{ color: 'var(--text-muted)' }}>
              {c.sshUsername || c.user}@{c.sshHost || c.host}:{c.sshPort || 22}
            </div>
            <div className="flex gap-1">
              <button
                type="button"
                className="rounded border px-1.5 text-[11px]"
                title="Open Interactive SSH Terminal"
                onClick={stop(p.onOpenTerminal, c)}
              >
                Terminal
              </button>
              <button
                type="button"
                className="rounded border px-1.5 text-[11px]"
                title="Open SFTP File Browser"
                onClick={stop(p.onOpenSftp, c)}
              >
                SFTP
              </button>
              <button
                type="button"
                className="rounded border px-1.5 text-[11px]"
                title="Open Side-by-Side (SFTP + Terminal)"
                onClick={stop(p.onOpenSplit, c)}
              >
                Split
              </button>
            </div>
          </div>
        ))
      )}
    </div>
  );
}

export function useLatest<T>(v: T) {
  const r = useRef(v);
  r.current = v;
  return r;
}
