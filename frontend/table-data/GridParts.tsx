// The fixed parts of the table-data grid: the header with its sort marks and key badges, and the panels
// shown instead of the rows while a page loads or after it failed.
import { AlertTriangle, ArrowDown, ArrowUp, ArrowUpDown, Loader2 } from 'lucide-react';
import { isPrimaryKeyColumn, type EditColumn } from './editSql';
import type { OrderRow } from './queryBuilders';

/** The headings: the grid's first row, reached by the arrows (`focusedCol` is the active heading). */
export function GridHeader({
  gridId,
  displayColumns,
  columnOf,
  activeOrders,
  onToggleSort,
  focusedCol,
}: {
  gridId: string;
  displayColumns: string[];
  columnOf: (name: string) => EditColumn | undefined;
  activeOrders: OrderRow[];
  onToggleSort: (col: string) => void;
  focusedCol: number | null;
}) {
  const sortOf = (col: string) => activeOrders.find((o) => o.col === col)?.dir;
  return (
    <thead className="sticky top-0 z-10" style={{ background: 'var(--bg-toolbar)' }}>
      <tr aria-rowindex={1}>
        <th
          className="w-[45px] min-w-[45px] border-b border-r px-2 py-1.5 text-right font-medium"
          style={{ borderColor: 'var(--border)' }}
        >
          #
        </th>
        {displayColumns.map((name, colIdx) => {
          const column = columnOf(name);
          // Only a real primary-key column: the column edits fall back on for a table without a key is
          // no key of the table's.
          const isKey = isPrimaryKeyColumn(column);
          const dir = sortOf(name);
          return (
            <th
              key={name}
              id={`${gridId}-h-${colIdx}`}
              data-cell={`-1:${colIdx}`}
              aria-sort={dir === 'ASC' ? 'ascending' : dir === 'DESC' ? 'descending' : 'none'}
              onClick={() => onToggleSort(name)}
              title={dir ? `Sorted ${dir}. Click to toggle.` : `Click to sort by ${name}`}
              className="cursor-pointer select-none whitespace-nowrap border-b border-r px-2 py-1.5 text-left font-semibold"
              style={{
                borderColor: 'var(--border)',
                outline: focusedCol === colIdx ? '2px solid var(--blue)' : undefined,
                outlineOffset: -2,
              }}
            >
              <span className="inline-flex items-center gap-1">
                <span style={{ color: isKey ? 'var(--blue)' : undefined }}>{name}</span>
                {column?.type && (
                  <span className="font-normal" style={{ color: 'var(--text-muted)' }}>
                    ({column.type.toLowerCase()})
                  </span>
                )}
                {isKey && (
                  <span
                    className="rounded px-1 text-[9px] font-bold"
                    style={{ background: 'var(--blue-bg)', color: 'var(--blue)' }}
                  >
                    PK
                  </span>
                )}
                {dir === 'ASC' ? (
                  <ArrowUp size={11} />
                ) : dir === 'DESC' ? (
                  <ArrowDown size={11} />
                ) : (
                  <ArrowUpDown size={11} className="opacity-30" />
                )}
              </span>
            </th>
          );
        })}
      </tr>
    </thead>
  );
}

export function GridLoading() {
  return (
    <div className="flex h-full items-center justify-center gap-2 text-sm" style={{ color: 'var(--text-muted)' }}>
      <Loader2 size={16} className="animate-spin" /> Loading records...
    </div>
  );
}

export function GridError({ error, onReload }: { error: string; onReload: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-sm">
      <div className="flex items-center gap-2 font-semibold" style={{ color: 'var(--red)' }}>
        <AlertTriangle size={16} /> Error Loading Data
      </div>
      <pre
        className="max-w-[80%] whitespace-pre-wrap break-words rounded border p-3 font-mono text-xs"
        style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
      >
        {error}
      </pre>
      <button
        type="button"
        onClick={onReload}
        className="rounded-md px-3 py-1.5 text-white"
        style={{ background: 'var(--blue)' }}
      >
        Try Again
      </button>
    </div>
  );
}

/** The body of a table with no rows. */
export function EmptyRow({ span }: { span: number }) {
  return (
    <tr>
      <td colSpan={span} className="px-4 py-10 text-center" style={{ color: 'var(--text-muted)' }}>
        <div className="font-semibold">Table is empty (0 records)</div>
        <div className="mt-1">
          Click <b>+ Insert</b> or <b>Add Row</b> in the toolbar above to add new data
        </div>
      </td>
    </tr>
  );
}
