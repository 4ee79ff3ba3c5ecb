import { Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { DialogCloseButton, DialogFrame, Layer } from '../deps';
import type { CodeSnapshot, SnapshotReason } from '../codeFiles';

type Chip = 'all' | SnapshotReason;

const CHIPS: [Chip, string][] = [
  ['all', 'All'],
  ['close', 'Closed Tabs'],
  ['auto', 'Autosaves'],
  ['format', 'Formatted'],
];

const REASON_LABELS: Record<SnapshotReason, string> = { close: 'Closed Tab', auto: 'Autosave', format: 'Formatted' };

/** The snapshots a chip and a search text let through, in history order. */
export function filterSnapshots(list: CodeSnapshot[], chip: Chip, search: string): CodeSnapshot[] {
  const needle = search.trim() === '' ? '' : search.toLowerCase();
  return list.filter((s) => {
    if (chip !== 'all' && s.reason !== chip) return false;
    if (!needle) return true;
    return (
      s.name.toLowerCase().includes(needle) ||
      s.language.toLowerCase().includes(needle) ||
      s.content.toLowerCase().includes(needle)
    );
  });
}

export interface CodeHistoryModalProps {
  snapshots: CodeSnapshot[];
  onClose: () => void;
  onClear: () => void;
  onRestore: (snap: CodeSnapshot, toNewTab: boolean) => void;
}

/** The chosen snapshot: its name, time and text, and the two ways to restore it. */
function SnapshotPreview({
  selected,
  onRestore,
  onClose,
}: {
  selected: CodeSnapshot | null;
  onRestore: (snap: CodeSnapshot, toNewTab: boolean) => void;
  onClose: () => void;
}) {
  return (
    <>
      {selected ? (
        <>
          <div className="flex items-start justify-between gap-2">
            <div>
              <div className="font-semibold">{selected.name}</div>
              <div className="text-[11px] text-[var(--text-muted)]">{`Saved on ${new Date(selected.timestamp).toLocaleString()} (${selected.linesCount} lines)`}</div>
            </div>
            <div className="flex gap-1.5">
              <button
                type="button"
                className="btn-secondary"
                title="Overwrite active tab with this version"
                onClick={() => {
                  onRestore(selected, false);
                  onClose();
                }}
              >
                Replace Active
              </button>
              <button
                type="button"
                className="btn-primary"
                title="Open this snapshot as a new code tab"
                onClick={() => {
                  onRestore(selected, true);
                  onClose();
                }}
              >
                Restore to New Tab
              </button>
            </div>
          </div>
          <pre
            className="min-h-0 flex-1 overflow-auto whitespace-pre rounded border border-[var(--border-color)] p-2 font-mono text-[11px]"
            data-testid="history-preview"
          >
            {selected.content}
          </pre>
        </>
      ) : (
        <div className="m-auto text-[var(--text-muted)]">Select a snapshot from the left to preview and restore.</div>
      )}
    </>
  );
}

export function CodeHistoryModal({ snapshots, onClose, onClear, onRestore }: CodeHistoryModalProps) {
  const [chip, setChip] = useState<Chip>('all');
  const [search, setSearch] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(snapshots[0]?.id ?? null);
  const shown = useMemo(() => filterSnapshots(snapshots, chip, search), [snapshots, chip, search]);
  const selected = snapshots.find((s) => s.id === selectedId) ?? null;
  const count = (c: Chip) => (c === 'all' ? snapshots.length : snapshots.filter((s) => s.reason === c).length);

  return (
    <DialogFrame
      bare
      title="Code History & Unsaved Session Recovery"
      onClose={onClose}
      onEscape={false}
      overlayStyle={{ zIndex: Layer.modal }}
      className="mac-dialog flex flex-col"
      style={{ width: 820, maxHeight: '85vh' }}
    >
      <div className="dialog-header">
        <div className="dialog-title">Code History &amp; Unsaved Session Recovery</div>
        <DialogCloseButton onClick={onClose} size={16} />
      </div>
      <div className="dialog-body min-h-0 flex-1" style={{ gap: 8 }}>
        <div className="flex items-start justify-between gap-3">
          <p className="text-[12px] text-[var(--text-muted)]">
            Every keystroke, tab close, and format action is automatically snapshot here. If you closed a file without
            saving, recover it below:
          </p>
          <button
            type="button"
            className="btn-secondary flex items-center gap-1"
            title="Clear all revision history"
            onClick={onClear}
          >
            <Trash2 size={12} /> Clear
          </button>
        </div>
        <input
          type="text"
          className="rounded border border-[var(--border-color)] px-2 py-1 text-[12px]"
          placeholder="Search history by file name, language, or content..."
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <div className="flex gap-1.5">
          {CHIPS.map(([c, label]) => (
            <button
              key={c}
              type="button"
              aria-pressed={chip === c}
              className="rounded-full border px-2.5 py-0.5 text-[11px]"
              style={
                chip === c
                  ? { background: '#0969da', color: '#fff', borderColor: '#0969da' }
                  : { borderColor: 'var(--border-color)' }
              }
              onClick={() => setChip(c)}
            >
              {`${label} (${count(c)})`}
            </button>
          ))}
        </div>
        <div className="flex min-h-[280px] flex-1 gap-3 overflow-hidden">
          <ul
            className="shrink-0 overflow-y-auto rounded border border-[var(--border-color)]"
            style={{ width: 320 }}
            data-testid="history-list"
          >
            {shown.length === 0 ? (
              <li className="p-3 text-[var(--text-muted)]">No revisions in history yet.</li>
            ) : (
              shown.map((s) => (
                <li
                  key={s.id}
                  className="cursor-pointer border-b border-[var(--border-color)] px-3 py-2"
                  style={s.id === selectedId ? { background: 'var(--bg-selected)' } : undefined}
                  onClick={() => setSelectedId(s.id)}
                  data-testid="history-row"
                >
                  <div className="flex justify-between font-semibold">
                    <span>{s.name}</span>
                    <span className="font-normal text-[var(--text-muted)]">
                      {new Date(s.timestamp).toLocaleTimeString()}
                    </span>
                  </div>
                  <div className="flex gap-2 text-[10px] text-[var(--text-muted)]">
                    <span>{s.language.toUpperCase()}</span>
                    <span>{`${s.linesCount} lines`}</span>
                    <span style={s.reason === 'close' ? { color: '#ef4444' } : undefined}>
                      {REASON_LABELS[s.reason]}
                    </span>
                  </div>
                </li>
              ))
            )}
          </ul>
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <SnapshotPreview selected={selected} onRestore={onRestore} onClose={onClose} />
          </div>
        </div>
      </div>
      <div className="dialog-footer justify-end">
        <button type="button" className="btn-secondary" onClick={onClose}>
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
