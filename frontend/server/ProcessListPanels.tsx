// The server monitor's status cards and its process list: sortable columns (by click, or from the keyboard
// on the heading row above the first row), long-running rows marked, and a kill button per row.
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Activity, Check, Clock, Loader2, Server, Users, Zap } from 'lucide-react';
import { entersHeadings, headingKey, isListKey, movedRow, rowsPerPage, type ServerProcess, showToast } from './deps';
import {
  formatUptime,
  isLongRunning,
  nextSort,
  numberOf,
  sortProcesses,
  type SortDir,
  type SortKey,
} from './monitorModel';
import { GREEN, RED, copyText, type Palette } from './monitorPalette';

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

/** One thread of the server: a long-running one stands out; its statement can be copied from the row. */
function ProcessRow({
  p,
  i,
  rowId,
  selected,
  copied,
  onSelect,
  onOpenDetails,
  onCopy,
  isDark,
  borderCol,
  textPrimary,
  textSecondary,
}: Pick<Palette, 'isDark' | 'borderCol' | 'textPrimary' | 'textSecondary'> & {
  p: ServerProcess;
  i: number;
  rowId: string;
  selected: boolean;
  copied: boolean;
  onSelect: (id: string | number) => void;
  onOpenDetails: (p: ServerProcess) => void;
  onCopy: (p: ServerProcess) => Promise<void>;
}) {
  const long = isLongRunning(p);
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
      data-testid="process-row"
      data-process-id={String(p.id)}
      data-row-index={i}
      data-long={long || undefined}
      aria-selected={selected}
      // The edge mark keeps the active row visible where the long-running colour covers the selection's.
      style={{ background, color: textPrimary, boxShadow: selected ? 'inset 3px 0 0 #0969da' : undefined }}
      className="cursor-default"
      title="Double-click to view full query & kill options"
      onClick={() => onSelect(p.id)}
      onDoubleClick={() => onOpenDetails(p)}
    >
      <td id={rowId} className="truncate px-2 py-1">
        {String(p.id)}
      </td>
      <td className="truncate px-2 py-1">{p.user}</td>
      <td className="truncate px-2 py-1">{p.host}</td>
      <td className="truncate px-2 py-1">{p.db || '-'}</td>
      <td className="truncate px-2 py-1" style={p.command === 'Query' ? { color: GREEN, fontWeight: 700 } : undefined}>
        {p.command}
      </td>
      <td className="truncate px-2 py-1 text-right" style={long ? { color: RED, fontWeight: 700 } : undefined}>
        {String(p.time ?? '')}
      </td>
      <td className="truncate px-2 py-1">{p.state || '-'}</td>
      <td className="px-2 py-1">
        <div className="flex items-center gap-2">
          <span className="min-w-0 flex-1 truncate font-mono" style={hasInfo ? undefined : { color: textSecondary }}>
            {hasInfo ? p.info : '-'}
          </span>
          {hasInfo ? (
            <button
              type="button"
              title="Copy SQL Query"
              tabIndex={-1}
              className="shrink-0 rounded border px-1.5 text-[11px]"
              style={{ borderColor: borderCol }}
              onClick={(e) => {
                e.stopPropagation();
                void onCopy(p);
              }}
            >
              {copied ? (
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
}

/** The table's place when it shows no rows: still reading (with none yet), the error, or nothing matching. */
function ProcessListStatus({
  loading,
  error,
  borderCol,
  textPrimary,
  textSecondary,
}: Pick<Palette, 'borderCol' | 'textPrimary' | 'textSecondary'> & { loading: boolean; error: string | null }) {
  if (loading) {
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
  return (
    <div className="flex flex-1 items-center justify-center" style={{ color: textSecondary }}>
      No processes match filter
    </div>
  );
}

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
  // The keyboard's place on the heading row: whether it is there, and on which heading (kept while away).
  const [inHead, setInHead] = useState(false);
  const [headCol, setHeadCol] = useState(0);
  const sorted = useMemo(() => sortProcesses(filteredProcesses, sort.key, sort.dir), [filteredProcesses, sort]);
  const listId = useId();
  const tableRef = useRef<HTMLTableElement>(null);
  const at = selectedProcessId === null ? -1 : sorted.findIndex((p) => String(p.id) === String(selectedProcessId));

  // The active row stays in view as the keys move it.
  useEffect(() => {
    if (at < 0) return;
    tableRef.current?.querySelector<HTMLElement>(`[data-row-index="${at}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [at]);
  useEffect(() => {
    if (copiedId === null) return;
    const t = setTimeout(() => setCopiedId(null), 2000);
    return () => clearTimeout(t);
  }, [copiedId]);

  if (error || filteredProcesses.length === 0) {
    return (
      <ProcessListStatus
        loading={loading && filteredProcesses.length === 0}
        error={error}
        borderCol={borderCol}
        textPrimary={textPrimary}
        textSecondary={textSecondary}
      />
    );
  }
  const copy = async (p: ServerProcess) => {
    if (await copyText(String(p.info ?? ''))) {
      showToast('SQL statement copied to clipboard', 'success');
      setCopiedId(p.id);
    } else showToast('Failed to copy SQL', 'error');
  };
  const sortBy = (col: number) => setSort((s) => nextSort(s, COLUMNS[col].key));
  const select = (id: string | number) => {
    setInHead(false);
    onSelectProcess(id);
  };
  // One tab stop: Up/Down, Home/End and the page keys move the active row, Enter opens its details;
  // ArrowUp from the first row reaches the headings, where Enter or Space sorts.
  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (!isListKey(e) || sorted.length === 0) return;
    if (inHead) {
      const to = headingKey(e.key, headCol, COLUMNS.length);
      if (to === null) return;
      if (to === 'sort') sortBy(headCol);
      else if (to === 'rows') select(sorted[0].id);
      else setHeadCol(to);
    } else if (entersHeadings(e.key, at)) setInHead(true);
    else {
      const to = movedRow(e.key, at, sorted.length, rowsPerPage(e.currentTarget));
      if (to !== null) select(sorted[to].id);
      else if (e.key === 'Enter') {
        if (at < 0) return;
        onOpenDetailModal(sorted[at]);
      } else return;
    }
    e.preventDefault();
    e.stopPropagation();
  };
  const activeId = inHead ? `${listId}-h${headCol}` : at >= 0 ? `${listId}-${at}` : undefined;
  return (
    <div className="min-h-0 flex-1 overflow-auto">
      <table
        ref={tableRef}
        className="focus-ring-inset w-full table-fixed border-collapse text-[12px]"
        data-testid="process-table"
        role="grid"
        aria-label="Server processes"
        aria-readonly="true"
        tabIndex={0}
        aria-activedescendant={activeId}
        onKeyDown={onKeyDown}
      >
        <thead className="sticky top-0 z-10" style={{ background: isDark ? '#161b22' : '#f6f8fa' }}>
          <tr>
            {COLUMNS.map((c, ci) => {
              const active = sort.key === c.key;
              const pointed = inHead && headCol === ci;
              const order = active ? (sort.dir === 'asc' ? 'ascending' : 'descending') : 'click to sort';
              return (
                <th
                  key={c.key}
                  id={`${listId}-h${ci}`}
                  style={{ width: c.width, borderColor: borderCol, color: textSecondary }}
                  className={`cursor-pointer select-none border-b px-2 py-1.5 font-semibold ${c.right ? 'text-right' : 'text-left'} ${pointed ? 'outline outline-2 -outline-offset-2 outline-[#0969da]' : ''}`}
                  title={c.key === 'info' ? undefined : `Sort by ${c.label} (${order})`}
                  aria-sort={active ? (order as 'ascending' | 'descending') : 'none'}
                  aria-keyshortcuts="Enter Space"
                  onClick={() => {
                    setHeadCol(ci);
                    setInHead(true);
                    sortBy(ci);
                  }}
                >
                  {c.label} {active ? (sort.dir === 'asc' ? '↑' : '↓') : '↕'}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {sorted.map((p, i) => (
            <ProcessRow
              key={String(p.id)}
              p={p}
              i={i}
              rowId={`${listId}-${i}`}
              selected={selectedProcessId !== null && String(p.id) === String(selectedProcessId)}
              copied={copiedId === p.id}
              onSelect={select}
              onOpenDetails={onOpenDetailModal}
              onCopy={copy}
              isDark={isDark}
              borderCol={borderCol}
              textPrimary={textPrimary}
              textSecondary={textSecondary}
            />
          ))}
        </tbody>
      </table>
    </div>
  );
}
