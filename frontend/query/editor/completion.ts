// Completion of tables, columns and keywords in the query editor, from data loaded once per
// (connection, database) and shared by every query tab that shows that pair.
import type { Completion, CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import { SqlKeywords, listen, type SchemaChangedDetail, type SqlToken } from '../deps';

export interface ColumnEntry {
  name: string;
  type: string;
}

export interface FlatColumn extends ColumnEntry {
  tableName: string;
}

export interface CompletionData {
  tables: string[];
  columnsByTable: Map<string, ColumnEntry[]>;
  flatColumns: FlatColumn[];
}

export const emptyCompletionData = (): CompletionData => ({ tables: [], columnsByTable: new Map(), flatColumns: [] });

type ColumnLists = Pick<CompletionData, 'columnsByTable' | 'flatColumns'>;

const cellText = (v: unknown) => (v === null || v === undefined ? '' : String(v));

function addColumnRow(into: ColumnLists, row: Record<string, unknown>): void {
  const tableName = cellText(row.TABLE_NAME ?? row.table_name);
  const name = cellText(row.COLUMN_NAME ?? row.column_name);
  const type = cellText(row.DATA_TYPE ?? row.data_type).toLowerCase();
  const key = tableName.toLowerCase();
  const list = into.columnsByTable.get(key);
  if (list) list.push({ name, type });
  else into.columnsByTable.set(key, [{ name, type }]);
  into.flatColumns.push({ name, type, tableName });
}

/** The columns of `information_schema.COLUMNS` rows, in reply order. */
export function columnsFromRows(rows: readonly Record<string, unknown>[]): ColumnLists {
  const out: ColumnLists = { columnsByTable: new Map(), flatColumns: [] };
  for (const row of rows) addColumnRow(out, row);
  return out;
}

/** Resolves in the page's next idle period (a timer where the page has no idle callbacks). */
function nextIdle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: 500 });
    else setTimeout(resolve, 0);
  });
}

export const COLUMN_ROWS_PER_SLICE = 5000;

/**
 * The same lists as `columnsFromRows`, built in idle time a slice of rows at a time: a database of
 * thousands of tables has hundreds of thousands of columns, and building them at once would hold the
 * page for as long as the tree's expand of that database takes.
 */
export async function columnsFromRowsInSlices(
  rows: readonly Record<string, unknown>[],
  rowsPerSlice = COLUMN_ROWS_PER_SLICE,
): Promise<ColumnLists> {
  const out: ColumnLists = { columnsByTable: new Map(), flatColumns: [] };
  for (let at = 0; at < rows.length; at += rowsPerSlice) {
    await nextIdle();
    const end = Math.min(rows.length, at + rowsPerSlice);
    for (let i = at; i < end; i++) addColumnRow(out, rows[i]);
  }
  return out;
}

export const FLAT_COLUMN_LIMIT = 80;

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The table a qualifier stands for: a table name, or an alias declared as "<table> [AS] q". */
export function resolveQualifier(qualifier: string, doc: string, data: CompletionData): string | null {
  if (data.columnsByTable.has(qualifier)) return qualifier;
  // The first declaration "<table> [AS] q" whose word is a table with columns ("SELECT o" is not one).
  const re = new RegExp(`([A-Za-z0-9_]+)\\s+(?:AS\\s+)?${escapeRe(qualifier)}(?![A-Za-z0-9_])`, 'gi');
  for (const m of doc.matchAll(re)) {
    const table = m[1].toLowerCase();
    if (data.columnsByTable.get(table)?.length) return table;
  }
  return null;
}

