// Reading maintenance result rows (ANALYZE/CHECK/OPTIMIZE/REPAIR TABLE) and their overall status.

export interface MaintenanceRow {
  Table?: string;
  Op?: string;
  Msg_type?: string;
  Msg_text?: string;
  table?: string;
  op?: string;
  msg_type?: string;
  msg_text?: string;
}

const str = (v: unknown) => (v === undefined || v === null ? undefined : String(v));

export function readMaintenanceRow(r: MaintenanceRow) {
  return {
    table: str(r.Table ?? r.table),
    op: str(r.Op ?? r.op),
    msgType: str(r.Msg_type ?? r.msg_type),
    msgText: str(r.Msg_text ?? r.msg_text),
  };
}

export type MaintenanceStatus = 'success' | 'warning' | 'failure';

export function messageLooksOk(text: string | undefined): boolean {
  const t = (text ?? '').toLowerCase();
  return t.includes('ok') || t.includes('up to date');
}

/**
 * The outcome of a maintenance run. Any row of type "error" makes it a failure and
 * any row of type "warning" a warning, whatever the other rows say; otherwise it is
 * a success when there are no rows or some row's text reads "ok"/"up to date".
 */
export function maintenanceStatus(rows: MaintenanceRow[]): MaintenanceStatus {
  if (rows.length === 0) return 'success';
  const read = rows.map(readMaintenanceRow);
  if (read.some((r) => (r.msgType ?? '').toLowerCase() === 'error')) return 'failure';
  if (read.some((r) => (r.msgType ?? '').toLowerCase() === 'warning')) return 'warning';
  return read.some((r) => messageLooksOk(r.msgText)) ? 'success' : 'warning';
}

export const MAINTENANCE_STATUS_TEXT: Record<MaintenanceStatus, string> = {
  success: 'Completed Successfully',
  warning: 'Completed with Warnings',
  failure: 'Completed with Errors',
};

/** A maintenance dialog's state once a successful reply is in: its rows, and the service's duration or ours. */
export function maintainDone(reply: { rows?: unknown; duration?: unknown }, measuredMs: number) {
  return {
    isLoading: false,
    rows: (reply.rows as MaintenanceRow[]) ?? [],
    duration: typeof reply.duration === 'number' ? reply.duration : measuredMs,
    error: null,
  };
}
