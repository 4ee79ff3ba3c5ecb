// WHERE and ORDER BY builders of the table-data view, and the small paging rules around them.
// Every name goes through quoteIdent and every value through the engine-aware text escaper, so a
// value can never end its literal early and a column name can never end its quoting.
import { escapeSqlText, quoteIdent } from './deps';

export type FilterLogic = 'AND' | 'OR';

export interface FilterRow {
  id: string;
  logic: FilterLogic;
  col: string;
  op: string;
  val: string;
}

export type SortDir = 'ASC' | 'DESC';

export interface OrderRow {
  id: string;
  col: string;
  dir: SortDir;
}

type ConditionBuilder = (col: string, val: string, engine: string) => string;

const quoted = (val: string, engine: string) => escapeSqlText(val, engine);

interface FilterOperator {
  op: string;
  label: string;
  needsValue: boolean;
  build: ConditionBuilder;
}

/** The thirteen operators of the filter bar, in the bar's order. Unknown operators build nothing. */
export const FILTER_OPERATORS: readonly FilterOperator[] = [
  { op: '=', label: '=', needsValue: true, build: (c, v, e) => `${c} = ${quoted(v, e)}` },
  { op: '!=', label: '!=', needsValue: true, build: (c, v, e) => `${c} != ${quoted(v, e)}` },
  { op: 'LIKE', label: 'LIKE (%val%)', needsValue: true, build: (c, v, e) => `${c} LIKE ${quoted(`%${v}%`, e)}` },
  { op: 'NOT LIKE', label: 'NOT LIKE', needsValue: true, build: (c, v, e) => `${c} NOT LIKE ${quoted(`%${v}%`, e)}` },
  {
    op: 'STARTS WITH',
    label: 'STARTS WITH (val%)',
    needsValue: true,
    build: (c, v, e) => `${c} LIKE ${quoted(`${v}%`, e)}`,
  },
  {
    op: 'ENDS WITH',
    label: 'ENDS WITH (%val)',
    needsValue: true,
    build: (c, v, e) => `${c} LIKE ${quoted(`%${v}`, e)}`,
  },
  { op: '>', label: '>', needsValue: true, build: (c, v, e) => `${c} > ${quoted(v, e)}` },
  { op: '<', label: '<', needsValue: true, build: (c, v, e) => `${c} < ${quoted(v, e)}` },
  { op: '>=', label: '>=', needsValue: true, build: (c, v, e) => `${c} >= ${quoted(v, e)}` },
  { op: '<=', label: '<=', needsValue: true, build: (c, v, e) => `${c} <= ${quoted(v, e)}` },
  { op: 'IS NULL', label: 'IS NULL', needsValue: false, build: (c) => `${c} IS NULL` },
  { op: 'IS NOT NULL', label: 'IS NOT NULL', needsValue: false, build: (c) => `${c} IS NOT NULL` },
  {
    op: 'IN',
    label: 'IN (1, 2, 3)',
    needsValue: true,
    build: (c, v, e) =>
      `${c} IN (${v
        .split(',')
        .map((piece) => quoted(piece.trim(), e))
        .join(', ')})`,
  },
];

const OPERATOR_BY_NAME = new Map(FILTER_OPERATORS.map((o) => [o.op, o]));

export function isNullTest(op: string): boolean {
  return op === 'IS NULL' || op === 'IS NOT NULL';
}

/** " WHERE …" for the filter rows that take part, or "" when none does. */
export function buildWhereClause(rows: readonly FilterRow[], engine: string): string {
  const parts: string[] = [];
  for (const row of rows) {
    const operator = OPERATOR_BY_NAME.get(row.op);
    if (!row.col || !operator) continue;
    if (operator.needsValue && row.val.trim() === '') continue;
    const condition = operator.build(quoteIdent(row.col), row.val, engine);
    const logic = row.logic === 'OR' ? 'OR' : 'AND';
    parts.push(parts.length === 0 ? condition : `${logic} ${condition}`);
  }
  return parts.length === 0 ? '' : ` WHERE ${parts.join(' ')}`;
}

/** " ORDER BY …" for the sort rows that name a column, or "". */
export function buildOrderByClause(rows: readonly OrderRow[]): string {
  const parts = rows.filter((r) => r.col).map((r) => `${quoteIdent(r.col)} ${r.dir === 'DESC' ? 'DESC' : 'ASC'}`);
  return parts.length === 0 ? '' : ` ORDER BY ${parts.join(', ')}`;
}

export const START_FILTER_ROW: FilterRow = { id: 'f_init', logic: 'AND', col: '', op: '=', val: '' };
export const START_ORDER_ROW: OrderRow = { id: 'o_init', col: '', dir: 'ASC' };

/**
 * A header click cycles the column's sort: none → ascending → descending → none. The result replaces
 * every applied sort; `rows` is what the sort bar shows afterwards.
 */
export function toggleHeaderSort(
  applied: readonly OrderRow[],
  col: string,
  firstColumn: string,
): { applied: OrderRow[]; rows: OrderRow[] } {
  const current = applied.find((r) => r.col === col);
  if (current?.dir === 'DESC') {
    return { applied: [], rows: [{ ...START_ORDER_ROW, col: firstColumn }] };
  }
  const next: OrderRow = { id: `header_${col}`, col, dir: current?.dir === 'ASC' ? 'DESC' : 'ASC' };
  return { applied: [next], rows: [next] };
}

export function pageCount(totalRows: number, pageSize: number): number {
  return Math.max(1, Math.ceil(totalRows / pageSize));
}

export const PAGE_SIZES = [50, 100, 500, 1000, 5000] as const;

export function buildCountSql(database: string, table: string, where: string): string {
  return `SELECT COUNT(*) as cnt FROM ${quoteIdent(database)}.${quoteIdent(table)}${where};`;
}

export function buildPageSql(
  database: string,
  table: string,
  where: string,
  orderBy: string,
  page: number,
  pageSize: number,
): string {
  const offset = (page - 1) * pageSize;
  return `SELECT * FROM ${quoteIdent(database)}.${quoteIdent(table)}${where}${orderBy} LIMIT ${offset}, ${pageSize};`;
}

/** Names a user sees as columns: everything but the row markers (names starting "__"). */
export function displayColumnNames(
  columns: readonly { name: string }[],
  rows: readonly Record<string, unknown>[],
): string[] {
  if (columns.length > 0) return columns.map((c) => c.name).filter((n) => !n.startsWith('__'));
  if (rows.length > 0) return Object.keys(rows[0]).filter((n) => !n.startsWith('__'));
  return [];
}
