// Toolbar, footer and the filter and sort bars of a table-data tab.
import {
  ChevronLeft,
  ChevronRight,
  ChevronsLeft,
  ChevronsRight,
  FileSpreadsheet,
  FileText,
  Filter,
  ListOrdered,
  Plus,
  RefreshCw,
  RotateCcw,
  Save,
  Sparkles,
  Trash2,
  X,
} from 'lucide-react';
import {
  FILTER_OPERATORS,
  PAGE_SIZES,
  buildOrderByClause,
  buildWhereClause,
  isNullTest,
  pageCount,
  type FilterRow,
  type OrderRow,
} from './queryBuilders';

const btn = 'inline-flex items-center gap-1 rounded px-2 py-1 text-xs disabled:opacity-40 hover:bg-[var(--bg-hover)]';
const field = 'rounded border px-1.5 py-0.5 text-xs';
const fieldStyle = { borderColor: 'var(--border)', background: 'var(--bg-window)', color: 'var(--text-main)' };

export interface ToolbarProps {
  pendingCount: number;
  saving: boolean;
  loading: boolean;
  hasSelection: boolean;
  filterCount: number;
  sortCount: number;
  totalRows: number;
  onSave: () => void;
  onDiscardReload: () => void;
  onAddRow: () => void;
  onDeleteRow: () => void;
  onOpenMockData?: () => void;
  onToggleFilter: () => void;
  onToggleSort: () => void;
  onRefresh: () => void;
  onExport: (format: 'xlsx' | 'csv') => void;
}

export function TableDataToolbar(p: ToolbarProps) {
  return (
    <div
      className="flex h-[34px] shrink-0 items-center gap-1 border-b px-2"
      style={{ background: 'var(--bg-toolbar)', borderColor: 'var(--border)' }}
    >
      <button
        type="button"
        className={btn}
        title="Apply & Save Changes to Database (⌘S)"
        disabled={p.pendingCount === 0 || p.saving}
        onClick={p.onSave}
        style={{ color: p.pendingCount ? 'var(--blue)' : undefined }}
      >
        <Save size={13} /> Save ({p.pendingCount})
      </button>
      <button
        type="button"
        className={btn}
        title={p.pendingCount > 0 ? `Discard ${p.pendingCount} unsaved change(s)` : 'Refresh & Reset Data'}
        disabled={p.loading}
        onClick={p.onDiscardReload}
      >
        <RotateCcw size={13} className={p.loading ? 'animate-spin' : undefined} />
      </button>
      <span className="mx-1 h-4 border-l" style={{ borderColor: 'var(--border)' }} />
      <button type="button" className={btn} title="Insert New Record (Add Row)" onClick={p.onAddRow}>
        <Plus size={13} /> Add Row
      </button>
      <button
        type="button"
        className={btn}
        title="Delete Selected Row"
        disabled={!p.hasSelection}
        onClick={p.onDeleteRow}
      >
        <Trash2 size={13} /> Delete Row
      </button>
      {p.onOpenMockData && (
        <button type="button" className={btn} title="Generate Realistic Mock Data" onClick={p.onOpenMockData}>
          <Sparkles size={13} /> Mock Data
        </button>
      )}
      <span className="mx-1 h-4 border-l" style={{ borderColor: 'var(--border)' }} />
      <button type="button" className={btn} title="Multi-Condition Filter (WHERE)" onClick={p.onToggleFilter}>
        <Filter size={13} /> Filter {p.filterCount > 0 && `(${p.filterCount})`}
      </button>
      <button type="button" className={btn} title="Multi-Column Sort (ORDER BY)" onClick={p.onToggleSort}>
        <ListOrdered size={13} /> Order {p.sortCount > 0 && `(${p.sortCount})`}
      </button>
      <button type="button" className={btn} title="Refresh Data" onClick={p.onRefresh}>
        <RefreshCw size={13} className={p.loading ? 'animate-spin' : undefined} />
      </button>
      <span className="flex-1" />
      <button type="button" className={btn} title="Export to Excel (.xlsx)" onClick={() => p.onExport('xlsx')}>
        <FileSpreadsheet size={13} /> Excel
      </button>
      <button type="button" className={btn} title="Export to CSV" onClick={() => p.onExport('csv')}>
        <FileText size={13} /> CSV
      </button>
      <span className="ml-2 text-xs" style={{ color: 'var(--text-muted)' }}>
        {p.totalRows.toLocaleString()} rows
      </span>
    </div>
  );
}

