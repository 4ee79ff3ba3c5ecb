// The data diff's drawing: a side's connection, database and table pickers, and the card of one row's
// difference.
import type { ConnectionProfile } from './deps';
import type { RowDifference } from './dataDiff';
import { idOf, type SideLists, type SideState } from './useDataDiff';

export const KIND_COLOR: Record<string, string> = {
  modified: '#d97706',
  removed: '#cf222e',
  added: '#16a34a',
  identical: '#6b7280',
};

const cell = (v: unknown) =>
  v === null || v === undefined ? 'NULL' : typeof v === 'object' ? JSON.stringify(v) : String(v);

interface PickerProps {
  label: string;
  s: SideState;
  set: (fn: (s: SideState) => SideState) => void;
  lists: SideLists;
  testId: string;
  connections: ConnectionProfile[];
  /** The selects' colours for the theme. */
  field: string;
}

export function SidePicker({ label, s, set, lists, testId, connections, field }: PickerProps) {
  return (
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
}

export function DiffCard({ r }: { r: RowDifference }) {
  return (
    <div
      data-testid="data-diff-card"
      className="mb-2 rounded border p-2 text-sm"
      style={{ borderColor: KIND_COLOR[r.type], background: `${KIND_COLOR[r.type]}11` }}
    >
      <div className="mb-1 flex items-center gap-2">
        <span className="rounded px-1.5 text-[10px] font-bold text-white" style={{ background: KIND_COLOR[r.type] }}>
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
  );
}
