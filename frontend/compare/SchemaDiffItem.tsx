// One difference of the schema comparison, as a selectable row: its kind, the table and column it
// concerns, whether it destroys data, and its statement.
import { GitCompare, Pencil, Plus, Square, SquareCheck, Trash2 } from 'lucide-react';
import type { SchemaDifference } from './deps';

const KINDS: Record<string, { label: string; color: string; Icon: typeof Plus; strong?: boolean }> = {
  CREATE_TABLE: { label: 'CREATE TABLE', color: '#22c55e', Icon: Plus },
  ADD_COLUMN: { label: 'ADD COLUMN', color: '#3b82f6', Icon: Plus },
  MODIFY_COLUMN: { label: 'MODIFY COLUMN', color: '#eab308', Icon: Pencil },
  DROP_COLUMN: { label: 'DROP COLUMN', color: '#ef4444', Icon: Trash2 },
  DROP_TABLE: { label: 'DROP TABLE', color: '#ef4444', Icon: Trash2, strong: true },
};

export function DiffItem({ d, selected, onToggle }: { d: SchemaDifference; selected: boolean; onToggle: () => void }) {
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
        {/* The row itself is the checkbox; this box only draws its state. */}
        {selected ? (
          <SquareCheck size={14} aria-hidden="true" className="shrink-0 text-[var(--blue)]" />
        ) : (
          <Square size={14} aria-hidden="true" className="shrink-0" />
        )}
        <span
          className="flex items-center gap-1 rounded px-1.5 text-[10px] font-bold"
          style={{ color: kind.color, background: `${kind.color}${kind.strong ? '44' : '22'}` }}
        >
          <kind.Icon size={10} /> {kind.label}
        </span>
        <span className="font-mono">{String(d.table ?? '')}</span>
        {column && <span className="font-mono text-[var(--blue)]">.{column}</span>}
        {d.destructive && <span className="rounded bg-red-600 px-1 text-[10px] text-white">DESTRUCTIVE</span>}
      </div>
      <div className="truncate pl-6 font-mono text-xs opacity-70">{d.sql.trim()}</div>
    </div>
  );
}