export interface FooterProps {
  totalRows: number;
  pendingCount: number;
  page: number;
  pageSize: number;
  onPage: (page: number) => void;
  onPageSize: (size: number) => void;
}

export function TableDataFooter({ totalRows, pendingCount, page, pageSize, onPage, onPageSize }: FooterProps) {
  const pages = pageCount(totalRows, pageSize);
  return (
    <div
      className="flex h-[32px] shrink-0 items-center gap-3 border-t px-3 text-xs"
      style={{ background: 'var(--bg-toolbar)', borderColor: 'var(--border)' }}
    >
      <span>Total: {totalRows.toLocaleString()} records</span>
      {pendingCount > 0 && <span style={{ color: '#d97706' }}>{pendingCount} pending change(s)</span>}
      <span className="flex-1" />
      <label className="flex items-center gap-1">
        Limit:
        <select
          className={field}
          style={fieldStyle}
          value={pageSize}
          onChange={(e) => onPageSize(Number(e.target.value))}
        >
          {PAGE_SIZES.map((n) => (
            <option key={n} value={n}>
              {n.toLocaleString('en-US')}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className={btn} title="First Page" disabled={page <= 1} onClick={() => onPage(1)}>
        <ChevronsLeft size={13} />
      </button>
      <button type="button" className={btn} title="Previous Page" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        <ChevronLeft size={13} />
      </button>
      <span>
        Page {page} / {pages}
      </span>
      <button type="button" className={btn} title="Next Page" disabled={page >= pages} onClick={() => onPage(page + 1)}>
        <ChevronRight size={13} />
      </button>
      <button type="button" className={btn} title="Last Page" disabled={page >= pages} onClick={() => onPage(pages)}>
        <ChevronsRight size={13} />
      </button>
    </div>
  );
}

interface BarHeadProps {
  title: string;
  appliedCount: number;
  addLabel: string;
  applyLabel: string;
  onAdd: () => void;
  onApply: () => void;
  onClear: () => void;
}

function BarHead({ title, appliedCount, addLabel, applyLabel, onAdd, onApply, onClear }: BarHeadProps) {
  return (
    <div className="flex items-center gap-2">
      <span className="font-semibold">{title}</span>
      {appliedCount > 0 && (
        <span className="rounded px-1.5" style={{ background: 'var(--blue-bg)', color: 'var(--blue)' }}>
          {appliedCount} Active
        </span>
      )}
      <span className="flex-1" />
      <button type="button" className={btn} onClick={onAdd}>
        <Plus size={12} /> {addLabel}
      </button>
      <button type="button" className={btn} style={{ color: 'var(--blue)' }} onClick={onApply}>
        {applyLabel}
      </button>
      {appliedCount > 0 && (
        <button type="button" className={btn} onClick={onClear}>
          Clear All
        </button>
      )}
    </div>
  );
}

function Preview({ clause }: { clause: string }) {
  if (!clause) return null;
  return (
    <div className="truncate font-mono" style={{ color: 'var(--text-muted)' }}>
      Preview: {clause}
    </div>
  );
}

export interface FilterBarProps {
  rows: FilterRow[];
  appliedCount: number;
  columns: string[];
  engine: string;
  onChange: (rows: FilterRow[]) => void;
  onApply: () => void;
  onClear: () => void;
}

export function FilterBar({ rows, appliedCount, columns, engine, onChange, onApply, onClear }: FilterBarProps) {
  const first = columns[0] ?? '';
  const patch = (id: string, p: Partial<FilterRow>) => onChange(rows.map((r) => (r.id === id ? { ...r, ...p } : r)));
  const remove = (id: string) => {
    const left = rows.filter((r) => r.id !== id);
    onChange(left.length ? left : [{ id: 'f_init', logic: 'AND', col: first, op: '=', val: '' }]);
  };
  const preview = buildWhereClause(rows, engine);
  return (
    <div
      className="shrink-0 space-y-1 border-b px-3 py-2 text-xs"
      style={{ background: 'var(--bg-subbar)', borderColor: 'var(--border)' }}
      data-testid="filter-bar"
    >
      <BarHead
        title="Multi-Condition Filter (WHERE)"
        appliedCount={appliedCount}
        addLabel="Add Condition"
        applyLabel="Apply Filter"
        onAdd={() => onChange([...rows, { id: `f_${Date.now()}`, logic: 'AND', col: first, op: '=', val: '' }])}
        onApply={onApply}
        onClear={onClear}
      />
      {rows.map((row, i) => (
        <div key={row.id} className="flex items-center gap-1">
          {i === 0 ? (
            <span className="w-14 font-mono">WHERE</span>
          ) : (
            <select
              aria-label="Logic"
              className={`${field} w-14`}
              style={fieldStyle}
              value={row.logic}
              onChange={(e) => patch(row.id, { logic: e.target.value as 'AND' | 'OR' })}
            >
              <option>AND</option>
              <option>OR</option>
            </select>
          )}
          <select
            aria-label="Column"
            className={field}
            style={fieldStyle}
            value={row.col || first}
            onChange={(e) => patch(row.id, { col: e.target.value })}
          >
            {columns.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
          <select
            aria-label="Operator"
            className={field}
            style={fieldStyle}
            value={row.op}
            onChange={(e) => patch(row.id, { op: e.target.value })}
          >
            {FILTER_OPERATORS.map((o) => (
              <option key={o.op} value={o.op}>
                {o.label}
              </option>
            ))}
          </select>
          {!isNullTest(row.op) && (
            <input
              aria-label="Value"
              className={`${field} w-56`}
              style={fieldStyle}
              placeholder={row.op === 'IN' ? '1, 2, 3 or "a", "b"' : 'Filter value...'}
              value={row.val}
              onChange={(e) => patch(row.id, { val: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter') onApply();
              }}
            />
          )}
          <button
            type="button"
            className={btn}
            title="Remove Condition"
            disabled={rows.length === 1 && row.val === '' && row.op === '='}
            onClick={() => remove(row.id)}
          >
            <X size={12} />
          </button>
        </div>
      ))}
      <Preview clause={preview} />
    </div>
  );
}

export interface SortBarProps {
  rows: OrderRow[];
  appliedCount: number;
  columns: string[];
  onChange: (rows: OrderRow[]) => void;
  onApply: () => void;
  onClear: () => void;
}

export function SortBar({ rows, appliedCount, columns, onChange, onApply, onClear }: SortBarProps) {
  const first = columns[0] ?? '';
  const patch = (id: string, p: Partial<OrderRow>) => onChange(rows.map((r) => (r.id === id ? { ...r, ...p } : r)));
  const remove = (id: string) => {
    const left = rows.filter((r) => r.id !== id);
    onChange(left.length ? left : [{ id: 'o_init', col: first, dir: 'ASC' }]);
  };
  const preview = buildOrderByClause(rows);
  return (
    <div
      className="shrink-0 space-y-1 border-b px-3 py-2 text-xs"
      style={{ background: 'var(--bg-subbar)', borderColor: 'var(--border)' }}
      data-testid="sort-bar"
    >
      <BarHead
        title="Multi-Column Sort (ORDER BY)"
        appliedCount={appliedCount}
        addLabel="Add Sort Field"
        applyLabel="Apply Sort"
        onAdd={() => onChange([...rows, { id: `o_${Date.now()}`, col: first, dir: 'ASC' }])}
        onApply={onApply}
        onClear={onClear}
      />
      {rows.map((row, i) => (
        <div key={row.id} className="flex items-center gap-1">
          <span className="w-14 font-mono">{i === 0 ? 'ORDER' : 'THEN'}</span>
          <select
            aria-label="Sort column"
            className={field}
            style={fieldStyle}
            value={row.col || first}
            onChange={(e) => patch(row.id, { col: e.target.value })}
          >
            {columns.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
          <select
            aria-label="Direction"
            className={field}
            style={fieldStyle}
            value={row.dir}
            onChange={(e) => patch(row.id, { dir: e.target.value as 'ASC' | 'DESC' })}
          >
            <option value="ASC">ASC (Ascending: 0-9, A-Z)</option>
            <option value="DESC">DESC (Descending: 9-0, Z-A)</option>
          </select>
          <button
            type="button"
            className={btn}
            title="Remove Sort Field"
            disabled={i === 0 && rows.length === 1}
            onClick={() => remove(row.id)}
          >
            <X size={12} />
          </button>
        </div>
      ))}
      <Preview clause={preview} />
    </div>
  );
}
