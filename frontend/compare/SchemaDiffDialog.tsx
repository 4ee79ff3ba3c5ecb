// Compares the structure of two databases and applies the selected differences to the target: the
// dialog, its two sides and the result; the sides, the comparison and the synchronisation live in the
// hooks of useSchemaDiff.
import { useState } from 'react';
import { ArrowRight, Check, Copy, GitCompare, RefreshCw, Search, ShieldAlert, X } from 'lucide-react';
import { DialogFrame, showToast, type ConnectionProfile } from './deps';
import { allSelection, filterDifferences, safeSelection } from './schemaDiff';
import { idOf, useSchemaComparison, useSchemaDiffSides, useSchemaSync, type SchemaSide } from './useSchemaDiff';
import { DiffItem } from './SchemaDiffItem';

export interface SchemaDiffDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  theme?: string;
  onSyncCompleted?: () => void;
}

async function copyText(text: string) {
  await navigator.clipboard.writeText(text);
}

export default function SchemaDiffDialog(props: SchemaDiffDialogProps) {
  if (!props.isOpen) return null;
  return <SchemaDiffBody {...props} />;
}

function SchemaDiffBody({
  onClose,
  connections,
  activeConnection,
  activeDatabase,
  theme = 'dark',
  onSyncCompleted,
}: SchemaDiffDialogProps) {
  const { source, target } = useSchemaDiffSides({ connections, activeConnection, activeDatabase });
  const diff = useSchemaComparison(source, target);
  const sync = useSchemaSync(source, target, diff, onSyncCompleted);
  const [search, setSearch] = useState('');
  const [view, setView] = useState<'diff' | 'sql'>('diff');
  const dark = theme === 'dark';
  const panel = dark ? 'bg-zinc-900 text-zinc-100 border-zinc-700' : 'bg-white text-zinc-900 border-zinc-300';
  const field = dark ? 'bg-zinc-800 border-zinc-600' : 'bg-white border-zinc-300';
  const visible = diff.shown ? filterDifferences(diff.shown.differences ?? [], search) : [];
  const stats = (diff.shown?.stats ?? {}) as Record<string, number>;
  const chips: [string, string][] = [];
  if (diff.shown) {
    if (stats.newTables > 0) chips.push([`+${stats.newTables} New Tables`, '#22c55e']);
    if (stats.addedColumns > 0) chips.push([`+${stats.addedColumns} New Columns`, '#3b82f6']);
    if (stats.modifiedColumns > 0) chips.push([`~${stats.modifiedColumns} Modified Columns`, '#eab308']);
    if (stats.droppedTables > 0) chips.push([`-${stats.droppedTables} Extra Tables`, '#ef4444']);
  }

  const side = (label: string, { id, setId, db, setDb, list }: SchemaSide, testId: string, badge?: boolean) => (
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
    <DialogFrame
      bare
      title="Schema Diff"
      onClose={onClose}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      className={`flex h-[88vh] w-[92vw] max-w-[1400px] flex-col rounded-lg border shadow-xl ${panel}`}
    >
      <div className="flex items-center justify-between border-b border-inherit px-4 py-3">
        <div>
          <div className="flex items-center gap-2 font-semibold">
            <GitCompare size={18} /> Database Schema Synchronization &amp; Diff
          </div>
          <div className="text-xs opacity-70">
            Compare schemas between environments and safely generate migration DDL scripts
          </div>
        </div>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div className="flex items-end gap-3 border-b border-inherit px-4 py-3">
        {side('Source (Reference Schema)', source, 'schema-diff-source')}
        <ArrowRight className="mb-2 shrink-0 opacity-60" size={18} />
        {side('Target (To Update)', target, 'schema-diff-target', sync.production)}
        <button
          type="button"
          className="flex items-center gap-2 rounded bg-blue-600 px-3 py-1.5 text-sm text-white disabled:opacity-50"
          disabled={diff.comparing}
          onClick={() => void diff.compare()}
        >
          <RefreshCw size={14} className={diff.comparing ? 'animate-spin' : ''} />{' '}
          {diff.comparing ? 'Comparing...' : 'Compare Schemas'}
        </button>
      </div>
      {!diff.shown ? (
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
            <span className="font-semibold">{stats.totalDiffs ?? diff.shown.differences.length} Differences:</span>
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
            <div className="flex min-w-0 flex-col border-r border-inherit" style={{ flex: view === 'diff' ? 1 : 0.45 }}>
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
                  onClick={() => diff.shown && diff.setSelection(safeSelection(diff.shown))}
                >
                  Safe Only
                </button>
                <button
                  type="button"
                  className="rounded border border-inherit px-2 py-1 text-xs"
                  onClick={() => diff.shown && diff.setSelection(allSelection(diff.shown))}
                >
                  All
                </button>
                <button
                  type="button"
                  className="rounded border border-inherit px-2 py-1 text-xs"
                  onClick={() => diff.setSelection({})}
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
                    selected={diff.selection[d.id] === true}
                    onToggle={() => diff.setSelection((s) => ({ ...s, [d.id]: !s[d.id] }))}
                  />
                ))}
              </div>
            </div>
            <div className="flex min-w-0 flex-col" style={{ flex: view === 'diff' ? 0.55 : 1 }}>
              <div className="flex items-center justify-between border-b border-inherit px-3 py-2 text-sm">
                <span>Synchronize DDL Script ({sync.count} changes selected)</span>
                <button
                  type="button"
                  className="flex items-center gap-1 rounded border border-inherit px-2 py-1 text-xs"
                  onClick={() =>
                    void copyText(sync.script).then(() => showToast('SQL script copied to clipboard', 'success'))
                  }
                >
                  <Copy size={12} /> Copy SQL
                </button>
              </div>
              <pre
                className="min-h-0 flex-1 overflow-auto whitespace-pre-wrap break-all p-3 font-mono text-xs"
                data-testid="schema-diff-script"
              >
                {sync.script}
              </pre>
            </div>
          </div>
        </>
      )}
      <div className="flex items-center justify-between border-t border-inherit px-4 py-3 text-sm">
        <span>{sync.count > 0 ? `${sync.count} statement(s) ready to synchronize to ${target.db}` : ''}</span>
        <div className="flex gap-2">
          <button type="button" className="rounded border border-inherit px-3 py-1.5" onClick={onClose}>
            Close
          </button>
          {diff.shown && sync.count > 0 && (
            <button
              type="button"
              disabled={sync.syncing}
              onClick={sync.synchronize}
              className={`flex items-center gap-1 rounded px-3 py-1.5 text-white disabled:opacity-50 ${sync.production ? 'bg-red-600' : 'bg-[var(--green)]'}`}
            >
              <Check size={14} /> {sync.syncing ? 'Synchronizing...' : `Synchronize Now (${sync.count})`}
            </button>
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
