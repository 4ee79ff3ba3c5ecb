// Compares the rows of two tables by their key column and writes the statements that bring the
// target's rows in line with the source. It never runs them: the user copies them or opens them in a
// query tab on the target connection and database.
import { useState } from 'react';
import { ArrowRight, Copy, GitCompare, Loader2, SquareTerminal, X } from 'lucide-react';
import { DialogFrame, showToast, type ConnectionProfile } from './deps';
import { countResults, filterResults, type DiffFilter } from './dataDiff';
import { DiffCard, KIND_COLOR, SidePicker } from './DataDiffParts';
import { useDiffSides, useRowComparison } from './useDataDiff';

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
  const { source, target } = useDiffSides({ isOpen, connections, activeConnection, activeDatabase, activeTable });
  const { comparing, results, syncSql, compare } = useRowComparison();
  const [filter, setFilter] = useState<DiffFilter>('all');

  if (!isOpen) return null;
  const dark = theme === 'dark';

  const counts = countResults(results ?? []);
  const shown = results ? filterResults(results, filter) : [];
  const panel = dark ? 'bg-zinc-900 text-zinc-100 border-zinc-700' : 'bg-white text-zinc-900 border-zinc-300';
  const field = dark ? 'bg-zinc-800 border-zinc-600' : 'bg-white border-zinc-300';

  return (
    <DialogFrame
      bare
      title="Table Data Diff"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      className={`flex h-[85vh] w-[90vw] max-w-[1200px] flex-col rounded-lg border shadow-xl ${panel}`}
    >
      <div className="flex items-center justify-between border-b border-inherit px-4 py-3">
        <div className="flex items-center gap-2 font-semibold">
          <GitCompare size={18} color="#8b5cf6" /> Visual Row-by-Row Table Data Diff
        </div>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div className="flex items-end gap-3 border-b border-inherit px-4 py-3">
        <SidePicker
          label="Source (Reference)"
          s={source.state}
          set={source.set}
          lists={source.lists}
          testId="data-diff-source"
          connections={connections}
          field={field}
        />
        <ArrowRight className="mb-2 shrink-0 opacity-60" size={18} />
        <SidePicker
          label="Target (To Sync)"
          s={target.state}
          set={target.set}
          lists={target.lists}
          testId="data-diff-target"
          connections={connections}
          field={field}
        />
        <button
          type="button"
          className="flex items-center gap-2 rounded px-3 py-1.5 text-sm text-white disabled:opacity-50"
          style={{ background: '#7c3aed' }}
          disabled={comparing || !source.state.table || !target.state.table}
          onClick={() => void compare(source, target)}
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
                  target.profile &&
                  onOpenSyncSql?.(syncSql, { connection: target.profile, database: target.state.database })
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
            <Loader2 className="animate-spin" /> Analyzing rows between {source.state.table} and {target.state.table}...
          </div>
        ) : !results ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
            <div className="font-semibold">Select Tables to Compare</div>
            <div className="text-sm">Compare differences row by row and generate SQL sync queries automatically.</div>
          </div>
        ) : shown.length === 0 ? (
          <div className="opacity-70">No rows matching the &quot;{filter}&quot; filter.</div>
        ) : (
          shown.map((r) => <DiffCard key={`${r.type}:${r.pkVal}`} r={r} />)
        )}
      </div>
    </DialogFrame>
  );
}
