// Completion of tables, columns and keywords in the query editor, from data loaded once per
// (connection, database) and shared by every query tab that shows that pair.
import type { Completion, CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import { SqlKeywords } from '../core/sql/format';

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

/** The columns of `information_schema.COLUMNS` rows, in reply order. */
export function columnsFromRows(rows: readonly Record<string, unknown>[]): Pick<CompletionData, 'columnsByTable' | 'flatColumns'> {
  const columnsByTable = new Map<string, ColumnEntry[]>();
  const flatColumns: FlatColumn[] = [];
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  for (const row of rows) {
    const tableName = text(row.TABLE_NAME ?? row.table_name);
    const name = text(row.COLUMN_NAME ?? row.column_name);
    const type = text(row.DATA_TYPE ?? row.data_type).toLowerCase();
    const key = tableName.toLowerCase();
    const list = columnsByTable.get(key) ?? [];
    list.push({ name, type });
    columnsByTable.set(key, list);
    flatColumns.push({ name, type, tableName });
  }
  return { columnsByTable, flatColumns };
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
  data: CompletionData;
  loading: Promise<void> | null;
  listeners: Set<(data: CompletionData) => void>;
}

const cache = new Map<string, CacheEntry>();

export function completionCacheKey(connectionId: string, database: string): string {
  return JSON.stringify([connectionId, database]);
}

/**
 * Subscribes to the completion data of a key and loads it when no tab has yet. The listener gets
 * the current data at once and every later successful load. Returns the unsubscribe function.
 */
export function subscribeCompletion(
  key: string,
  loaders: CompletionLoaders,
  listener: (data: CompletionData) => void,
  options: { reload?: boolean } = {},
): () => void {
  let entry = cache.get(key);
  const fresh = !entry;
  if (!entry) {
    entry = { data: emptyCompletionData(), loading: null, listeners: new Set() };
    cache.set(key, entry);
  }
  const e = entry;
  e.listeners.add(listener);
  listener(e.data);
  if ((fresh || options.reload) && !e.loading) {
    const publish = (patch: Partial<CompletionData>) => {
      e.data = { ...e.data, ...patch };
      for (const l of e.listeners) l(e.data);
    };
    const tables = loaders
      .loadTables()
      .then((t) => {
        if (t && t.length) publish({ tables: t });
      })
      .catch(() => {});
    const columns = loaders
      .loadColumnRows()
      .then((rows) => {
        if (rows && rows.length) publish(columnsFromRows(rows));
      })
      .catch(() => {});
    e.loading = Promise.all([tables, columns]).then(() => {
      e.loading = null;
    });
  }
  return () => {
    e.listeners.delete(listener);
  };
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
