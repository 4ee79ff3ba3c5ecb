// Compares the structure of two databases and applies the selected differences to the target.
// A result belongs to the pair it was computed for: changing either side clears it, so a
// synchronisation never sends one pair's statements to another database.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  ArrowRight,
  Check,
  Copy,
  GitCompare,
  Pencil,
  Plus,
  RefreshCw,
  Search,
  ShieldAlert,
  Trash2,
  X,
} from 'lucide-react';
import {
  backendApi,
  hideLoader,
  showConfirm,
  showError,
  showLoader,
  showToast,
  type ConnectionProfile,
  type SchemaDifference,
  type SchemaDiffResult,
} from './deps';
import {
  allSelection,
  buildSyncScript,
  filterDifferences,
  pairKey,
  safeSelection,
  selectedCount,
  selectedItems,
  syncConfirmText,
  type Selection,
} from './schemaDiff';

export interface SchemaDiffDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  theme?: string;
  onSyncCompleted?: () => void;
}

const KINDS: Record<string, { label: string; color: string; Icon: typeof Plus; strong?: boolean }> = {
  CREATE_TABLE: { label: 'CREATE TABLE', color: '#22c55e', Icon: Plus },
  ADD_COLUMN: { label: 'ADD COLUMN', color: '#3b82f6', Icon: Plus },
  MODIFY_COLUMN: { label: 'MODIFY COLUMN', color: '#eab308', Icon: Pencil },
  DROP_COLUMN: { label: 'DROP COLUMN', color: '#ef4444', Icon: Trash2 },
  DROP_TABLE: { label: 'DROP TABLE', color: '#ef4444', Icon: Trash2, strong: true },
};

const idOf = (c: ConnectionProfile | null | undefined) => (c ? (c.id ?? c.name ?? '') : '');

async function copyText(text: string) {
  await navigator.clipboard.writeText(text);
}

export default function SchemaDiffDialog(props: SchemaDiffDialogProps) {
  if (!props.isOpen) return null;
  return <SchemaDiffBody {...props} />;
}

