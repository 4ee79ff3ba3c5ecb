// The run flow of a query tab: one run per key press (a statement that changes data asks first), the
// result shown in one transition, the history entry and the reports after the frame that shows it,
// EXPLAIN, and writing edited result cells back. The tab keeps the history (useQueryHistory), which
// result part is shown (useResultView) and the statement waiting for confirmation; the run reports to them.
import { startTransition, useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import {
  backendApi,
  connectionKey,
  detectModifyingOps,
  emit,
  notifyDesktop,
  type ConnectionProfile,
  type ModifyingOp,
} from '../deps';
import type { HistoryRecord } from './useQueryHistory';
import {
  durationOf,
  errorText,
  explainText,
  isShownReply,
  NOTIFY_ERROR_AFTER_MS,
  pickRunText,
  rowCountOf,
  shouldNotify,
  shownRowsOf,
  subTabAfterRun,
  successNotification,
  type RunReply,
  type SubTab,
} from './runFlow';
import { splitStatements } from './statements';
import { useCellWriter } from '../results/useCellWriter';
import { changesSchema } from '../editor/completion';
import { runQuery, warmReplyWorker } from '../reply/runQuery';
import { whenIdle } from './whenIdle';
import { afterPaint } from './afterPaint';

export interface QueryState {
  isRunning: boolean;
  startTime?: number;
  lastDuration?: number;
  rowCount?: number;
  /** Rows shown when the service cut the result at its limit. */
  shownRows?: number;
  error: string | null;
}

/** The editor's latest values, read by handlers that are installed once. */
export interface LiveEditor {
  text: string;
  selectionText: string;
  connection?: ConnectionProfile | null;
  database: string;
  isActive: boolean;
}

/** A run of statements that change data, waiting for the user's confirmation. */
export interface PendingRun {
  hits: ModifyingOp[];
  text: string;
}

/** Which part of the result panel is shown: a result set, the messages or the plan. */
export function useResultView() {
  const [subtab, setSubtab] = useState<SubTab>('result_0');
  const [resultIdx, setResultIdx] = useState(0);
  return { subtab, setSubtab, resultIdx, setResultIdx };
}

export type ResultView = ReturnType<typeof useResultView>;

interface QueryRunInput {
  live: RefObject<LiveEditor>;
  connection?: ConnectionProfile | null;
  database: string;
  /** Set while a key press is being handled, so one press runs or saves once (shared with Save). */
  triggered: RefObject<boolean>;
  /** Adds a finished run to the tab's history. */
  recordHistory: (entry: HistoryRecord) => void;
  /** The result panel's shown part: a run shows its outcome there. */
  view: ResultView;
  /** A run of statements that change data asks here first instead of running. */
  askToRun: (pending: PendingRun) => void;
  onQueryStateChange?: (s: QueryState) => void;
  /** The tab's own session: its id goes with every run, and every reply tells it whether a transaction is open. */
  session?: { sessionId: string; noteReply: (reply: RunReply | null | undefined) => void };
}

export function useQueryRun({
  live,
  connection,
  database,
  triggered,
  recordHistory,
  view,
  askToRun,
  onQueryStateChange,
  session,
}: QueryRunInput) {
  const [executing, setExecuting] = useState(false);
  const [result, setResult] = useState<RunReply | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [explainResult, setExplainResult] = useState<unknown>(null);
  const { resultIdx, setSubtab, setResultIdx } = view;
  const [runSerial, setRunSerial] = useState(0);
  const [runText, setRunText] = useState('');
  const executingRef = useRef(false);
  // The reply Worker starts while the tab is idle, before its first run needs it.
  useEffect(
    () =>
      whenIdle(() => {
        warmReplyWorker();
        return false;
      }),
    [],
  );
  /** The finished run's history entry and reports, until the frame showing its result is painted. */
  const pendingReport = useRef<(() => void) | null>(null);
  const flushReport = useCallback(() => {
    const report = pendingReport.current;
    pendingReport.current = null;
    report?.();
  }, []);

  const stateRef = useRef((s: QueryState) => onQueryStateChange?.(s));
  stateRef.current = (s: QueryState) => onQueryStateChange?.(s);

  // ---- The cell writer ----
  const { readOnlyReason, onCellChange, clearChecks } = useCellWriter({
    result,
    resultIdx,
    runSerial,
    runText,
    connection,
    database,
    onWritten: (duration) => stateRef.current({ isRunning: false, lastDuration: duration, rowCount: 1, error: null }),
  });

  const execute = useCallback(
    async (sqlText: string) => {
      const { connection: conn, database: db } = live.current;
      if (!conn) {
        setError('No connection selected');
        setSubtab('message');
        return;
      }
      flushReport();
      executingRef.current = true;
      setExecuting(true);
      setError(null);
      setExplainResult(null);
      stateRef.current({ isRunning: true, startTime: Date.now(), error: null });
      const started = performance.now();
      let shown = false;
      // A large reply's first rows are drawn while the rest arrives; the whole reply then takes their
      // place in the same grid (its sort and page stay).
      let early = false;
      const first = (rows: RunReply) => {
        early = true;
        startTransition(() => {
          setResult(rows);
          setRunText(sqlText);
          setRunSerial((s) => s + 1);
          clearChecks();
          setSubtab('result_0');
          setResultIdx(0);
        });
      };
      try {
        const reply = await runQuery(conn, db, sqlText, session?.sessionId, first);
        session?.noteReply(reply);
        const elapsed = performance.now() - started;
        const notify = shouldNotify(elapsed, document.hidden);
        if (reply && isShownReply(reply)) {
          const n = rowCountOf(reply);
          // The result renders as a transition: React builds the new grid in short slices instead of one
          // long task, then shows it, "executing" cleared, in one commit.
          shown = true;
          startTransition(() => {
            setResult(reply);
            setRunText(sqlText);
            if (!early) {
              setRunSerial((s) => s + 1);
              clearChecks();
            }
            setError(reply.error ?? null);
            setSubtab(subTabAfterRun(reply));
            setResultIdx(0);
            setExecuting(false);
          });
          // DDL in the run (even in a script that stopped later): completion reads the schema again.
          if (changesSchema(splitStatements(sqlText, conn.type)))
            emit('zorva:schema-changed', { connectionId: connectionKey(conn), database: db });
          // What the screen does not need waits for the frame that shows the result; a later run
          // delivers it first, so the history and the reports keep the runs' order.
          pendingReport.current = () => {
            recordHistory({
              sql: sqlText,
              status: reply.success ? 'ok' : 'error',
              duration: durationOf(reply),
              rows: n,
            });
            stateRef.current({
              isRunning: false,
              lastDuration: reply.duration ?? reply.durationMs,
              rowCount: n,
              shownRows: shownRowsOf(reply),
              error: reply.error ?? null,
            });
            if (notify) {
              const { title, body } = successNotification(reply, elapsed);
              void notifyDesktop(title, body);
            }
          };
          afterPaint(flushReport);
        } else {
          const message = reply?.error || 'Query execution failed';
          setResult(null);
          setError(message);
          setSubtab('message');
          recordHistory({ sql: sqlText, status: 'error', duration: 0 });
          stateRef.current({ isRunning: false, error: reply?.error || 'Query failed' });
          if (notify) void notifyDesktop('Query Failed', message);
        }
      } catch (err) {
        const elapsed = performance.now() - started;
        const message = errorText(err, 'Database error occurred');
        if (shouldNotify(elapsed, document.hidden, NOTIFY_ERROR_AFTER_MS)) void notifyDesktop('Query Error', message);
        // First rows drawn ahead of a reply that then failed are no result.
        if (early) setResult(null);
        setError(message);
        setSubtab('message');
        recordHistory({ sql: sqlText, status: 'error', duration: 0 });
        stateRef.current({ isRunning: false, error: message });
      } finally {
        executingRef.current = false;
        if (!shown) setExecuting(false);
      }
    },
    [live, recordHistory, flushReport, clearChecks, session, setSubtab, setResultIdx],
  );

  /** The run rule: one run per key press, none while a run executes. */
  const run = useCallback(
    (explicit?: string) => {
      if (executingRef.current || triggered.current) return;
      triggered.current = true;
      setTimeout(() => {
        triggered.current = false;
      }, 0);
      const { text: whole, selectionText: sel, connection: conn } = live.current;
      const target = pickRunText(explicit, sel, whole);
      if (target === null) return;
      const hits = detectModifyingOps(target, conn?.type);
      if (hits.length > 0) {
        askToRun({ hits, text: target });
        return;
      }
      void execute(target);
    },
    [askToRun, execute, live, triggered],
  );

  const explain = useCallback(async () => {
    const { text: whole, connection: conn, database: db } = live.current;
    const q = explainText(whole);
    if (q === null || executingRef.current) return;
    if (!conn) {
      setError('No connection selected');
      setSubtab('message');
      return;
    }
    executingRef.current = true;
    setExecuting(true);
    setError(null);
    try {
      const r = await backendApi.explainQuery(conn, db, q);
      if (r?.success && r.plan) {
        setExplainResult(r.plan);
        setSubtab('explain');
      } else {
        setError(r?.error || 'Explain failed');
        setSubtab('message');
      }
    } catch (err) {
      setError(errorText(err, 'Explain failed'));
      setSubtab('message');
    } finally {
      executingRef.current = false;
      setExecuting(false);
    }
  }, [live, setSubtab]);

  return {
    executing,
    result,
    error,
    explainResult,
    runSerial,
    readOnlyReason,
    onCellChange,
    execute,
    run,
    explain,
  };
}
