import { Activity } from 'lucide-react';
import { MenuFrame, type MenuEntry } from './MenuFrame';
import {
  DEFAULT_ENGINE_ID,
  explorerApi,
  isSshServerEntry,
  showToast,
  type ConnectionProfile,
  type ExplorerApi,
} from '../deps';

export interface ConnMenuState {
  x: number;
  y: number;
  conn: ConnectionProfile;
}

interface Props {
  state: ConnMenuState | null;
  onClose: () => void;
  isOpen: boolean;
  onToggleConnection: (c: ConnectionProfile) => void;
  onEditConnection?: (c: ConnectionProfile) => void;
  onDeleteConnection?: (c: ConnectionProfile) => void;
  onNewDatabase?: (c: ConnectionProfile) => void;
  onOpenServerMonitor?: (c: ConnectionProfile) => void;
  onOpenAdvisor?: (c: ConnectionProfile) => void;
  onRefresh: (c: ConnectionProfile) => void;
  existingGroups: string[];
  onMoveToGroup?: (c: ConnectionProfile, group: string | null) => void;
  onNewGroupForConn?: (c: ConnectionProfile) => void;
  onOpenTerminal?: (c: ConnectionProfile) => void;
  onOpenSftp?: (c: ConnectionProfile) => void;
  onSaveConnection?: (c: ConnectionProfile) => Promise<unknown> | unknown;
  api?: ExplorerApi;
}

export async function pingConnection(api: ExplorerApi, conn: ConnectionProfile): Promise<void> {
  const name = conn.name ?? '';
  showToast(`Pinging ${name}...`, 'info');
  const started = performance.now();
  try {
    const res = await api.testConnection(conn);
    const ms = Math.round(performance.now() - started);
    if (res && res.success === true) showToast(`Ping ${name}: ${ms}ms (Connected)`, 'success');
    else showToast(`Ping failed: ${(res && res.error) || 'Unable to connect'}`, 'error');
  } catch (e) {
    showToast(`Ping error: ${(e instanceof Error && e.message) || 'Connection timeout'}`, 'error');
  }
}

export async function convertConnection(
  conn: ConnectionProfile,
  onSave?: (c: ConnectionProfile) => Promise<unknown> | unknown,
) {
  if (!onSave) return;
  const ssh = isSshServerEntry(conn);
  const copy: ConnectionProfile = ssh
    ? { ...conn, type: DEFAULT_ENGINE_ID, isSshOnly: false }
    : { ...conn, type: 'ssh', isSshOnly: true };
  await onSave(copy);
  showToast(ssh ? `Converted "${conn.name}" to SQL Database` : `Moved "${conn.name}" to SSH & SFTP Servers`, 'success');
}

export function ConnectionContextMenu(p: Props) {
  if (!p.state) return null;
  const conn = p.state.conn;
  const api = p.api ?? explorerApi;
  const hasSsh = conn.useSsh === true || !!conn.sshHost;
  const ownGroup = typeof conn.group === 'string' ? conn.group.trim() : '';
  const entries: MenuEntry[] = [
    p.onNewDatabase && {
      label: 'New Database...',
      bold: true,
      color: '#0969da',
      testId: 'menu-new-database',
      onSelect: () => {
        if (!p.isOpen) p.onToggleConnection(conn);
        p.onNewDatabase!(conn);
      },
    },
    p.onNewDatabase && { kind: 'separator' },
    { label: p.isOpen ? 'Close Connection' : 'Open Connection', onSelect: () => p.onToggleConnection(conn) },
    { label: 'Edit Connection...', onSelect: () => p.onEditConnection?.(conn) },
    {
      label: 'Ping Connection',
      icon: <Activity size={12} />,
      color: '#1a7f37',
      onSelect: () => void pingConnection(api, conn),
    },
    {
      kind: 'sub',
      key: 'group',
      label: 'Move to Group',
      items: [
        ...p.existingGroups.map((g) => ({
          label: (
            <span className="flex w-full justify-between">
              <span>{g}</span>
              {g === ownGroup && <span>✓</span>}
            </span>
          ),
          bold: g === ownGroup,
          onSelect: () => p.onMoveToGroup?.(conn, g),
        })),
        p.existingGroups.length > 0 && { kind: 'separator' as const },
        { label: '+ New Group...', color: '#0969da', onSelect: () => p.onNewGroupForConn?.(conn) },
        !!ownGroup && { label: 'Remove from Group', danger: true, onSelect: () => p.onMoveToGroup?.(conn, null) },
      ],
    },
    hasSsh && { label: '🖥️ Open SSH Terminal...', onSelect: () => p.onOpenTerminal?.(conn) },
    hasSsh && { label: '📁 Open SFTP Browser...', onSelect: () => p.onOpenSftp?.(conn) },
    hasSsh && { kind: 'separator' },
    { label: 'Server Monitor...', onSelect: () => p.onOpenServerMonitor?.(conn) },
    { label: 'Database Health Advisor...', onSelect: () => p.onOpenAdvisor?.(conn) },
    { kind: 'separator' },
    {
      label: `🔀 ${isSshServerEntry(conn) ? 'Convert to SQL Database' : 'Move to SSH & SFTP'}`,
      onSelect: () => void convertConnection(conn, p.onSaveConnection),
    },
    { kind: 'separator' },
    { label: 'Delete Connection', danger: true, onSelect: () => p.onDeleteConnection?.(conn) },
    { kind: 'separator' },
    { label: 'Refresh', hint: '⌘R', onSelect: () => p.onRefresh(conn) },
  ];
  return (
    <MenuFrame
      testId="connection-menu"
      x={p.state.x}
      y={p.state.y}
      width={200}
      height={300}
      minWidth={180}
      entries={entries}
      onClose={p.onClose}
    />
  );
}
