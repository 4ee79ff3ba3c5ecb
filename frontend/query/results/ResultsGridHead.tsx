// The result grid's column headings: each sorts on a click and opens its column's filter popup. They are
// the grid's first row for its keyboard too (the grid points at the active one), so their buttons are no
// tab stops of their own.
import { ArrowDown, ArrowUp, ArrowUpDown, Filter } from 'lucide-react';
import type { ColumnFilter, SortDir } from './gridPipeline';
import type { ResultTable } from '../reply/resultTable';
import ColumnFilterPopup from './ColumnFilterPopup';
import { headId } from './useGridNavigation';

interface HeadProps {
  gridId: string;
  columns: readonly string[];
  rows: ResultTable;
  filters: Map<string, ColumnFilter>;
  sortCol: string | null;
  sortDir: SortDir;
  /** The column whose heading is the grid's active cell. */
  activeColumn: string | null;
  popup: string | null;
  /** The popup was opened from the keyboard: it takes the focus. */
  popupFocus: boolean;
  onToggleSort: (column: string) => void;
  onPopup: (column: string | null) => void;
  onApplyFilter: (column: string, filter: ColumnFilter | null) => void;
  onSort: (column: string, dir: SortDir) => void;
}

const KEYS = 'Enter Space Alt+ArrowDown';

export default function ResultsGridHead({
  gridId,
  columns,
  rows,
  filters,
  sortCol,
  sortDir,
  activeColumn,
  popup,
  popupFocus,
  onToggleSort,
  onPopup,
  onApplyFilter,
  onSort,
}: HeadProps) {
  return (
    <thead className="sticky top-0 z-10 bg-[var(--bg-toolbar)]">
      <tr aria-rowindex={1}>
        <th className="border-b border-r border-[var(--border)] px-2 text-right text-[var(--text-muted)]">#</th>
        {columns.map((c, ci) => (
          <th
            key={c}
            id={headId(gridId, ci)}
            // Named by the column alone: its sort and filter buttons are the heading's keys (aria-keyshortcuts).
            aria-label={c}
            aria-sort={sortCol !== c ? undefined : sortDir === 'asc' ? 'ascending' : 'descending'}
            aria-keyshortcuts={KEYS}
            className={`relative border-b border-r border-[var(--border)] px-2 py-1 text-left font-semibold ${filters.has(c) ? 'bg-[var(--blue-bg)]' : ''} ${activeColumn === c ? 'outline outline-1 -outline-offset-1 outline-[var(--blue)]' : ''}`}
          >
            <div className="flex items-center gap-1">
              <button
                title={`Sort by ${c}`}
                tabIndex={-1}
                className="flex items-center gap-1"
                onClick={() => onToggleSort(c)}
              >
                <span>{c}</span>
                {sortCol === c ? (
                  sortDir === 'asc' ? (
                    <ArrowUp size={11} />
                  ) : (
                    <ArrowDown size={11} />
                  )
                ) : (
                  <ArrowUpDown size={11} className="opacity-40" />
                )}
              </button>
              <button
                title={`Filter column: ${c}`}
                aria-label={`Filter column: ${c}`}
                aria-haspopup="dialog"
                aria-expanded={popup === c}
                tabIndex={-1}
                className={filters.has(c) ? 'text-[var(--blue)]' : 'opacity-50'}
                onClick={(e) => {
                  e.stopPropagation();
                  onPopup(popup === c ? null : c);
                }}
              >
                <Filter size={11} />
              </button>
            </div>
            {popup === c && (
              <ColumnFilterPopup
                column={c}
                data={rows}
                currentFilter={filters.get(c)}
                sortCol={sortCol}
                sortDir={sortDir}
                takeFocus={popupFocus}
                onApplyFilter={onApplyFilter}
                onSort={onSort}
                onClose={() => onPopup(null)}
              />
            )}
          </th>
        ))}
      </tr>
    </thead>
  );
}
