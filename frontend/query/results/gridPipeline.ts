// The results grid's pipeline over positions in its row copy: search → column filters → sort → page.
// Each stage is a pure function so the grid can memoise them one by one (a page change never sorts again).

import { isMissing, ResultIndex, valueText, type GridRow, type SortDir } from './resultIndex';
import { asTable, type ResultRows } from '../reply/resultTable';

export { valueText, type GridRow, type SortDir };

export type FilterCondition = 'none' | 'contains' | 'equals' | 'starts_with' | 'ends_with' | 'null' | 'not_null';

export interface ColumnFilter {
  condition: FilterCondition;
  conditionValue: string;
  selectedValues: Set<string>;
  isActive: boolean;
}

export const PAGE_SIZE = 50;
export const NULL_LABEL = '(NULL)';

/** The filter list's text of a value: "(NULL)" for a missing one. */
export function filterValueText(v: unknown): string {
  return isMissing(v) ? NULL_LABEL : valueText(v);
}

/** Positions of the rows holding the search text in any value (case-insensitive, not trimmed). */
export function searchPositions(rows: ResultRows, search: string): number[] {
  return new ResultIndex(rows).search(search);
}

function passes(v: unknown, filter: ColumnFilter): boolean {
  const text = filterValueText(v);
  if (filter.selectedValues.size > 0 && !filter.selectedValues.has(text)) return false;
  const c = filter.conditionValue.toLowerCase();
  const t = text.toLowerCase();
  switch (filter.condition) {
    case 'null':
      return isMissing(v) || valueText(v) === '';
    case 'not_null':
      return !isMissing(v) && valueText(v) !== '';
    case 'contains':
      return t.includes(c);
    case 'equals':
      return t === c;
    case 'starts_with':
      return t.startsWith(c);
    case 'ends_with':
      return t.endsWith(c);
    default:
      return true;
  }
}

export function filterPositions(
  rows: ResultRows,
  positions: readonly number[],
  filters: ReadonlyMap<string, ColumnFilter>,
): number[] {
  if (filters.size === 0) return positions as number[];
  const table = asTable(rows);
  const list = [...filters.entries()].map(([column, f]) => [table.reader(column), f] as const);
  return positions.filter((i) => list.every(([value, f]) => passes(value(i), f)));
}

/**
 * A stable sort; missing values go last in both directions. Numbers compare as numbers when every
 * present value of the column is one, else every value compares as its text (code-unit order).
 */
export function sortPositions(
  rows: ResultRows,
  positions: readonly number[],
  column: string | null,
  dir: SortDir,
): number[] {
  return new ResultIndex(rows).sort(positions, column, dir);
}

export function pageCount(total: number, size = PAGE_SIZE): number {
  return Math.max(1, Math.ceil(total / size));
}

/** The page shown for `page` over `total` items: one out of range is brought back into it. */
export function pageOf(total: number, page: number, size = PAGE_SIZE): number {
  return Math.min(Math.max(1, Math.floor(page) || 1), pageCount(total, size));
}

/** The page's slice; a page out of range is brought back into it. */
export function pageSlice<T>(items: readonly T[], page: number, size = PAGE_SIZE): { page: number; items: T[] } {
  const p = pageOf(items.length, page, size);
  return { page: p, items: items.slice((p - 1) * size, p * size) };
}

/** Distinct value texts of a column with counts: "(NULL)" first, the rest in locale order. */
export function distinctValues(rows: ResultRows, column: string): { value: string; count: number }[] {
  const counts = new Map<string, number>();
  const table = asTable(rows);
  const compact = table.compact(column);
  if (compact?.kind === 'dict') {
    // A column of few values: count the codes, then add up the values' texts.
    const byCode = new Int32Array(compact.words.length);
    for (let i = 0; i < compact.codes.length; i++) byCode[compact.codes[i]]++;
    compact.words.forEach((w, k) => {
      const t = filterValueText(w);
      if (byCode[k] > 0) counts.set(t, (counts.get(t) ?? 0) + byCode[k]);
    });
  } else {
    const value = table.reader(column);
    for (let i = 0; i < table.length; i++) {
      const t = filterValueText(value(i));
      counts.set(t, (counts.get(t) ?? 0) + 1);
    }
  }
  const list = [...counts.entries()].map(([value, count]) => ({ value, count }));
  const collator = new Intl.Collator();
  return list.sort((a, b) =>
    a.value === NULL_LABEL ? -1 : b.value === NULL_LABEL ? 1 : collator.compare(a.value, b.value),
  );
}

/** Whether a filter the popup would store restricts anything (else it is removed). */
export function effectiveFilter(
  condition: FilterCondition,
  conditionValue: string,
  selected: Set<string>,
  totalValues: number,
): ColumnFilter | null {
  const conditionCounts =
    condition !== 'none' && (condition === 'null' || condition === 'not_null' || conditionValue.trim() !== '');
  const selectionCounts = selected.size < totalValues;
  if (!conditionCounts && !selectionCounts) return null;
  return {
    condition: conditionCounts ? condition : 'none',
    conditionValue,
    selectedValues: new Set(selected),
    isActive: true,
  };
}

const DATE_ONLY = /^(\d{4}-\d{2}-\d{2})[ T]00:00:00(\.000)?Z?$/;

/** A cell's shown text; date columns lose a midnight time part. */
export function formatResultCell(value: unknown, column: string, columnType?: string): string {
  if (isMissing(value)) return 'NULL';
  if (typeof value === 'string') {
    const lower = column.toLowerCase();
    const isDate = columnType?.toUpperCase() === 'DATE' || lower.includes('date') || lower.startsWith('tgl');
    if (isDate) {
      const m = DATE_ONLY.exec(value);
      if (m) return m[1];
      if (value.includes(' 00:00:00')) return value.replace(' 00:00:00', '');
      const t = value.indexOf('T00:00:00');
      if (t >= 0) return value.slice(0, t);
    }
    return value;
  }
  return valueText(value);
}
