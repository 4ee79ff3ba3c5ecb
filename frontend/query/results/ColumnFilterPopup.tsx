// A column's filter: text condition plus a choice among its distinct values.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ArrowDownAZ, ArrowUpAZ, Check, X } from 'lucide-react';
import {
  distinctValues,
  effectiveFilter,
  NULL_LABEL,
  type ColumnFilter,
  type FilterCondition,
  type SortDir,
} from './gridPipeline';
import type { ResultRows } from '../reply/resultTable';

interface Props {
  column: string;
  data: ResultRows;
  currentFilter?: ColumnFilter;
  sortCol: string | null;
  sortDir: SortDir;
  isDark?: boolean;
  /** Opened from the keyboard: the popup takes the focus. */
  takeFocus?: boolean;
  onApplyFilter: (column: string, filter: ColumnFilter | null) => void;
  onSort: (column: string, dir: SortDir) => void;
  onClose: () => void;
}

/** Long value lists are drawn in part; the search narrows them. */
const LIST_LIMIT = 500;

const CONDITIONS: [FilterCondition, string][] = [
  ['none', 'No condition'],
  ['contains', 'Contains'],
  ['equals', 'Equals'],
  ['starts_with', 'Starts with'],
  ['ends_with', 'Ends with'],
  ['null', 'Is NULL / Empty'],
  ['not_null', 'Is Not NULL'],
];

export default function ColumnFilterPopup({
  column,
  data,
  currentFilter,
  sortCol,
  sortDir,
  takeFocus = false,
  onApplyFilter,
  onSort,
  onClose,
}: Props) {
  const values = useMemo(() => distinctValues(data, column), [data, column]);
  const [condition, setCondition] = useState<FilterCondition>(currentFilter?.condition ?? 'none');
  const [conditionValue, setConditionValue] = useState(currentFilter?.conditionValue ?? '');
  const [selected, setSelected] = useState<Set<string>>(() =>
    currentFilter && currentFilter.selectedValues.size > 0
      ? new Set(currentFilter.selectedValues)
      : new Set(values.map((v) => v.value)),
  );
  const [search, setSearch] = useState('');
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (takeFocus) box.current?.focus({ preventScroll: true });
  }, [takeFocus]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const shown = useMemo(() => {
    const needle = search.toLowerCase();
    return needle ? values.filter((v) => v.value.toLowerCase().includes(needle)) : values;
  }, [values, search]);

  const toggle = (v: string) =>
    setSelected((s) => {
      const n = new Set(s);
      if (n.has(v)) n.delete(v);
      else n.add(v);
      return n;
    });
  const apply = () => {
    onApplyFilter(column, effectiveFilter(condition, conditionValue, selected, values.length));
    onClose();
  };
  const btn = 'rounded border border-[var(--border)] px-2 py-0.5 text-xs hover:bg-[var(--bg-hover)]';
  const textCondition = ['contains', 'equals', 'starts_with', 'ends_with'].includes(condition);
  return (
    <div
      ref={box}
      role="dialog"
      aria-label={`Filter: ${column}`}
      tabIndex={-1}
      className="absolute z-40 mt-1 w-64 rounded border border-[var(--border)] bg-[var(--bg-window)] p-2 text-xs text-[var(--text-main)] shadow-lg"
      data-testid="column-filter-popup"
      onClick={(e) => e.stopPropagation()}
    >
      <div className="mb-1 flex items-center">
        <strong className="truncate">Filter: {column}</strong>
        <button className="ml-auto" onClick={onClose} aria-label="Close">
          <X size={12} />
        </button>
      </div>
      <div className="mb-2 flex gap-1">
        <button
          className={`${btn} ${sortCol === column && sortDir === 'asc' ? 'text-[var(--blue)]' : ''}`}
          onClick={() => onSort(column, 'asc')}
        >
          <ArrowUpAZ size={12} className="inline" /> Sort Asc
        </button>
        <button
          className={`${btn} ${sortCol === column && sortDir === 'desc' ? 'text-[var(--blue)]' : ''}`}
          onClick={() => onSort(column, 'desc')}
        >
          <ArrowDownAZ size={12} className="inline" /> Sort Desc
        </button>
      </div>
      <div className="mb-1 text-[var(--text-muted)]">Text Condition</div>
      <select
        className="mb-1 w-full rounded border border-[var(--border)] bg-transparent px-1 py-0.5"
        value={condition}
        onChange={(e) => setCondition(e.target.value as FilterCondition)}
        aria-label="Text Condition"
      >
        {CONDITIONS.map(([v, label]) => (
          <option key={v} value={v}>
            {label}
          </option>
        ))}
      </select>
      {textCondition && (
        <input
          className="mb-2 w-full rounded border border-[var(--border)] bg-transparent px-1 py-0.5"
          placeholder="Condition value..."
          value={conditionValue}
          onChange={(e) => setConditionValue(e.target.value)}
        />
      )}
      <div className="mb-1 flex items-center">
        <span>
          Values ({selected.size}/{values.length})
        </span>
        <button className="ml-auto text-[var(--blue)]" onClick={() => setSelected(new Set(values.map((v) => v.value)))}>
          All
        </button>
        <button className="ml-2 text-[var(--blue)]" onClick={() => setSelected(new Set())}>
          Clear
        </button>
      </div>
      <input
        className="mb-1 w-full rounded border border-[var(--border)] bg-transparent px-1 py-0.5"
        placeholder="Search values..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="max-h-48 overflow-auto">
        {shown.length === 0 && <div className="p-1 text-[var(--text-muted)]">No matches found</div>}
        {shown.slice(0, LIST_LIMIT).map((v) => (
          <div
            key={v.value}
            className="flex cursor-pointer items-center gap-1 px-1 hover:bg-[var(--bg-hover)]"
            onClick={() => toggle(v.value)}
          >
            <span className="w-3">{selected.has(v.value) && <Check size={12} />}</span>
            <span className={`flex-1 truncate ${v.value === NULL_LABEL ? 'italic' : ''}`}>{v.value}</span>
            <span className="text-[var(--text-muted)]">{v.count}</span>
          </div>
        ))}
        {shown.length > LIST_LIMIT && (
          <div className="p-1 text-[var(--text-muted)]">{shown.length - LIST_LIMIT} more… search to narrow</div>
        )}
      </div>
      <div className="mt-2 flex gap-1">
        <button
          className={btn}
          onClick={() => {
            onApplyFilter(column, null);
            onClose();
          }}
        >
          Reset
        </button>
        <button className={`${btn} ml-auto`} onClick={onClose}>
          Cancel
        </button>
        <button className="rounded bg-[var(--blue)] px-2 py-0.5 text-xs text-white" onClick={apply}>
          Apply
        </button>
      </div>
    </div>
  );
}
