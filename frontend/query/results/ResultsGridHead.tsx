// The result grid's column headings: each sorts on a click and opens its column's filter popup.
import { ArrowDown, ArrowUp, ArrowUpDown, Filter } from 'lucide-react';
import type { ColumnFilter, GridRow, SortDir } from './gridPipeline';
import ColumnFilterPopup from './ColumnFilterPopup';

interface HeadProps {
  columns: string[];
  rows: readonly GridRow[];
  filters: Map<string, ColumnFilter>;
  sortCol: string | null;
  sortDir: SortDir;
  popup: string | null;
  onToggleSort: (column: string) => void;
  onPopup: (column: string | null) => void;
  onApplyFilter: (column: string, filter: ColumnFilter | null) => void;
  onSort: (column: string, dir: SortDir) => void;
}

export default function ResultsGridHead({
  columns,
  rows,
  filters,
  sortCol,
  sortDir,
  popup,
  onToggleSort,
  onPopup,
  onApplyFilter,
  onSort,
}: HeadProps) {
  return (
    <thead className="sticky top-0 z-10 bg-[var(--bg-toolbar)]">
      <tr>
        <th className="border-b border-r border-[var(--border)] px-2 text-right text-[var(--text-muted)]">#</th>
        {columns.map((c) => (
          <th
            key={c}
            className={`relative border-b border-r border-[var(--border)] px-2 py-1 text-left font-semibold ${filters.has(c) ? 'bg-[var(--blue-bg)]' : ''}`}
          >
            <div className="flex items-center gap-1">
              <button title={`Sort by ${c}`} className="flex items-center gap-1" onClick={() => onToggleSort(c)}>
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
