// The bar above the results grid: search box, row counts, filter/edit/read-only badges, export and pages.
import {
  ChevronFirst,
  ChevronLast,
  ChevronLeft,
  ChevronRight,
  FileSpreadsheet,
  FileText,
  Braces,
  Lock,
} from 'lucide-react';
import type { ExportFormat } from './exportResult';

interface BarProps {
  search: string;
  onSearch: (text: string) => void;
  shownCount: number;
  totalCount: number;
  /** More rows than `totalCount` are still arriving. */
  arriving?: boolean;
  duration?: number;
  filterCount: number;
  onClearFilters: () => void;
  editedCount: number;
  /** Set when the grid could write edits but the result is read-only. */
  readOnlyReason?: string | null;
  notice: string | null;
  onExport: (format: ExportFormat) => void;
  page: number;
  pages: number;
  onPage: (page: number) => void;
}

const BTN = 'rounded px-1.5 py-0.5 hover:bg-[var(--bg-hover)] disabled:opacity-40';

export default function ResultsGridBar(p: BarProps) {
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-[var(--border)] bg-[var(--bg-subbar)] px-2 py-1">
      <input
        className="w-56 rounded border border-[var(--border)] bg-transparent px-2 py-0.5"
        placeholder="Search in results..."
        value={p.search}
        onChange={(e) => p.onSearch(e.target.value)}
      />
      <span data-testid="grid-showing">
        {p.arriving
          ? `Showing ${p.shownCount} of the first ${p.totalCount} rows, the rest still arriving…`
          : `Showing ${p.shownCount} of ${p.totalCount} rows${p.duration !== undefined ? ` (${p.duration} ms)` : ''}`}
      </span>
      {p.filterCount > 0 && (
        <span className="rounded bg-[var(--blue-bg)] px-1.5 text-[var(--blue)]">
          {p.filterCount} filter{p.filterCount > 1 ? 's' : ''} active{' '}
          <button title="Clear all column filters" className="underline" onClick={p.onClearFilters}>
            Clear
          </button>
        </span>
      )}
      {p.editedCount > 0 && (
        <span className="rounded bg-amber-500/20 px-1.5 text-amber-600">{p.editedCount} cell(s) edited</span>
      )}
      {p.readOnlyReason && (
        <span
          className="flex items-center gap-1 text-[var(--text-muted)]"
          title={p.readOnlyReason}
          data-testid="grid-readonly"
        >
          <Lock size={11} /> Read-only
        </span>
      )}
      {p.notice && (
        <span className="text-amber-600" data-testid="grid-notice">
          {p.notice}
        </span>
      )}
      <div className="ml-auto flex items-center gap-1">
        <button
          className={BTN}
          title="Download as Microsoft Excel (.xlsx)"
          disabled={p.arriving}
          onClick={() => p.onExport('xlsx')}
        >
          <FileSpreadsheet size={12} className="inline" /> Excel
        </button>
        <button className={BTN} title="Export to CSV" disabled={p.arriving} onClick={() => p.onExport('csv')}>
          <FileText size={12} className="inline" /> CSV
        </button>
        <button className={BTN} title="Export to JSON" disabled={p.arriving} onClick={() => p.onExport('json')}>
          <Braces size={12} className="inline" /> JSON
        </button>
        <button className={BTN} title="First Page" disabled={p.page <= 1} onClick={() => p.onPage(1)}>
          <ChevronFirst size={12} />
        </button>
        <button className={BTN} title="Previous Page" disabled={p.page <= 1} onClick={() => p.onPage(p.page - 1)}>
          <ChevronLeft size={12} />
        </button>
        <span data-testid="grid-page">
          {p.page} / {p.pages}
        </span>
        <button className={BTN} title="Next Page" disabled={p.page >= p.pages} onClick={() => p.onPage(p.page + 1)}>
          <ChevronRight size={12} />
        </button>
        <button className={BTN} title="Last Page" disabled={p.page >= p.pages} onClick={() => p.onPage(p.pages)}>
          <ChevronLast size={12} />
        </button>
      </div>
    </div>
  );
}
