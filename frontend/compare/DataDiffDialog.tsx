// Compares the rows of two tables by their key column and writes the statements that bring the
// target's rows in line with the source. It never runs them: the user copies them or opens them in a
// query tab on the target connection and database.
import { useEffect, useState } from 'react';
import { ArrowRight, Copy, GitCompare, Loader2, SquareTerminal, X } from 'lucide-react';
import { backendApi, showToast, type ConnectionProfile } from './deps';
import {
  countResults,
  diffRows,
  filterResults,
  keyColumnOf,
  selectSql,
  type DiffFilter,
  type Row,
  type RowDifference,
} from './dataDiff';

export interface DataDiffDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  activeTable?: string;
  onOpenSyncSql?: (sql: string, target: { connection: ConnectionProfile; database: string }) => void;
  theme?: string;
}

const idOf = (c: ConnectionProfile | null | undefined) => (c ? (c.id ?? c.name ?? '') : '');
const KIND_COLOR: Record<string, string> = {
  modified: '#d97706',
  removed: '#cf222e',
  added: '#16a34a',
  identical: '#6b7280',
};

interface SideState {
  connId: string;
  database: string;
  table: string;
}

function useSide(
  profile: ConnectionProfile | undefined,
  side: SideState,
  set: (fn: (s: SideState) => SideState) => void,
  isOpen: boolean,
  activeDatabase: string | undefined,
  activeTable: string | undefined,
  label: 'source' | 'target',
) {
  const [databases, setDatabases] = useState<string[]>([]);
  const [tables, setTables] = useState<string[]>([]);
  const key = idOf(profile);
  useEffect(() => {
    if (!isOpen || !profile) return;
    let live = true;
    backendApi
      .getDatabases(profile)
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.databases) || res.databases.length === 0) return;
        const names = res.databases.map(String);
        setDatabases(names);
        set((s) => ({
          ...s,
          database: names.includes(s.database)
            ? s.database
            : activeDatabase && names.includes(activeDatabase)
              ? activeDatabase
              : names[0],
        }));
      })
      .catch((e: unknown) => console.error(`Failed to load ${label} databases:`, e));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, key, activeDatabase]);
  useEffect(() => {
    if (!isOpen || !profile) return;
    if (!side.database) {
      setTables([]);
      return;
    }
    let live = true;
    backendApi
      .getSchemaObjects(profile, side.database)
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.tables)) return;
        const names = res.tables.map((t) => String(t.name));
        setTables(names);
        set((s) => ({
          ...s,
          table: names.includes(s.table)
            ? s.table
            : label === 'source' && activeTable && names.includes(activeTable)
              ? activeTable
              : (names[0] ?? ''),
        }));
      })
      .catch((e: unknown) => console.error(`Failed to load ${label} tables:`, e));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, key, side.database, label === 'source' ? activeTable : '']);
  return { databases, tables };
}

