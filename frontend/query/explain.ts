// Reading MySQL's EXPLAIN JSON shape (which the service answers for every engine).

export type PlanNode = Record<string, unknown>;

export interface ExplainTableNode {
  tableName: string;
  accessType: string;
  rowsExamined: number;
}

export const isPlanObject = (v: unknown): v is PlanNode => !!v && typeof v === 'object';

export function toNumber(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

function tableNodeOf(table: PlanNode): ExplainTableNode {
  return {
    tableName: typeof table.table_name === 'string' ? table.table_name : '<derived>',
    accessType: typeof table.access_type === 'string' ? table.access_type : 'UNKNOWN',
    rowsExamined: toNumber(table.rows_examined_per_scan ?? table.rows ?? 0),
  };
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
  rowsExamined: number;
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
  };
}

export function accessTone(accessType: string): 'red' | 'amber' | 'green' {
  const a = accessType.toUpperCase();
  if (a === 'ALL') return 'red';
  if (a === 'RANGE' || a === 'INDEX') return 'amber';
  return 'green';
}