function useDatabaseList(profile: ConnectionProfile | undefined, setDb: (fn: (db: string) => string) => void) {
  const [list, setList] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const key = idOf(profile);
  useEffect(() => {
    if (!profile) return;
    let live = true;
    setLoading(true);
    backendApi
      .getDatabases(profile)
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.databases)) return;
        const names = res.databases.map(String);
        setList(names);
        // A name the new list lacks (the side's connection changed) falls back to its first name, so the
        // list always shows the database a comparison would use.
        if (names.length) setDb((db) => (db && names.includes(db) ? db : names[0]));
      })
      .catch((e: unknown) => console.error('Failed to load databases:', e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // The list follows the side's connection id only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return { list, loading };
}

function SchemaDiffBody({
  onClose,
  connections,
  activeConnection,
  activeDatabase,
  theme = 'dark',
  onSyncCompleted,
}: SchemaDiffDialogProps) {
  const [sourceId, setSourceId] = useState('');
  const [sourceDb, setSourceDb] = useState('');
  const [targetId, setTargetId] = useState('');
  const [targetDb, setTargetDb] = useState('');
  const [comparing, setComparing] = useState(false);
  const [result, setResult] = useState<{ diff: SchemaDiffResult; pair: string } | null>(null);
  const [selection, setSelection] = useState<Selection>({});
  const [search, setSearch] = useState('');
  const [view, setView] = useState<'diff' | 'sql'>('diff');
  const [syncing, setSyncing] = useState(false);
  const dark = theme === 'dark';

  useEffect(() => {
    // Without an active connection the first saved one is proposed.
    const proposed = activeConnection ?? connections[0];
    if (!proposed) return;
    const src = idOf(proposed);
    setSourceId(src);
    if (activeDatabase) setSourceDb(activeDatabase);
    const other = connections.find((c) => idOf(c) !== src);
    setTargetId(idOf(other ?? proposed));
  }, [connections, activeConnection, activeDatabase]);

  const find = (id: string) =>
    connections.find((c) => idOf(c) === id) ??
    (idOf(activeConnection) === id ? (activeConnection ?? undefined) : undefined);
  const source = find(sourceId);
  const target = find(targetId);
  const sourceList = useDatabaseList(source, setSourceDb);
  const targetList = useDatabaseList(target, setTargetDb);

  // The result is cleared as soon as the pair it belongs to is no longer the chosen one.
  const currentPair = pairKey(sourceId, sourceDb, targetId, targetDb);
  const shown = result && result.pair === currentPair ? result.diff : null;
  useEffect(() => {
    if (result && result.pair !== currentPair) {
      setResult(null);
      setSelection({});
    }
  }, [currentPair, result]);

  const compareRef = useRef<() => Promise<void>>(async () => {});
  const compare = async () => {
    if (!source || !sourceDb || !target || !targetDb) {
      showToast('Please select both Source and Target Database', 'warning');
      return;
    }
    if (sourceId === targetId && sourceDb === targetDb) {
      showToast('Source and Target cannot be the exact same database on the same connection', 'warning');
      return;
    }
    const pair = currentPair;
    setComparing(true);
    try {
      const res = await backendApi.compareDatabaseSchemas(source, sourceDb, target, targetDb);
      if (res?.success && res.diff) {
        const diff = res.diff as SchemaDiffResult;
        setResult({ diff, pair });
        setSelection(safeSelection(diff));
        const n = diff.differences?.length ?? 0;
        if (n === 0) showToast('Schemas are identical! No differences found.', 'info');
        else showToast(`Detected ${n} structural differences`, 'success');
      } else {
        showError(res?.error || 'Failed to compare schemas', 'Comparison Error');
      }
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Comparison Error');
    } finally {
      setComparing(false);
    }
  };
  compareRef.current = compare;

  const script = useMemo(
    () =>
      buildSyncScript(shown, selection, {
        sourceDatabase: sourceDb,
        sourceConnection: source,
        targetDatabase: targetDb,
        targetConnection: target,
      }),
    [shown, selection, sourceDb, source, targetDb, target],
  );
  const count = shown ? selectedCount(selection) : 0;
  const production = target?.environment === 'production';

  const synchronize = () => {
    if (!target || !targetDb || !shown) return;
    const items = selectedItems(shown, selection);
    if (items.length === 0) {
      showToast('Please select at least one difference to synchronize', 'warning');
      return;
    }
    const text = syncConfirmText(target, targetDb, items);
    showConfirm({
      title: text.title,
      message: text.message,
      confirmLabel: 'Run Synchronization',
      isDestructive: text.destructive,
      onConfirm: async () => {
        setSyncing(true);
        showLoader('Synchronizing Schema...', `Applying ${items.length} statements to ${targetDb}...`);
        try {
          const res = await backendApi.executeSchemaSync(
            target,
            targetDb,
            items.map((d) => d.sql),
          );
          if (res?.success) {
            showToast(
              `Synchronization complete! ${res.executedCount ?? items.length} statements applied successfully.`,
              'success',
            );
            onSyncCompleted?.();
            void compareRef.current();
          } else {
            showError(res?.error || 'Synchronization failed', 'Synchronization Error');
          }
        } catch (e) {
          showError(e instanceof Error ? e.message : String(e), 'Synchronization Error');
        } finally {
          hideLoader();
          setSyncing(false);
        }
      },
    });
  };

  const panel = dark ? 'bg-zinc-900 text-zinc-100 border-zinc-700' : 'bg-white text-zinc-900 border-zinc-300';
  const field = dark ? 'bg-zinc-800 border-zinc-600' : 'bg-white border-zinc-300';
  const visible = shown ? filterDifferences(shown.differences ?? [], search) : [];
  const stats = (shown?.stats ?? {}) as Record<string, number>;
  const chips: [string, string][] = [];
  if (shown) {
    if (stats.newTables > 0) chips.push([`+${stats.newTables} New Tables`, '#22c55e']);
    if (stats.addedColumns > 0) chips.push([`+${stats.addedColumns} New Columns`, '#3b82f6']);
    if (stats.modifiedColumns > 0) chips.push([`~${stats.modifiedColumns} Modified Columns`, '#eab308']);
    if (stats.droppedTables > 0) chips.push([`-${stats.droppedTables} Extra Tables`, '#ef4444']);
  }

  const side = (
    label: string,
    id: string,
    setId: (v: string) => void,
    db: string,
    setDb: (v: string) => void,
    list: { list: string[]; loading: boolean },
    testId: string,
    badge?: boolean,
  ) => (
    <div className="flex min-w-0 flex-1 flex-col gap-1" data-testid={testId}>
      <div className="flex items-center gap-2 text-xs font-semibold">
        {label}
        {badge && (
          <span className="flex items-center gap-1 rounded bg-red-600 px-1 text-[10px] text-white">
            <ShieldAlert size={10} /> PROD
          </span>
        )}
      </div>
      <select
        aria-label={`${label} connection`}
        className={`rounded border px-2 py-1 text-sm ${field}`}
        value={id}
        onChange={(e) => setId(e.target.value)}
      >
        {connections.map((c) => (
          <option
            key={idOf(c)}
            value={idOf(c)}
          >{`${c.name || `${c.host ?? ''}:${c.port ?? ''}`} (${c.environment || 'local'})`}</option>
        ))}
      </select>
      <select
        aria-label={`${label} database`}
        className={`rounded border px-2 py-1 text-sm ${field}`}
        value={db}
        disabled={list.loading || list.list.length === 0}
        onChange={(e) => setDb(e.target.value)}
      >
        {!list.list.includes(db) && <option value={db}>{db}</option>}
        {list.list.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
    </div>
  );

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      role="dialog"
      aria-label="Schema Diff"
    >
      <div className={`flex h-[88vh] w-[92vw] max-w-[1400px] flex-col rounded-lg border shadow-xl ${panel}`}>
        <div className="flex items-center justify-between border-b border-inherit px-4 py-3">
          <div>
            <div className="flex items-center gap-2 font-semibold">
              <GitCompare size={18} /> Database Schema Synchronization &amp; Diff
            </div>
            <div className="text-xs opacity-70">
              Compare schemas between environments and safely generate migration DDL scripts
            </div>
          </div>
          <button type="button" aria-label="Close" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="flex items-end gap-3 border-b border-inherit px-4 py-3">
          {side(
            'Source (Reference Schema)',
            sourceId,
            (v) => setSourceId(v),
            sourceDb,
            setSourceDb,
            sourceList,
            'schema-diff-source',
          )}
          <ArrowRight className="mb-2 shrink-0 opacity-60" size={18} />
          {side(
            'Target (To Update)',
            targetId,
            (v) => setTargetId(v),
            targetDb,
            setTargetDb,
            targetList,
            'schema-diff-target',
            production,
          )}
          <button
            type="button"
            className="flex items-center gap-2 rounded bg-blue-600 px-3 py-1.5 text-sm text-white disabled:opacity-50"
            disabled={comparing}
            onClick={() => void compare()}
          >
            <RefreshCw size={14} className={comparing ? 'animate-spin' : ''} />{' '}
            {comparing ? 'Comparing...' : 'Compare Schemas'}
          </button>
        </div>
        {!shown ? (
          <div className="flex flex-1 flex-col items-center justify-center gap-2 opacity-70">
            <GitCompare size={40} />
            <div className="font-semibold">Ready to compare database structures</div>
            <div className="text-sm">
              Choose a Source database (reference) and a Target database (to synchronize), then press Compare Schemas.
            </div>
          </div>
        ) : (
          <>
            <div
              className="flex items-center gap-2 border-b border-inherit px-4 py-2 text-sm"
              data-testid="schema-diff-summary"
            >
              <span className="font-semibold">{stats.totalDiffs ?? shown.differences.length} Differences:</span>
              {chips.map(([t, c]) => (
                <span key={t} className="rounded px-2 py-0.5 text-xs" style={{ color: c, background: `${c}22` }}>
                  {t}
                </span>
              ))}
              <div className="ml-auto flex overflow-hidden rounded border border-inherit text-xs">
                <button
                  type="button"
                  className={`px-2 py-1 ${view === 'diff' ? 'bg-blue-600 text-white' : ''}`}
                  onClick={() => setView('diff')}
                >
                  Differences Tree ({visible.length})
                </button>
                <button
                  type="button"
                  className={`px-2 py-1 ${view === 'sql' ? 'bg-blue-600 text-white' : ''}`}
                  onClick={() => setView('sql')}
                >
                  Generated SQL Preview
                </button>
              </div>
            </div>
            <div className="flex min-h-0 flex-1">
              <div
                className="flex min-w-0 flex-col border-r border-inherit"
                style={{ flex: view === 'diff' ? 1 : 0.45 }}
              >
                <div className="flex items-center gap-2 p-2">
                  <div className={`flex flex-1 items-center gap-1 rounded border px-2 ${field}`}>
                    <Search size={14} className="opacity-60" />
                    <input
                      className="flex-1 bg-transparent py-1 text-sm outline-none"
                      placeholder="Search table or column..."
                      value={search}
                      onChange={(e) => setSearch(e.target.value)}
                    />
                  </div>
                  <button
                    type="button"
                    className="rounded border border-inherit px-2 py-1 text-xs"
                    title="Select all non-destructive additions/alterations"
                    onClick={() => shown && setSelection(safeSelection(shown))}
                  >
                    Safe Only
                  </button>
                  <button
                    type="button"
                    className="rounded border border-inherit px-2 py-1 text-xs"
                    onClick={() => shown && setSelection(allSelection(shown))}
                  >
                    All
                  </button>
                  <button
                    type="button"
                    className="rounded border border-inherit px-2 py-1 text-xs"
                    onClick={() => setSelection({})}
                  >
                    Clear
                  </button>
                </div>
                <div className="min-h-0 flex-1 overflow-auto px-2 pb-2" data-testid="schema-diff-list">
                  {visible.length === 0 && (
                    <div className="p-4 text-sm opacity-70">No differences match your search.</div>
                  )}
                  {visible.map((d) => (
                    <DiffItem
                      key={d.id}
                      d={d}
                      selected={selection[d.id] === true}
                      onToggle={() => setSelection((s) => ({ ...s, [d.id]: !s[d.id] }))}
                    />
                  ))}
                </div>
              </div>
              <div className="flex min-w-0 flex-col" style={{ flex: view === 'diff' ? 0.55 : 1 }}>
                <div className="flex items-center justify-between border-b border-inherit px-3 py-2 text-sm">
                  <span>Synchronize DDL Script ({count} changes selected)</span>
                  <button
                    type="button"
                    className="flex items-center gap-1 rounded border border-inherit px-2 py-1 text-xs"
                    onClick={() =>
                      void copyText(script).then(() => showToast('SQL script copied to clipboard', 'success'))
                    }
                  >
                    <Copy size={12} /> Copy SQL
                  </button>
                </div>
                <pre
                  className="min-h-0 flex-1 overflow-auto whitespace-pre-wrap break-all p-3 font-mono text-xs"
                  data-testid="schema-diff-script"
                >
                  {script}
                </pre>
              </div>
            </div>
          </>
        )}
        <div className="flex items-center justify-between border-t border-inherit px-4 py-3 text-sm">
          <span>{count > 0 ? `${count} statement(s) ready to synchronize to ${targetDb}` : ''}</span>
          <div className="flex gap-2">
            <button type="button" className="rounded border border-inherit px-3 py-1.5" onClick={onClose}>
              Close
            </button>
            {shown && count > 0 && (
              <button
                type="button"
                disabled={syncing}
                onClick={synchronize}
                className={`flex items-center gap-1 rounded px-3 py-1.5 text-white disabled:opacity-50 ${production ? 'bg-red-600' : 'bg-green-600'}`}
              >
                <Check size={14} /> {syncing ? 'Synchronizing...' : `Synchronize Now (${count})`}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

function DiffItem({ d, selected, onToggle }: { d: SchemaDifference; selected: boolean; onToggle: () => void }) {
  const type = String(d.type ?? '');
  const kind = KINDS[type] ?? { label: type, color: '#a855f7', Icon: GitCompare };
  const column = d.column ? String(d.column) : '';
  return (
    <div
      role="checkbox"
      aria-checked={selected}
      tabIndex={0}
      onClick={onToggle}
      onKeyDown={(e) => (e.key === ' ' || e.key === 'Enter') && (e.preventDefault(), onToggle())}
      className={`mb-1 cursor-pointer rounded border p-2 ${selected ? 'border-blue-500 bg-blue-500/10' : 'border-transparent'}`}
      data-testid="schema-diff-item"
    >
      <div className="flex items-center gap-2 text-sm">
        <input type="checkbox" readOnly checked={selected} tabIndex={-1} className="pointer-events-none" />
        <span
          className="flex items-center gap-1 rounded px-1.5 text-[10px] font-bold"
          style={{ color: kind.color, background: `${kind.color}${kind.strong ? '44' : '22'}` }}
        >
          <kind.Icon size={10} /> {kind.label}
        </span>
        <span className="font-mono">{String(d.table ?? '')}</span>
        {column && <span className="font-mono text-blue-500">.{column}</span>}
        {d.destructive && <span className="rounded bg-red-600 px-1 text-[10px] text-white">DESTRUCTIVE</span>}
      </div>
      <div className="truncate pl-6 font-mono text-xs opacity-70">{d.sql.trim()}</div>
    </div>
  );
}
