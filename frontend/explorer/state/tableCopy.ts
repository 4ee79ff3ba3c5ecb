// Copying tables, shared by the tree's menus and the Objects tab: the table clipboard, what the paste and
// duplicate dialog starts from, and the copy itself (structure, then the rows when asked for).

import { showToast, type QueryResult, type TableStructure } from '../deps';
import { sqlCopyData, sqlCopyStructure } from '../sql/sql';
import { proposeCopyName } from '../sql/copyName';
import {
  clipboardFromOtherConnection,
  OTHER_CONNECTION_PASTE_WARNING,
  setTableClipboard,
  type TableClipboardEntry,
} from './tableClipboard';
import { writeClipboardText } from './clipboardText';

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

/** A column whose value the engine computes (VIRTUAL, STORED or PERSISTENT GENERATED): no INSERT may set it. */
const GENERATED = /\b(VIRTUAL|STORED|PERSISTENT) GENERATED\b/i;

/**
 * The columns a row copy writes: null for all of them (`SELECT *`), or the names of the columns that can be
 * written when the structure shows generated ones. A structure that cannot be read leaves all of them.
 */
export function writableColumns(structure: TableStructure | null): string[] | null {
  const columns = structure?.success === true ? (structure.columns ?? []) : [];
  if (!columns.some((c) => GENERATED.test(c.extra ?? ''))) return null;
  return columns.filter((c) => !GENERATED.test(c.extra ?? '')).map((c) => c.name);
}

/** What a copy came to: nothing made (`error`), or the new table, with its rows unless `dataError`. */
export type CopyOutcome = { made: false; error: string } | { made: true; dataError: string | null };

/**
 * Creates `newName` in `database` like the source table and, with `withData`, copies the rows of the
 * columns that can be written (`structure` reads the source's columns). A failed structure copy made
 * nothing; a failed row copy leaves the new, empty table and gives its error (else `dataFallback`).
 */
export async function copyTable(
  run: (sql: string) => Promise<QueryResult | null>,
  structure: () => Promise<TableStructure | null>,
  database: string,
  newName: string,
  source: Pick<CopyRequest, 'sourceDb' | 'sourceTable'>,
  withData: boolean,
  dataFallback: string,
): Promise<CopyOutcome> {
  const res = await run(sqlCopyStructure(database, newName, source.sourceDb, source.sourceTable));
  if (!res || res.success !== true)
    return { made: false, error: (res && res.error) || 'Failed creating table structure' };
  if (!withData) return { made: true, dataError: null };
  const columns = writableColumns(await structure().catch(() => null));
  const data = await run(sqlCopyData(database, newName, source.sourceDb, source.sourceTable, columns ?? undefined));
  if (!data || data.success !== true) return { made: true, dataError: (data && data.error) || dataFallback };
  return { made: true, dataError: null };
}
