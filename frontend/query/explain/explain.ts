// Reading MySQL's EXPLAIN JSON shape (which the service answers for every engine).

export type PlanNode = Record<string, unknown>;

export interface ExplainTableNode {
  tableName: string;
  accessType: string;
  /** The plan's row figure, 0 when it gives none (see `rowsKnown`). */
  rowsExamined: number;
  /** Whether the plan gives a row figure for the table at all (SQLite estimates none for a search). */
  rowsKnown: boolean;
}

export const isPlanObject = (v: unknown): v is PlanNode => !!v && typeof v === 'object';

export function toNumber(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

/** A table's row figure: `rows_examined_per_scan`, else `rows`; null when the plan gives neither. */
export function tableRows(table: PlanNode): number | null {
  const raw = table.rows_examined_per_scan ?? table.rows;
  return raw === undefined || raw === null || raw === '' ? null : toNumber(raw);
}

function tableNodeOf(table: PlanNode): ExplainTableNode {
  const rows = tableRows(table);
  return {
    tableName: typeof table.table_name === 'string' ? table.table_name : '<derived>',
    accessType: typeof table.access_type === 'string' ? table.access_type : 'UNKNOWN',
    rowsExamined: rows ?? 0,
    rowsKnown: rows !== null,
  };
}

/**
 * The title of a join box: the kind the service names in `join_type` ("Hash Join", "Merge Join"), a
 * hash join MySQL marks on a table's join buffer, else a nested loop.
 */
export function joinTitle(node: PlanNode): string {
  if (typeof node.join_type === 'string' && node.join_type.trim()) return node.join_type;
  const steps = Array.isArray(node.nested_loop) ? node.nested_loop : [];
  const hashed = steps.some(
    (step) =>
      isPlanObject(step) &&
      isPlanObject(step.table) &&
      /hash/i.test(String((step.table as PlanNode).using_join_buffer ?? '')),
  );
  return hashed ? 'Hash Join' : 'Nested Loop Join';
}

/** Every table of the plan: a node's own table, then its nested loop, then its other members. */
export function collectExplainTables(root: unknown): ExplainTableNode[] {
  const out: ExplainTableNode[] = [];
  const visit = (node: unknown) => {
    if (!isPlanObject(node)) return;
    if (Array.isArray(node)) {
      node.forEach(visit);
      return;
    }
    if (isPlanObject(node.table) && !Array.isArray(node.table)) out.push(tableNodeOf(node.table));
    if (Array.isArray(node.nested_loop)) node.nested_loop.forEach(visit);
    for (const [key, value] of Object.entries(node)) {
      if (key === 'nested_loop' || key === 'table' || key === 'cost_info') continue;
      if (isPlanObject(value)) visit(value);
    }
  };
  visit(root);
  return out;
}

export interface ExplainSummary {
  totalCost: number;
  tables: ExplainTableNode[];
  fullScans: ExplainTableNode[];
  /** The sum of the tables' row figures that the plan gives. */
  rowsExamined: number;
  /** How many tables have no row figure. */
  rowsUnknown: number;
}

export function summarizePlan(plan: unknown): ExplainSummary | null {
  if (!isPlanObject(plan) || !isPlanObject(plan.query_block)) return null;
  const block = plan.query_block as PlanNode;
  const cost = isPlanObject(block.cost_info) ? toNumber((block.cost_info as PlanNode).query_cost) : 0;
  const tables = collectExplainTables(block);
  return {
    totalCost: cost,
    tables,
    fullScans: tables.filter((t) => t.accessType === 'ALL'),
    rowsExamined: tables.reduce((sum, t) => sum + t.rowsExamined, 0),
    rowsUnknown: tables.filter((t) => !t.rowsKnown).length,
  };
}

export function accessTone(accessType: string): 'red' | 'amber' | 'green' {
  const a = accessType.toUpperCase();
  if (a === 'ALL') return 'red';
  if (a === 'RANGE' || a === 'INDEX') return 'amber';
  return 'green';
}

/** The Rows Examined card: the sum, "unknown" when no table has a figure, marked when some lack one. */
export function rowsExaminedText(summary: ExplainSummary): string {
  if (summary.tables.length > 0 && summary.rowsUnknown === summary.tables.length) return 'unknown';
  const sum = summary.rowsExamined.toLocaleString();
  return summary.rowsUnknown > 0 ? `${sum} (+ unknown)` : sum;
}
