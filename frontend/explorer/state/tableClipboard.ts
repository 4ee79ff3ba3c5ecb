// The table clipboard shared by the sidebar and the Objects view.

import { emitCopiedTable, readStoredJson, writeStoredJson } from '../deps';

export const TABLE_CLIPBOARD_KEY = 'zorva_table_clipboard';

export interface TableClipboardEntry {
  tableName: string;
  database: string;
  connId?: string;
}

function isEntry(v: unknown): v is TableClipboardEntry {
  if (!v || typeof v !== 'object') return false;
  const e = v as Record<string, unknown>;
  return (
    typeof e.tableName === 'string' &&
    e.tableName.length > 0 &&
    (e.database === undefined || typeof e.database === 'string') &&
    (e.connId === undefined || e.connId === null || typeof e.connId === 'string')
  );
}

export function setTableClipboard(entry: TableClipboardEntry): void {
  try {
    writeStoredJson(TABLE_CLIPBOARD_KEY, entry);
    emitCopiedTable(entry);
  } catch {
    /* a full or blocked storage only loses the copy */
  }
}

export function getTableClipboard(): TableClipboardEntry | null {
  const v = readStoredJson<unknown>(TABLE_CLIPBOARD_KEY, null);
  if (!isEntry(v)) return null;
  return { tableName: v.tableName, database: v.database ?? '', connId: v.connId ?? undefined };
}

/**
 * A paste may only copy from the connection the entry was copied on: the copy runs
 * on the target connection, where a same-named table would be copied instead.
 */
export function clipboardFromOtherConnection(entry: TableClipboardEntry, targetConnId: string | undefined): boolean {
  return !!entry.connId && entry.connId !== targetConnId;
}

export const OTHER_CONNECTION_PASTE_WARNING =
  'The copied table belongs to another connection. Copying between connections is not supported here; use the data transfer wizard.';