export default function DataDiffDialog(props: DataDiffDialogProps) {
  const {
    isOpen,
    onClose,
    connections,
    activeConnection,
    activeDatabase,
    activeTable,
    onOpenSyncSql,
    theme = 'dark',
  } = props;
  const [source, setSource] = useState<SideState>({
    connId: idOf(activeConnection),
    database: activeDatabase ?? '',
    table: activeTable ?? '',
  });
  const [target, setTarget] = useState<SideState>({
    connId: idOf(activeConnection),
    database: activeDatabase ?? '',
    table: '',
  });
  const [comparing, setComparing] = useState(false);
  const [results, setResults] = useState<RowDifference[] | null>(null);
  const [filter, setFilter] = useState<DiffFilter>('all');
  const [syncSql, setSyncSql] = useState<string | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    const first = idOf(activeConnection) || idOf(connections[0]);
    setSource((s) => ({
      ...s,
      connId: s.connId || first,
      database: s.database || activeDatabase || '',
      table: s.table || activeTable || '',
    }));
    setTarget((t) => ({ ...t, connId: t.connId || first, database: t.database || activeDatabase || '' }));
  }, [isOpen, activeConnection, activeDatabase, activeTable, connections]);

  const profileOf = (id: string) => connections.find((c) => idOf(c) === id) ?? activeConnection ?? connections[0];
  const sourceProfile = profileOf(source.connId);
  const targetProfile = profileOf(target.connId);
  const sourceLists = useSide(
    sourceProfile ?? undefined,
    source,
    setSource,
    isOpen,
    activeDatabase,
    activeTable,
    'source',
  );
  const targetLists = useSide(
    targetProfile ?? undefined,
    target,
    setTarget,
    isOpen,
    activeDatabase,
    undefined,
    'target',
  );

  if (!isOpen) return null;
  const dark = theme === 'dark';

  const compare = async () => {
    if (!sourceProfile || !targetProfile || !source.database || !target.database || !source.table || !target.table) {
      showToast('Please select source and target connections, databases, and tables.', 'warning');
      return;
    }
    setComparing(true);
    setResults(null);
    setSyncSql(null);
    try {
      const [ss, ts] = await Promise.all([
        backendApi.getTableStructure(sourceProfile, source.database, source.table),
        backendApi.getTableStructure(targetProfile, target.database, target.table),
      ]);
      // A failed read stops the comparison: an unread table is never taken for an empty one.
      if (!ss?.success) throw new Error(`Source structure: ${ss?.error || 'read failed'}`);
      if (!ts?.success) throw new Error(`Target structure: ${ts?.error || 'read failed'}`);
      const key = keyColumnOf(ss.columns, ts.columns);
      const [sr, tr] = await Promise.all([
        backendApi.executeQuery(sourceProfile, source.database, selectSql(source.table)),
        backendApi.executeQuery(targetProfile, target.database, selectSql(target.table)),
      ]);
      if (!sr?.success) throw new Error(`Source rows: ${sr?.error || 'read failed'}`);
      if (!tr?.success) throw new Error(`Target rows: ${tr?.error || 'read failed'}`);
      const out = diffRows((sr.rows ?? []) as Row[], (tr.rows ?? []) as Row[], key, {
        engine: String(targetProfile.type ?? 'mysql').toLowerCase(),
        database: target.database,
        table: target.table,
      });
      setResults(out.results);
      setSyncSql(out.sql);
      showToast(`Comparison complete: ${out.results.length} rows analyzed`, 'success');
    } catch (e) {
      showToast(`Diff comparison failed: ${e instanceof Error ? e.message : String(e)}`, 'error');
    } finally {
      setComparing(false);
    }
  };

  const counts = countResults(results ?? []);
  const shown = results ? filterResults(results, filter) : [];
  const panel = dark ? 'bg-zinc-900 text-zinc-100 border-zinc-700' : 'bg-white text-zinc-900 border-zinc-300';
  const field = dark ? 'bg-zinc-800 border-zinc-600' : 'bg-white border-zinc-300';

  const picker = (
    label: string,
    s: SideState,
    set: (fn: (s: SideState) => SideState) => void,
    lists: { databases: string[]; tables: string[] },
    testId: string,
  ) => (
    <div className="flex min-w-0 flex-1 flex-col gap-1" data-testid={testId}>
      <div className="text-xs font-semibold">{label}</div>
      {connections.length >= 2 && (
        <select
          aria-label={`${label} connection`}
          className={`rounded border px-2 py-1 text-sm ${field}`}
          value={s.connId}
          onChange={(e) => set(() => ({ connId: e.target.value, database: '', table: '' }))}
        >
          {connections.map((c) => (
            <option key={idOf(c)} value={idOf(c)}>
              {c.name || `${c.host ?? ''}:${c.port ?? ''}`}
            </option>
          ))}
        </select>
      )}
      <select
        aria-label={`${label} database`}
        className={`rounded border px-2 py-1 text-sm ${field}`}
        value={s.database}
        onChange={(e) => set((old) => ({ ...old, database: e.target.value, table: '' }))}
      >
        <option value="">{lists.databases.length === 0 ? 'Loading Databases...' : 'Select Database'}</option>
        {lists.databases.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
      <select
        aria-label={`${label} table`}
        className={`rounded border px-2 py-1 text-sm ${field}`}
        value={s.table}
        onChange={(e) => set((old) => ({ ...old, table: e.target.value }))}
      >
        <option value="">{lists.tables.length === 0 && s.database ? 'No Tables / Loading...' : 'Select Table'}</option>
        {lists.tables.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
    </div>
  );

  const cell = (v: unknown) =>
    v === null || v === undefined ? 'NULL' : typeof v === 'object' ? JSON.stringify(v) : String(v);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div
        role="dialog"
        aria-label="Table Data Diff"
        className={`flex h-[85vh] w-[90vw] max-w-[1200px] flex-col rounded-lg border shadow-xl ${panel}`}
      >
        <div className="flex items-center justify-between border-b border-inherit px-4 py-3">
          <div className="flex items-center gap-2 font-semibold">
            <GitCompare size={18} color="#8b5cf6" /> Visual Row-by-Row Table Data Diff
          </div>
          <button type="button" aria-label="Close" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="flex items-end gap-3 border-b border-inherit px-4 py-3">
          {picker('Source (Reference)', source, setSource, sourceLists, 'data-diff-source')}
          <ArrowRight className="mb-2 shrink-0 opacity-60" size={18} />
          {picker('Target (To Sync)', target, setTarget, targetLists, 'data-diff-target')}
          <button
            type="button"
            className="flex items-center gap-2 rounded px-3 py-1.5 text-sm text-white disabled:opacity-50"
            style={{ background: '#8b5cf6' }}
            disabled={comparing || !source.table || !target.table}
            onClick={() => void compare()}
          >
            {comparing && <Loader2 size={14} className="animate-spin" />} Compare
          </button>
        </div>
        {results && (
          <div className="flex items-center gap-2 border-b border-inherit px-4 py-2 text-sm">
            {(['all', 'modified', 'removed', 'added'] as DiffFilter[]).map((f) => (
              <button
                type="button"
                key={f}
                onClick={() => setFilter(f)}
                className={`flex items-center gap-1 rounded px-2 py-1 capitalize ${filter === f ? 'bg-zinc-500/30' : ''}`}
              >
                {f}
                <span
                  className="rounded px-1 text-xs text-white"
                  style={{ background: f === 'all' ? '#6b7280' : KIND_COLOR[f] }}
                >
                  {counts[f]}
                </span>
              </button>
            ))}
            {syncSql && (
              <div className="ml-auto flex gap-2">
                <button
                  type="button"
                  className="flex items-center gap-1 rounded border border-inherit px-2 py-1 text-xs"
                  onClick={() =>
                    void navigator.clipboard
                      .writeText(syncSql)
                      .then(() => showToast('Sync SQL statements copied to clipboard', 'success'))
                  }
                >
                  <Copy size={12} /> Copy Sync SQL
                </button>
                <button
                  type="button"
                  className="flex items-center gap-1 rounded bg-blue-600 px-2 py-1 text-xs text-white"
                  onClick={() =>
                    targetProfile && onOpenSyncSql?.(syncSql, { connection: targetProfile, database: target.database })
                  }
                >
                  <SquareTerminal size={12} /> Open in Query Tab
                </button>
              </div>
            )}
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-auto p-4" data-testid="data-diff-results">
          {comparing ? (
            <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
              <Loader2 className="animate-spin" /> Analyzing rows between {source.table} and {target.table}...
            </div>
          ) : !results ? (
            <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
              <div className="font-semibold">Select Tables to Compare</div>
              <div className="text-sm">Compare differences row by row and generate SQL sync queries automatically.</div>
            </div>
          ) : shown.length === 0 ? (
            <div className="opacity-70">No rows matching the &quot;{filter}&quot; filter.</div>
          ) : (
            shown.map((r) => (
              <div
                key={`${r.type}:${r.pkVal}`}
                data-testid="data-diff-card"
                className="mb-2 rounded border p-2 text-sm"
                style={{ borderColor: KIND_COLOR[r.type], background: `${KIND_COLOR[r.type]}11` }}
              >
                <div className="mb-1 flex items-center gap-2">
                  <span
                    className="rounded px-1.5 text-[10px] font-bold text-white"
                    style={{ background: KIND_COLOR[r.type] }}
                  >
                    {r.type.toUpperCase()}
                  </span>
                  <span className="font-mono text-xs">Key: {r.pkVal}</span>
                </div>
                {r.type === 'modified' &&
                  r.changedFields?.map((c) => (
                    <div key={c.field} className="flex gap-2 font-mono text-xs">
                      <span style={{ color: '#d97706' }}>{c.field}</span>
                      <span style={{ color: '#cf222e' }}>{cell(c.targetVal)}</span>→
                      <span className="font-bold" style={{ color: '#16a34a' }}>
                        {cell(c.sourceVal)}
                      </span>
                    </div>
                  ))}
                {(r.type === 'added' || r.type === 'removed') && (
                  <div className="truncate font-mono text-xs opacity-80">
                    {JSON.stringify(r.type === 'added' ? r.targetRow : r.sourceRow)}
                  </div>
                )}
              </div>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
