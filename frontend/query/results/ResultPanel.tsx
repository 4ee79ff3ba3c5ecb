// The strip of result sub-tabs and the body it selects.
import { Loader2 } from 'lucide-react';
import ResultsGrid, { type CellChangeHandler } from './ResultsGrid';
import VisualExplain from '../explain/VisualExplain';
import { resultSets, shownRowsText, type RunReply, type SubTab } from '../run/runFlow';

export interface ResultPanelProps {
  executing: boolean;
  result: RunReply | null;
  error: string | null;
  activeResultSubtab: SubTab;
  activeResultIdx: number;
  explainResult: unknown;
  inferredTableName?: string | null;
  isDark?: boolean;
  isActive?: boolean;
  /** Counts runs, so every finished run starts a fresh grid. */
  runSerial?: number;
  onSelectSubtab: (id: SubTab, index?: number) => void;
  onCellChange?: CellChangeHandler;
  /** Why the cells of the shown set cannot be edited (null = editable). */
  readOnlyReason?: string | null;
}

export default function ResultPanel(p: ResultPanelProps) {
  const sets = resultSets(p.result);
  const current = sets[p.activeResultIdx] ?? sets[0];
  const summary = p.result?.summary as
    | {
        processedQuery?: unknown;
        startTime?: string;
        success?: unknown;
        endTime?: string;
        error?: number;
        elapsedTime?: string;
        statements?: { query: string; message?: string; queryTime?: string; durationMs?: number; success?: boolean }[];
      }
    | undefined;
  const tab = (id: SubTab, label: React.ReactNode, extra = '', index?: number) => (
    <button
      key={id}
      className={`flex items-center gap-1 border-b-2 px-3 py-1 ${p.activeResultSubtab === id ? 'border-[var(--blue)] text-[var(--blue)]' : 'border-transparent'} ${extra}`}
      onClick={() => p.onSelectSubtab(id, index)}
    >
      {label}
    </button>
  );
  const curRows = current?.rows?.length ?? 0;
  // Only the first rows are here yet: they are shown, read-only, while the rest arrives.
  const arriving = !!p.result?.arriving;
  const more = arriving ? '+' : '';

  let body: React.ReactNode;
  if (p.executing && !arriving) {
    body = (
      <div className="flex items-center gap-2 p-4 text-sm">
        <Loader2 className="animate-spin" size={16} /> Executing SQL statement...
      </div>
    );
  } else if (p.activeResultSubtab === 'message') {
    body = p.error ? (
      <div className="error-box m-3 rounded p-3 text-sm" data-testid="query-error">
        <div className="font-semibold">SQL Execution Error:</div>
        <div className="whitespace-pre-wrap break-all">{p.error}</div>
      </div>
    ) : p.result ? (
      <div className="p-3 text-sm" data-testid="query-message">
        <div className="font-semibold text-[var(--green)]">Execution completed successfully</div>
        <div>Type: {p.result.type || 'STATEMENT'}</div>
        <div>Execution Time: {p.result.duration}ms</div>
        {p.result.affectedRows !== undefined && <div>Affected Rows: {p.result.affectedRows}</div>}
        {p.result.totalRows !== undefined && <div>Total Rows: {p.result.totalRows}</div>}
      </div>
    ) : (
      <div className="p-3 text-sm text-[var(--text-muted)]">
        Press <strong>Run</strong> or <strong>⌘R / ⌘Enter</strong> to execute query.
      </div>
    );
  } else if (p.activeResultSubtab === 'summary' && summary) {
    body = (
      <div className="p-3 text-xs" data-testid="query-summary">
        <div className="mb-2 grid grid-cols-2 gap-x-6 gap-y-1">
          <div>Processed Query: {String(summary.processedQuery ?? '')}</div>
          <div>Start Time: {summary.startTime}</div>
          <div>Success: {String(summary.success ?? '')}</div>
          <div>End Time: {summary.endTime}</div>
          <div className={(summary.error ?? 0) > 0 ? 'font-semibold text-red-600' : ''}>
            Error: {summary.error ?? 0}
          </div>
          <div>Elapsed Time: {summary.elapsedTime}</div>
        </div>
        {summary.statements && summary.statements.length > 0 ? (
          <div className="max-h-[420px] overflow-auto">
            <table className="w-full">
              <thead>
                <tr className="text-left">
                  <th>Query</th>
                  <th>Message</th>
                  <th>Query Time</th>
                </tr>
              </thead>
              <tbody>
                {summary.statements.map((s, i) => (
                  <tr key={i} className={s.success === false ? 'text-red-600' : ''}>
                    <td className="max-w-[360px] truncate" title={s.query}>
                      {s.query}
                    </td>
                    <td className="max-w-[360px] truncate" title={s.message}>
                      {s.message}
                    </td>
                    <td>{s.queryTime ?? `${s.durationMs ?? 0}ms`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className="text-[var(--text-muted)]">No statement execution reports</div>
        )}
      </div>
    );
  } else if (p.activeResultSubtab === 'explain' && p.explainResult) {
    body = <VisualExplain planData={p.explainResult} />;
  } else if (current && curRows > 0) {
    body = (
      <div className="flex h-full min-h-0 flex-col">
        {current.truncated && (
          <div
            className="border-b border-amber-500 bg-amber-500/10 px-3 py-1 text-xs text-amber-700"
            role="status"
            data-testid="result-truncated"
          >
            {shownRowsText(curRows)} — the result is larger than the result limit; add a WHERE clause or LIMIT to see
            the rest.
          </div>
        )}
        <div className="min-h-0 flex-1">
          <ResultsGrid
            key={`${p.runSerial ?? 0}:${sets.indexOf(current)}`}
            data={current.rows ?? []}
            fields={current.fields ?? []}
            duration={current.duration}
            onCellChange={p.onCellChange}
            readOnlyReason={arriving ? 'The rest of the rows are still arriving…' : p.readOnlyReason}
            arriving={arriving}
            tableName={p.inferredTableName}
            isDark={p.isDark}
            isActive={p.isActive}
          />
        </div>
      </div>
    );
  } else {
    body = (
      <div className="p-3 text-sm text-[var(--text-muted)]">
        <div>No results to display</div>
        <div>
          Type a query above and click <strong>Run</strong>
        </div>
      </div>
    );
  }

  return (
    <div
      className="flex h-full min-h-0 flex-col bg-[var(--bg-window)] text-[var(--text-main)]"
      data-testid="result-panel"
    >
      <div className="flex items-center border-b border-[var(--border)] bg-[var(--bg-toolbar)] text-xs">
        {sets.length > 0 &&
          p.result &&
          sets.map((s, i) =>
            tab(
              `result_${i}`,
              <>
                Result {i + 1}
                {(s.rows?.length ?? 0) > 0 && (
                  <span className="rounded bg-[var(--blue-bg)] px-1 text-[10px]">
                    {s.rows!.length}
                    {more}
                  </span>
                )}
              </>,
              '',
              i,
            ),
          )}
        {p.explainResult != null && tab('explain', 'Explain Plan')}
        {tab(
          'message',
          <>Messages{p.error && <span className="h-1.5 w-1.5 rounded-full bg-red-600" />}</>,
          p.error ? 'text-[var(--red)]' : '',
        )}
        {summary &&
          tab(
            'summary',
            <>
              Summary{' '}
              {(summary.error ?? 0) > 0 ? (
                <span className="rounded bg-red-600 px-1 text-[10px] text-white">{summary.error} err</span>
              ) : (
                <span className="rounded bg-[var(--green)] px-1 text-[10px] text-white">
                  {String(summary.processedQuery ?? '')}
                </span>
              )}
            </>,
          )}
        <div className="ml-auto px-2 text-[var(--text-muted)]">
          {p.result?.duration !== undefined && <>Execution: {p.result.duration}ms </>}
          {curRows > 0 && (
            <>
              | Rows: {curRows.toLocaleString()}
              {more}
            </>
          )}
          {current?.truncated && (
            <span className="text-amber-700" data-testid="result-truncated-count">
              {' '}
              ({shownRowsText(curRows)})
            </span>
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-hidden">{body}</div>
    </div>
  );
}
