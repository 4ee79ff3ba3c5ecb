// Pure rules of a query run: what the reply selects, what the history and status bar get,
// and when and how the desktop is told.
import type { ResultRows } from '../reply/resultTable';

export interface ReplySet {
  type?: string;
  /** Row objects, or the compact table a run through the reply Worker brings. */
  rows?: ResultRows;
  fields?: { name: string; columnType?: string; schema?: string; table?: string }[];
  affectedRows?: number;
  totalRows?: number;
  duration?: number;
  /** The service cut the rows at its result limit. */
  truncated?: boolean;
}

export interface RunReply extends ReplySet {
  success?: boolean;
  error?: string;
  durationMs?: number;
  results?: ReplySet[];
  summary?: { error?: number; [k: string]: unknown };
  /** Only the first rows are here: the rest of the reply is still arriving. */
  arriving?: boolean;
}

export type SubTab = `result_${number}` | 'explain' | 'message' | 'summary';

export const NOTIFY_AFTER_MS = 3000;
export const NOTIFY_ERROR_AFTER_MS = 2000;

/** The run text: an explicit text, else a non-blank selection, else the whole text; null when blank. */
export function pickRunText(explicit: string | undefined, selection: string, whole: string): string | null {
  const text = explicit ?? (selection.trim() ? selection : whole);
  return text.trim() ? text : null;
}

/** The text an explain sends: the whole text trimmed, trailing semicolons removed. */
export function explainText(whole: string): string | null {
  const t = whole.trim().replace(/[;\s]+$/, '');
  return t ? t : null;
}

/** Whether the reply is shown as a result (success, or a script report). */
export const isShownReply = (r: RunReply | null | undefined): boolean => !!r && (r.success === true || !!r.summary);

export function resultSets(r: RunReply | null | undefined): ReplySet[] {
  if (!r) return [];
  if (Array.isArray(r.results) && r.results.length > 0) return r.results;
  return [
    {
      type: r.type,
      rows: r.rows,
      affectedRows: r.affectedRows,
      totalRows: r.totalRows,
      duration: r.duration,
      fields: r.fields,
      truncated: r.truncated,
    },
  ];
}

/** What a result cut at the service's limit says about itself. */
export const shownRowsText = (rows: number): string => `Showing the first ${rows.toLocaleString('en-US')} rows`;

/** Rows shown of a result cut at the limit (the first such set of the reply), else undefined. */
export function shownRowsOf(r: RunReply): number | undefined {
  const cut = resultSets(r).find((s) => s.truncated);
  return cut ? (cut.rows?.length ?? 0) : undefined;
}

export function subTabAfterRun(r: RunReply): SubTab {
  if (r.summary) {
    const anyRows = (r.results ?? []).some((s) => s.type === 'SELECT' && (s.rows?.length ?? 0) > 0);
    return anyRows ? 'result_0' : 'summary';
  }
  return (r.rows?.length ?? 0) > 0 ? 'result_0' : 'message';
}

export function rowCountOf(r: RunReply): number {
  return r.type === 'SELECT' ? (r.totalRows ?? 0) : (r.affectedRows ?? 0);
}

/** An error's message, else the fallback. */
export const errorText = (err: unknown, fallback: string): string =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

export const durationOf = (r: RunReply): number => r.duration ?? r.durationMs ?? 0;

export function shouldNotify(elapsedMs: number, hidden: boolean, threshold = NOTIFY_AFTER_MS): boolean {
  return hidden || elapsedMs > threshold;
}

/** A script whose statements failed is not reported as a success. */
export function finishedWithErrors(r: RunReply): boolean {
  return r.success === false || (r.summary?.error ?? 0) > 0;
}

export function successNotification(r: RunReply, elapsedMs: number): { title: string; body: string } {
  const body = `Executed in ${(elapsedMs / 1000).toFixed(1)}s (${rowCountOf(r)} rows affected/retrieved)`;
  return { title: finishedWithErrors(r) ? 'Query Finished with Errors' : 'Query Succeeded', body };
}
