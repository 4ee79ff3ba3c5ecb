// The server monitor tab: status cards, the process list with search and sort, process details and
// killing a process behind the confirmation (and the PIN, when it is on), refreshed by a timer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Database, RefreshCw, Search, Skull } from 'lucide-react';
import {
  backendApi,
  engineOf,
  type ConnectionProfile,
  type ServerProcess,
  showConfirm,
  showError,
  showToast,
} from './deps';
import { REFRESH_CHOICES, filterProcesses, monitorConnectionFields } from './monitorModel';
import { RED, palette } from './monitorPalette';
import { ProcessListTable, ServerStatusCards } from './ProcessListPanels';
import { ProcessDetailsModal } from './ProcessDetailsModal';

export { ProcessDetailsModal, ProcessListTable, ServerStatusCards };

export interface ServerMonitorProps {
  connection?: ConnectionProfile | null;
  theme?: string;
}

const NO_CONNECTION = 'No active database connection selected for Server Monitor.';

/** What the monitor says of a connection that names a file: there is no server whose sessions it could list. */
export function noServerNotice(connection: ConnectionProfile | null | undefined): string | null {
  const engine = engineOf(connection?.type);
  if (!engine?.fileBased) return null;
  return `A ${engine.label} connection is a file on this computer, not a database server: it has no server sessions or server figures to monitor.`;
}

