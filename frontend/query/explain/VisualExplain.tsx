// The execution plan as summary cards, recommendations for full scans and a tree of cards.
import { AlertTriangle, CheckCircle2 } from 'lucide-react';
import {
  accessTone,
  isPlanObject,
  joinTitle,
  rowsExaminedText,
  summarizePlan,
  tableRows,
  type PlanNode,
} from './explain';

const fmt = (n: number) => n.toLocaleString();

const TONE = {
  red: 'border-red-500 bg-red-500/10',
  amber: 'border-amber-500 bg-amber-500/10',
  green: 'border-green-600 bg-green-600/10',
};
const BADGE = { red: 'bg-red-600 animate-pulse', amber: 'bg-amber-500', green: 'bg-green-600' };

export function ExplainNodeCard({ node }: { node: unknown }) {
  if (!isPlanObject(node)) return null;
  const n = node as PlanNode;
  if (Array.isArray(n.nested_loop)) {
    return (
      <div className="rounded border border-[var(--border)] p-2">
        <div className="mb-2 text-xs font-semibold">{joinTitle(n)}</div>
        <div className="flex flex-col gap-2 border-l-2 border-[var(--border)] pl-3">
          {n.nested_loop.map((child, i) => (
            <ExplainNodeCard key={i} node={child} />
          ))}
        </div>
      </div>
    );
  }
  if (isPlanObject(n.table)) {
    const t = n.table as PlanNode;
    const access = String(t.access_type ?? 'UNKNOWN').toUpperCase();
    const tone = accessTone(access);
    const rows = tableRows(t);
    const cost = isPlanObject(t.cost_info) ? (t.cost_info as PlanNode) : {};
    const key = typeof t.key === 'string' ? t.key : null;
    return (
      <div className={`w-[320px] rounded border p-2 text-xs ${TONE[tone]}`} data-testid="explain-card">
        <div className="mb-1 flex items-center gap-2">
          <strong className="truncate">{typeof t.table_name === 'string' ? t.table_name : '<derived>'}</strong>
          <span className={`ml-auto rounded px-1.5 text-[10px] text-white ${BADGE[tone]}`}>{access}</span>
        </div>
        <div className={rows !== null && rows > 1000 ? 'text-amber-600' : ''}>
          Rows: {rows === null ? 'unknown' : fmt(rows)}
        </div>
        <div>Cost: {String(cost.read_cost ?? cost.eval_cost ?? '?')}</div>
        <div>Filtered: {String(t.filtered ?? '100')}%</div>
        <div>Key: {key ?? 'None'}</div>
        {key ? (
          <div className="text-green-600">
            Index: {key} ({String(t.key_len ?? 'len')} bytes)
          </div>
        ) : access === 'ALL' ? (
          <div className="text-red-600">High cost sequential scan!</div>
        ) : null}
      </div>
    );
  }
  const members = Object.entries(n).filter(([, v]) => isPlanObject(v));
  if (members.length === 0) return <pre className="text-xs">{JSON.stringify(n)}</pre>;
  return (
    <div className="flex flex-col gap-2">
      {members.map(([k, v]) => (
        <div key={k}>
          <div className="mb-1 text-[10px] font-semibold uppercase text-[var(--text-muted)]">
            {k.replace(/_/g, ' ')}
          </div>
          <ExplainNodeCard node={v} />
        </div>
      ))}
    </div>
  );
}

export default function VisualExplain({ planData }: { planData: unknown }) {
  const summary = summarizePlan(planData);
  if (!summary) {
    return (
      <div className="p-4 text-sm text-red-600">
        Invalid or unsupported EXPLAIN JSON format. Please ensure MySQL 5.7+ or MariaDB format JSON is returned.
      </div>
    );
  }
  const card = 'flex-1 rounded border border-[var(--border)] p-3';
  const n = summary.tables.length;
  return (
    <div className="flex flex-col gap-3 overflow-auto p-3 text-[var(--text-main)]" data-testid="visual-explain">
      <div className="flex gap-3">
        <div className={card}>
          <div className="text-xs text-[var(--text-muted)]">Total Query Cost</div>
          <div className="text-lg font-semibold">{summary.totalCost > 0 ? summary.totalCost.toFixed(2) : 'N/A'}</div>
        </div>
        <div className={`${card} ${summary.fullScans.length ? 'text-amber-600' : 'text-green-600'}`}>
          <div className="text-xs text-[var(--text-muted)]">Scan Health</div>
          <div className="flex items-center gap-1 text-lg font-semibold">
            {summary.fullScans.length ? (
              <>
                <AlertTriangle size={16} /> {summary.fullScans.length} Full Table Scan
              </>
            ) : (
              <>
                <CheckCircle2 size={16} /> All Indexes Utilized
              </>
            )}
          </div>
        </div>
        <div className={card}>
          <div className="text-xs text-[var(--text-muted)]">Tables Involved</div>
          <div className="text-lg font-semibold">
            {n} {n === 1 ? 'Table' : 'Tables'}
          </div>
        </div>
        <div className={card}>
          <div className="text-xs text-[var(--text-muted)]">Rows Examined</div>
          <div className="text-lg font-semibold">{rowsExaminedText(summary)}</div>
        </div>
      </div>
      {summary.fullScans.length > 0 && (
        <div className="rounded border border-amber-500 bg-amber-500/10 p-2 text-xs">
          <div className="mb-1 font-semibold">Optimization Recommendation</div>
          {summary.fullScans.map((t, i) => (
            <div key={i}>
              Table {t.tableName} is using a full table scan (ALL) examining{' '}
              {t.rowsKnown ? fmt(t.rowsExamined) : 'an unknown number of'} rows. Consider adding a composite index on
              WHERE clause and JOIN foreign key columns.
            </div>
          ))}
        </div>
      )}
      <div className="text-xs font-semibold">Execution Hierarchy &amp; Heatmap</div>
      <ExplainNodeCard node={(planData as PlanNode).query_block} />
    </div>
  );
}
