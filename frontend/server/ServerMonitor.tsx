// The server monitor tab: status cards, the process list with search and sort, process details and
// killing a process behind the confirmation (and the PIN, when it is on), refreshed by a timer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  Activity,
  Check,
  Clock,
  Copy,
  Database,
  Loader2,
  RefreshCw,
  Search,
  Server,
  Skull,
  Users,
  X,
  Zap,
} from 'lucide-react';
import { backendApi, type ConnectionProfile, type ServerProcess, showConfirm, showError, showToast } from './deps';
import {
  REFRESH_CHOICES,
  filterProcesses,
  formatUptime,
  isLongRunning,
  monitorConnectionFields,
  nextSort,
  numberOf,
  sortProcesses,
  type SortDir,
  type SortKey,
} from './monitorModel';

const RED = '#cf222e';
const GREEN = '#1a7f37';

interface Palette {
  isDark: boolean;
  borderCol: string;
  textPrimary: string;
  textSecondary: string;
}

function palette(theme: string | undefined): Palette & { bg: string; bgAlt: string; card: string } {
  const isDark = theme === 'dark';
  return isDark
    ? {
        isDark,
        borderCol: '#30363d',
        textPrimary: '#e6edf3',
        textSecondary: '#8b949e',
        bg: '#0d1117',
        bgAlt: '#161b22',
        card: '#161b22',
      }
    : {
        isDark,
        borderCol: '#d0d7de',
        textPrimary: '#1f2328',
        textSecondary: '#656d76',
        bg: '#ffffff',
        bgAlt: '#f6f8fa',
        card: '#f6f8fa',
      };
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function ServerStatusCards({
  status,
  version,
  isDark,
  borderCol,
  textPrimary,
  textSecondary,
}: Palette & {
  status: Record<string, string | number>;
  version: string;
}) {
  const orOne = (v: unknown) => (v === undefined || v === null || v === '' ? '1' : String(v));
  const slow = status.Slow_queries === undefined || status.Slow_queries === '' ? '0' : String(status.Slow_queries);
  const slowRed = numberOf(slow) > 0;
  const cards = [
    { label: 'Uptime', Icon: Clock, value: formatUptime(numberOf(status.Uptime)) },
    {
      label: 'Connected Threads',
      Icon: Users,
      value: `${orOne(status.Threads_connected)} (${orOne(status.Threads_running)} running)`,
    },
    { label: 'Queries Executed', Icon: Zap, value: numberOf(status.Questions).toLocaleString() },
    { label: 'Slow Queries', Icon: Activity, value: slow, red: slowRed },
    { label: 'MySQL Version', Icon: Server, value: version || 'MySQL Server' },
  ];
  return (
    <div className="grid grid-cols-5 gap-3 px-4 py-3" data-testid="monitor-status-cards">
      {cards.map(({ label, Icon, value, red }) => (
        <div
          key={label}
          className="min-w-0 rounded-lg border px-3 py-2"
          style={{ borderColor: borderCol, background: isDark ? '#161b22' : '#f6f8fa' }}
        >
          <div className="flex items-center gap-1.5 text-[11px]" style={{ color: textSecondary }}>
            <Icon size={13} color={red ? RED : undefined} /> {label}
          </div>
          <div
            className="truncate text-[15px] font-semibold"
            style={{ color: red ? RED : textPrimary }}
            title={value}
            data-testid={`monitor-card-${label}`}
          >
            {value}
          </div>
        </div>
      ))}
    </div>
  );
}

const COLUMNS: ReadonlyArray<{ key: SortKey; label: string; width?: number; right?: boolean }> = [
  { key: 'id', label: 'Id', width: 75 },
  { key: 'user', label: 'User', width: 110 },
  { key: 'host', label: 'Host', width: 130 },
  { key: 'db', label: 'DB', width: 120 },
  { key: 'command', label: 'Command', width: 95 },
  { key: 'time', label: 'Time (s)', width: 80, right: true },
  { key: 'state', label: 'State', width: 120 },
  { key: 'info', label: 'SQL Query (Info)' },
];

export function ProcessListTable({
  loading,
  error,
  filteredProcesses,
  selectedProcessId,
  onSelectProcess,
  onOpenDetailModal,
  isDark,
  borderCol,
  textPrimary,
  textSecondary,
}: Palette & {
  loading: boolean;
  error: string | null;
  filteredProcesses: ServerProcess[];
  selectedProcessId: string | number | null;
  onSelectProcess: (id: string | number) => void;
  onOpenDetailModal: (p: ServerProcess) => void;
}) {
  const [sort, setSort] = useState<{ key: SortKey; dir: SortDir }>({ key: 'time', dir: 'desc' });
  const [copiedId, setCopiedId] = useState<string | number | null>(null);
  const sorted = useMemo(() => sortProcesses(filteredProcesses, sort.key, sort.dir), [filteredProcesses, sort]);
  useEffect(() => {
    if (copiedId === null) return;
    const t = setTimeout(() => setCopiedId(null), 2000);
    return () => clearTimeout(t);
  }, [copiedId]);

  if (loading && filteredProcesses.length === 0) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2" style={{ color: textSecondary }}>
        <Loader2 className="animate-spin" size={22} />
        <span>Reading MySQL threads and query states...</span>
      </div>
    );
  }
  if (error) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 p-6" data-testid="monitor-error">
        <h3 className="font-semibold" style={{ color: RED }}>
          Error Loading Server Monitor
        </h3>
        <pre
          className="max-w-[720px] whitespace-pre-wrap rounded border p-3 font-mono text-[12px]"
          style={{ borderColor: borderCol, color: textPrimary }}
        >
          {error}
        </pre>
      </div>
    );
  }
  if (filteredProcesses.length === 0) {
    return (
      <div className="flex flex-1 items-center justify-center" style={{ color: textSecondary }}>
        No processes match filter
      </div>
    );
  }
  const copy = async (p: ServerProcess) => {
    if (await copyText(String(p.info ?? ''))) {
      showToast('SQL statement copied to clipboard', 'success');
      setCopiedId(p.id);
    } else showToast('Failed to copy SQL', 'error');
  };
  return (
    <div className="min-h-0 flex-1 overflow-auto">
      <table className="w-full table-fixed border-collapse text-[12px]" data-testid="process-table">
        <thead className="sticky top-0 z-10" style={{ background: isDark ? '#161b22' : '#f6f8fa' }}>
          <tr>
            {COLUMNS.map((c) => {
              const active = sort.key === c.key;
              const order = active ? (sort.dir === 'asc' ? 'ascending' : 'descending') : 'click to sort';
              return (
                <th
                  key={c.key}
                  style={{ width: c.width, borderColor: borderCol, color: textSecondary }}
                  className={`cursor-pointer select-none border-b px-2 py-1.5 font-semibold ${c.right ? 'text-right' : 'text-left'}`}
                  title={c.key === 'info' ? undefined : `Sort by ${c.label} (${order})`}
                  aria-sort={active ? (order as 'ascending' | 'descending') : 'none'}
                  onClick={() => setSort((s) => nextSort(s, c.key))}
                >
                  {c.label} {active ? (sort.dir === 'asc' ? '↑' : '↓') : '↕'}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {sorted.map((p, i) => {
            const long = isLongRunning(p);
            const selected = selectedProcessId !== null && String(p.id) === String(selectedProcessId);
            const background = long
              ? isDark
                ? '#3d2508'
                : '#fef3c7'
              : selected
                ? isDark
                  ? '#1a365d'
                  : '#e8f0fe'
                : i % 2
                  ? isDark
                    ? '#161b22'
                    : '#f6f8fa'
                  : 'transparent';
            const hasInfo = p.info !== null && p.info !== undefined && String(p.info).trim() !== '';
            return (
              <tr
                key={String(p.id)}
                data-testid="process-row"
                data-process-id={String(p.id)}
                data-long={long || undefined}
                aria-selected={selected}
                style={{ background, color: textPrimary }}
                className="cursor-default"
                title="Double-click to view full query & kill options"
                onClick={() => onSelectProcess(p.id)}
                onDoubleClick={() => onOpenDetailModal(p)}
              >
                <td className="truncate px-2 py-1">{String(p.id)}</td>
                <td className="truncate px-2 py-1">{p.user}</td>
                <td className="truncate px-2 py-1">{p.host}</td>
                <td className="truncate px-2 py-1">{p.db || '-'}</td>
                <td
                  className="truncate px-2 py-1"
                  style={p.command === 'Query' ? { color: GREEN, fontWeight: 700 } : undefined}
                >
                  {p.command}
                </td>
                <td
                  className="truncate px-2 py-1 text-right"
                  style={long ? { color: RED, fontWeight: 700 } : undefined}
                >
                  {String(p.time ?? '')}
                </td>
                <td className="truncate px-2 py-1">{p.state || '-'}</td>
                <td className="px-2 py-1">
                  <div className="flex items-center gap-2">
                    <span
                      className="min-w-0 flex-1 truncate font-mono"
                      style={hasInfo ? undefined : { color: textSecondary }}
                    >
                      {hasInfo ? p.info : '-'}
                    </span>
                    {hasInfo ? (
                      <button
                        type="button"
                        title="Copy SQL Query"
                        className="shrink-0 rounded border px-1.5 text-[11px]"
                        style={{ borderColor: borderCol }}
                        onClick={(e) => {
                          e.stopPropagation();
                          void copy(p);
                        }}
                      >
                        {copiedId === p.id ? (
                          <span style={{ color: GREEN }}>
                            <Check size={11} className="inline" /> Copied
                          </span>
                        ) : (
                          'Copy'
                        )}
                      </button>
                    ) : null}
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function ProcessDetailsModal({
  process,
  killing,
  onClose,
  onKill,
  isDark,
  borderCol,
  textPrimary,
  textSecondary,
}: Palette & {
  process: ServerProcess;
  killing: boolean;
  onClose: () => void;
  onKill: (id: string | number) => void;
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  const info = process.info ? String(process.info) : '';
  const long = isLongRunning(process);
  const copy = async () => {
    if (await copyText(info)) {
      showToast('SQL statement copied to clipboard', 'success');
      setCopied(true);
    } else showToast('Failed to copy SQL statement', 'error');
  };
  const copyButton = (
    <button
      type="button"
      title="Copy full SQL query"
      onClick={() => void copy()}
      className="flex items-center gap-1 rounded border px-2 py-0.5 text-[12px]"
      style={{ borderColor: borderCol }}
    >
      {copied ? <Check size={12} color={GREEN} /> : <Copy size={12} />} {copied ? 'Copied!' : 'Copy Query'}
    </button>
  );
  const box = (label: string, value: string, red = false) => (
    <div className="flex-1 rounded border px-3 py-2" style={{ borderColor: borderCol }}>
      <div className="text-[11px]" style={{ color: textSecondary }}>
        {label}
      </div>
      <div className="truncate font-semibold" style={{ color: red ? RED : textPrimary }}>
        {value}
      </div>
    </div>
  );
  return (
    <div
      className="fixed inset-0 z-[60] flex items-center justify-center"
      style={{ background: 'var(--overlay-backdrop, rgba(0,0,0,0.4))' }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={`Process Details #${process.id}`}
        className="flex max-h-[80vh] w-[720px] flex-col rounded-lg border shadow-xl"
        style={{ borderColor: borderCol, background: isDark ? '#0d1117' : '#ffffff', color: textPrimary }}
      >
        <div className="flex items-center border-b px-4 py-2" style={{ borderColor: borderCol }}>
          <h2 className="flex-1 font-semibold">{`Process Details #${process.id}`}</h2>
          <button type="button" aria-label="Close details" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="flex min-h-0 flex-col gap-3 overflow-auto p-4">
          <div className="flex gap-3">
            {box('User', String(process.user ?? ''))}
            {box('Database', process.db ? String(process.db) : '-')}
            {box('Execution Time', `${String(process.time ?? 0)}s`, long)}
          </div>
          <div className="flex items-center">
            <span className="flex-1 font-semibold">Current SQL Statement</span>
            {info ? copyButton : null}
          </div>
          <pre
            className="max-h-[300px] select-text overflow-auto whitespace-pre-wrap rounded border p-3 font-mono text-[12px]"
            style={{ borderColor: borderCol }}
          >
            {info || '/* Idle connection - no statement active */'}
          </pre>
        </div>
        <div className="flex items-center gap-2 border-t px-4 py-2" style={{ borderColor: borderCol }}>
          {info ? copyButton : null}
          <span className="flex-1" />
          <button
            type="button"
            disabled={killing}
            onClick={() => onKill(process.id)}
            className="flex items-center gap-1 rounded px-3 py-1 text-white disabled:opacity-50"
            style={{ background: RED }}
          >
            <Skull size={13} /> Kill This Process
          </button>
          <button
            type="button"
            onClick={onClose}
            className="rounded border px-3 py-1"
            style={{ borderColor: borderCol }}
          >
            Close
          </button>
        </div>
      </div>
    </div>
  );
}

export interface ServerMonitorProps {
  connection?: ConnectionProfile | null;
  theme?: string;
}

const NO_CONNECTION = 'No active database connection selected for Server Monitor.';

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

  const load = useCallback(
    async (background: boolean) => {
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
    if (refreshSeconds <= 0) return;
    const timer = setInterval(() => {
      if (pendingRef.current > 0) return;
      void load(true);
    }, refreshSeconds * 1000);
    return () => clearInterval(timer);
  }, [refreshSeconds, load]);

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