export function ServerMonitor({ connection, theme = 'light' }: ServerMonitorProps) {
  const pal = palette(theme);
  const [processes, setProcesses] = useState<ServerProcess[]>([]);
  const [status, setStatus] = useState<Record<string, string | number>>({});
  const [version, setVersion] = useState('');
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | number | null>(null);
  const [search, setSearch] = useState('');
  const [refreshSeconds, setRefreshSeconds] = useState(3);
  const [killing, setKilling] = useState(false);
  const [detailProcess, setDetailProcess] = useState<ServerProcess | null>(null);
  // Loads still waiting for their reply: a timer tick is skipped while any is pending, so a slow
  // server never piles up requests.
  const pendingRef = useRef(0);

  const notice = noServerNotice(connection);

  const load = useCallback(
    async (background: boolean) => {
      if (noServerNotice(connection)) return;
      if (!connection || !connection.host) {
        setError(NO_CONNECTION);
        setLoading(false);
        return;
      }
      pendingRef.current += 1;
      if (!background) setLoading(true);
      setRefreshing(true);
      try {
        const reply = await backendApi.getServerMonitor(monitorConnectionFields(connection));
        if (reply?.success) {
          const list = reply.processes ?? [];
          setProcesses(list);
          setStatus(reply.status ?? {});
          setVersion(reply.version ?? '');
          setError(null);
          setDetailProcess((open) => (open ? (list.find((p) => String(p.id) === String(open.id)) ?? open) : open));
        } else if (!background) {
          setError(reply?.error || 'Failed to fetch server monitor statistics.');
        }
      } catch (e) {
        if (!background) setError(e instanceof Error ? e.message : String(e));
      } finally {
        pendingRef.current -= 1;
        setLoading(false);
        setRefreshing(false);
      }
    },
    [connection],
  );

  useEffect(() => {
    void load(false);
  }, [load]);

  useEffect(() => {
    if (refreshSeconds <= 0 || notice) return;
    const timer = setInterval(() => {
      if (pendingRef.current > 0) return;
      void load(true);
    }, refreshSeconds * 1000);
    return () => clearInterval(timer);
  }, [refreshSeconds, load, notice]);

  const filtered = useMemo(() => filterProcesses(processes, search), [processes, search]);

  const kill = (given?: string | number) => {
    const id = given ?? selectedId;
    if (id === null || id === undefined || !connection) return;
    showConfirm({
      title: 'Terminate Process',
      message: `Are you sure you want to kill/terminate MySQL thread process #${id}?`,
      itemName: `Process ID: #${id}`,
      confirmLabel: 'Kill Process',
      isDanger: true,
      onConfirm: async () => {
        setKilling(true);
        try {
          const reply = await backendApi.killProcess(connection, id);
          if (reply?.success) {
            setSelectedId(null);
            setDetailProcess((open) => (open && String(open.id) === String(id) ? null : open));
            showToast(`Process #${id} terminated successfully`, 'success');
            await load(false);
          } else {
            showError(reply?.error || `Failed to kill process #${id}`, 'Kill Process Failed');
          }
        } catch (e) {
          showError(
            (e instanceof Error ? e.message : String(e)) || 'Error occurred while terminating process',
            'Kill Process Failed',
          );
        } finally {
          setKilling(false);
        }
      },
    });
  };

  if (notice) {
    return (
      <div
        className="flex h-full w-full flex-col"
        style={{ background: pal.bg, color: pal.textPrimary }}
        data-testid="server-monitor"
      >
        <div className="flex items-center gap-2 border-b px-4 py-2" style={{ borderColor: pal.borderCol }}>
          <Database size={16} />
          <span className="font-semibold">Server Monitor</span>
          <span style={{ color: pal.textSecondary }}>{`(${connection?.name || 'Localhost'})`}</span>
        </div>
        <div className="flex flex-1 items-center justify-center p-6">
          <p
            role="status"
            data-testid="monitor-notice"
            className="max-w-[560px] rounded border p-4 text-center text-[13px]"
            style={{ borderColor: pal.borderCol, color: pal.textSecondary }}
          >
            {notice}
          </p>
        </div>
      </div>
    );
  }

  return (
    <div
      className="flex h-full w-full flex-col"
      style={{ background: pal.bg, color: pal.textPrimary }}
      data-testid="server-monitor"
    >
      <div className="flex flex-wrap items-center gap-2 border-b px-4 py-2" style={{ borderColor: pal.borderCol }}>
        <Database size={16} />
        <span className="font-semibold">Server Monitor</span>
        <span style={{ color: pal.textSecondary }}>{`(${connection?.name || 'Localhost'})`}</span>
        <span className="flex-1" />
        <button
          type="button"
          title="Refresh Processlist (⌘R)"
          onClick={() => void load(false)}
          className="flex items-center gap-1 rounded border px-2 py-1"
          style={{ borderColor: pal.borderCol }}
        >
          <RefreshCw size={13} className={loading || refreshing ? 'animate-spin' : ''} /> Refresh
        </button>
        <button
          type="button"
          title="Terminate Selected Query/Process"
          disabled={selectedId === null || killing}
          onClick={() => kill()}
          className="flex items-center gap-1 rounded px-2 py-1 text-white disabled:opacity-50"
          style={{ background: RED }}
        >
          <Skull size={13} /> Kill Process{selectedId !== null ? ` (#${selectedId})` : ''}
        </button>
        <label className="flex items-center gap-1 text-[12px]" style={{ color: pal.textSecondary }}>
          Auto Refresh:
          <select
            value={refreshSeconds}
            onChange={(e) => setRefreshSeconds(Number(e.target.value))}
            className="rounded border px-1 py-0.5"
            style={{ borderColor: pal.borderCol, background: pal.bg, color: pal.textPrimary }}
          >
            {REFRESH_CHOICES.map((c) => (
              <option key={c.seconds} value={c.seconds}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <div className="flex items-center gap-1 rounded border px-2 py-1" style={{ borderColor: pal.borderCol }}>
          <Search size={13} />
          <input
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Search process, user, query..."
            className="w-[220px] bg-transparent text-[12px] outline-none"
          />
        </div>
      </div>
      <ServerStatusCards status={status} version={version} {...pal} />
      <ProcessListTable
        loading={loading}
        error={error}
        filteredProcesses={filtered}
        selectedProcessId={selectedId}
        onSelectProcess={setSelectedId}
        onOpenDetailModal={setDetailProcess}
        {...pal}
      />
      <div
        className="flex items-center justify-between border-t px-4 py-1.5 text-[11px]"
        style={{ borderColor: pal.borderCol, color: pal.textSecondary }}
      >
        <span data-testid="monitor-footer">{`Total Active Processes: ${processes.length} (${filtered.length} matching)`}</span>
        <span>Double click any row to view complete query details</span>
      </div>
      {detailProcess ? (
        <ProcessDetailsModal
          process={detailProcess}
          killing={killing}
          onClose={() => setDetailProcess(null)}
          onKill={kill}
          {...pal}
        />
      ) : null}
    </div>
  );
}

export default ServerMonitor;