/** The completion source over the data returned by `getData` (read at each request). */
export function sqlCompletionSource(getData: () => CompletionData) {
  return (context: CompletionContext): CompletionResult | null => {
    const data = getData();
    const qualified = context.matchBefore(/[\w`]+\.[\w`]*/);
    if (qualified) {
      const dot = qualified.text.indexOf('.');
      const qualifier = qualified.text.slice(0, dot).replace(/`/g, '').toLowerCase();
      const table = resolveQualifier(qualifier, context.state.doc.toString(), data);
      const columns = table ? data.columnsByTable.get(table) : undefined;
      if (table && columns && columns.length) {
        return {
          from: qualified.from + dot + 1,
          options: columns.map<Completion>((c) => ({
            label: c.name,
            type: 'property',
            detail: c.type,
            info: `Column of ${table} (${c.type})`,
            boost: 12,
          })),
        };
      }
    }
    const word = context.matchBefore(/[\w`]*/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    const options: Completion[] = [
      ...data.tables.map<Completion>((name) => ({
        label: name,
        type: 'class',
        detail: 'Table',
        info: `Database Table: ${name}`,
        boost: 8,
      })),
      ...data.flatColumns.slice(0, FLAT_COLUMN_LIMIT).map<Completion>((c) => ({
        label: c.name,
        type: 'property',
        detail: `${c.tableName} (${c.type})`,
        info: `Column in ${c.tableName}`,
        boost: 4,
      })),
      ...SqlKeywords.map<Completion>((k) => ({ label: k, type: 'keyword', boost: 2 })),
    ];
    return { from: word.from, options };
  };
}

// ---- The shared cache ----

export interface CompletionLoaders {
  /** Table names of the database (null when the reply carries none). */
  loadTables(): Promise<string[] | null>;
  /** Rows of the column query (null when the reply fails or is empty). */
  loadColumnRows(): Promise<Record<string, unknown>[] | null>;
}

interface CacheEntry {
  connectionId: string;
  database: string;
  data: CompletionData;
  loading: Promise<void> | null;
  /** A reload was asked for while a load ran: load once more when it ends. */
  again: boolean;
  loaders: CompletionLoaders;
  listeners: Set<(data: CompletionData) => void>;
}

const cache = new Map<string, CacheEntry>();

export function completionCacheKey(connectionId: string, database: string): string {
  return JSON.stringify([connectionId, database]);
}

function keyParts(key: string): [string, string] {
  try {
    const parts: unknown = JSON.parse(key);
    if (Array.isArray(parts) && parts.length === 2) return [String(parts[0]), String(parts[1])];
  } catch {
    /* a key of another form names no connection */
  }
  return [key, ''];
}

function load(e: CacheEntry): void {
  if (e.loading) {
    e.again = true;
    return;
  }
  const publish = (patch: Partial<CompletionData>) => {
    e.data = { ...e.data, ...patch };
    for (const l of e.listeners) l(e.data);
  };
  const tables = e.loaders
    .loadTables()
    .then((t) => {
      if (t && t.length) publish({ tables: t });
    })
    .catch(() => {});
  const columns = e.loaders
    .loadColumnRows()
    .then(async (rows) => {
      // A list that fits one slice is built at once: only large ones wait for idle time.
      if (!rows || !rows.length) return;
      publish(rows.length <= COLUMN_ROWS_PER_SLICE ? columnsFromRows(rows) : await columnsFromRowsInSlices(rows));
    })
    .catch(() => {});
  e.loading = Promise.all([tables, columns]).then(() => {
    e.loading = null;
    if (e.again) {
      e.again = false;
      load(e);
    }
  });
}

let listening = false;
function listenForSchemaChanges(): void {
  if (listening) return;
  listening = true;
  listen('zorva:schema-changed', (detail) => reloadCompletion(detail ?? {}));
}

/**
 * Subscribes to the completion data of a key and loads it when no tab has yet. The listener gets
 * the current data at once and every later successful load. Returns the unsubscribe function.
 * The data are loaded again when the schema may have changed ("zorva:schema-changed").
 */
export function subscribeCompletion(
  key: string,
  loaders: CompletionLoaders,
  listener: (data: CompletionData) => void,
  options: { reload?: boolean } = {},
): () => void {
  listenForSchemaChanges();
  let entry = cache.get(key);
  const fresh = !entry;
  if (!entry) {
    const [connectionId, database] = keyParts(key);
    entry = {
      connectionId,
      database,
      data: emptyCompletionData(),
      loading: null,
      again: false,
      loaders,
      listeners: new Set(),
    };
    cache.set(key, entry);
  }
  const e = entry;
  e.loaders = loaders;
  e.listeners.add(listener);
  listener(e.data);
  if (fresh || options.reload) load(e);
  return () => {
    e.listeners.delete(listener);
  };
}

/**
 * Reads the completion data of the matching entries again (all of a connection when no database is
 * given; everything when no connection is). Entries no tab shows are dropped and load on next use.
 */
export function reloadCompletion(match: SchemaChangedDetail = {}): void {
  for (const [key, e] of cache) {
    if (match.connectionId !== undefined && e.connectionId !== match.connectionId) continue;
    if (match.database !== undefined && e.database !== match.database) continue;
    if (e.listeners.size === 0) cache.delete(key);
    else load(e);
  }
}

const SCHEMA_WORDS = new Set(['CREATE', 'ALTER', 'DROP', 'RENAME', 'TRUNCATE']);

/** Whether a run text holds a statement that changes the schema (tables, columns, views, databases). */
export function changesSchema(statements: readonly SqlToken[][]): boolean {
  return statements.some((st) => st[0]?.kind === 'word' && SCHEMA_WORDS.has(st[0].text.toUpperCase()));
}

/** Forgets every cached entry (tests, and a refresh of the whole workspace). */
export function clearCompletionCache(): void {
  cache.clear();
}

export function completionColumnsSql(database: string, escape: (v: string) => string): string {
  return (
    'SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ' +
    `${escape(database)} ORDER BY TABLE_NAME, ORDINAL_POSITION;`
  );
}
