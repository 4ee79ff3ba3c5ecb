// Copying tables, shared by the tree's menus and the Objects tab: the table clipboard, what the paste and
// duplicate dialog starts from, and the copy itself (structure, then the rows when asked for).

import { showToast, type QueryResult } from '../deps';
import { sqlCopyData, sqlCopyStructure } from '../sql';
import { proposeCopyName } from '../copyName';
import {
  clipboardFromOtherConnection,
  OTHER_CONNECTION_PASTE_WARNING,
  setTableClipboard,
  type TableClipboardEntry,
} from '../tableClipboard';
import { writeClipboardText } from '../clipboardText';

/** What the paste and duplicate dialog copies, and what it proposes. */
export interface CopyRequest {
  sourceTable: string;
  sourceDb: string;
  defaultNewName: string;
  defaultWithData: boolean;
}

/** Puts a table on the table clipboard (and its name on the system clipboard) and says so. */
export function copyTableToClipboard(table: string, database: string, connId: string | undefined): TableClipboardEntry {
  void writeClipboardText(table);
  const entry: TableClipboardEntry = { tableName: table, database, connId };
  setTableClipboard(entry);
  showToast(`Table \`${table}\` copied to clipboard`, 'info');
  return entry;
}

/** A copy of `table` within its database, under a free name. */
export function duplicateRequest(
  table: string,
  database: string,
  tableNames: string[],
  withData: boolean,
): CopyRequest {
  return {
    sourceTable: table,
    sourceDb: database,
    defaultNewName: proposeCopyName(table, tableNames),
    defaultWithData: withData,
  };
}

/**
 * A paste of the clipboard's table into `database`, or null after a warning when the clipboard is empty
 * or holds a table of another connection.
 */
export function pasteRequest(
  entry: TableClipboardEntry | null,
  connId: string | undefined,
  database: string,
  tableNames: string[],
): CopyRequest | null {
  if (!entry) {
    showToast('No table in clipboard to paste. Please Copy a table first.', 'warning');
    return null;
  }
  if (clipboardFromOtherConnection(entry, connId)) {
    showToast(OTHER_CONNECTION_PASTE_WARNING, 'warning');
    return null;
  }
  return {
    sourceTable: entry.tableName,
    sourceDb: entry.database || database,
    defaultNewName: proposeCopyName(entry.tableName, tableNames),
    defaultWithData: true,
  };
}

/**
 * Creates `newName` in `database` like the source table and, with `withData`, copies its rows. Gives the
 * error text when the structure copy failed (nothing was made). A failed row copy only warns (its error,
 * else `dataFallback`): the new, empty table stays.
 */
export async function copyTable(
  run: (sql: string) => Promise<QueryResult | null>,
  database: string,
  newName: string,
  source: Pick<CopyRequest, 'sourceDb' | 'sourceTable'>,
  withData: boolean,
  dataFallback: string,
): Promise<string | null> {
  const res = await run(sqlCopyStructure(database, newName, source.sourceDb, source.sourceTable));
  if (!res || res.success !== true) return (res && res.error) || 'Failed creating table structure';
  if (withData) {
    const data = await run(sqlCopyData(database, newName, source.sourceDb, source.sourceTable));
    if (!data || data.success !== true)
      showToast(`Table structure created, but data copy failed: ${(data && data.error) || dataFallback}`, 'warning');
  }
  return null;
}
