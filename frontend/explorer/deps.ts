// The one place where the explorer reaches the shared core modules. Until a core
// module has landed, a small stand-in of the agreed name and shape lives here.

import type { SchemaObjects, TableStructure } from './records';

export type EngineKind = string;

export interface ConnectionProfile {
  id?: string;
  name?: string;
  type?: string;
  host?: string;
  port?: number | string;
  user?: string;
  password?: string;
  database?: string;
  group?: string;
  environment?: string;
  useSsh?: boolean;
  sshHost?: string;
  sshPort?: number | string;
  sshUsername?: string;
  isSshOnly?: boolean;
  [key: string]: unknown;
}

export interface QueryResult {
  success: boolean;
  error?: string;
  rows?: Record<string, unknown>[];
  fields?: unknown[];
  duration?: number;
  affectedRows?: number;
  results?: { rows?: Record<string, unknown>[] }[];
  [key: string]: unknown;
}

export interface DatabasesReply { success?: boolean; databases?: string[]; error?: string }
export interface MongoCollectionsReply { success?: boolean; collections?: { name: string; count?: number; size?: number }[]; error?: string }
export interface RedisKeysReply { success?: boolean; keys?: { key: string; ttl?: number; type?: string }[]; error?: string }

/** The members of the request object the explorer uses. */
export interface ExplorerApi {
  getDatabases(profile: ConnectionProfile): Promise<DatabasesReply>;
  getMongoDatabases(profile: ConnectionProfile): Promise<DatabasesReply>;
  getMongoCollections(connection: ConnectionProfile, database: string): Promise<MongoCollectionsReply>;
  getRedisKeys(connection: ConnectionProfile, db?: number, pattern?: string, limit?: number): Promise<RedisKeysReply>;
  getSchemaObjects(connection: ConnectionProfile, database: string): Promise<SchemaObjects>;
  getTableStructure(connection: ConnectionProfile, database: string, tableName: string): Promise<TableStructure>;
  getDatabaseFullSchema(connection: ConnectionProfile, database: string): Promise<{ success?: boolean; tables?: unknown; error?: string }>;
  executeQuery(connection: ConnectionProfile, database: string, sql: string): Promise<QueryResult>;
  testConnection(profile: ConnectionProfile): Promise<{ success?: boolean; error?: string; message?: string }>;
}

const API_BASE_URL = 'http://127.0.0.1:39808/api';

async function post<T>(path: string, body: unknown): Promise<T> {
  const res = await fetch(API_BASE_URL + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  try {
    return JSON.parse(text) as T;
  } catch {
    return { success: false, error: text || `HTTP ${res.status}` } as T;
  }
}

export const explorerApi: ExplorerApi = {
  getDatabases: (p) => post('/databases', p),
  getMongoDatabases: (p) => post('/mongo/databases', p),
  getMongoCollections: (connection, database) => post('/mongo/collections', { connection, database }),
  getRedisKeys: (connection, db = 0, pattern = '*', limit = 500) => post('/redis/keys', { connection, db, pattern, limit }),
  getSchemaObjects: (connection, database) => post('/schema/objects', { connection, database }),
  getTableStructure: (connection, database, tableName) => post('/schema/table/structure', { connection, database, tableName }),
  getDatabaseFullSchema: (connection, database) => post('/schema/full', { connection, database }),
  executeQuery: (connection, database, sql) => post('/query', { connection, database, sql }),
  testConnection: (p) => post('/connections/test', p),
};

// ---- SQL quoting (safe forms) -------------------------------------------------

export function quoteIdent(name: string): string {
  return '`' + String(name).replace(/`/g, '``') + '`';
}

const MYSQL_FAMILY = new Set(['mysql', 'mariadb']);

export function escapeSqlText(value: string | null | undefined, engine: EngineKind = 'mysql'): string {
  if (value === null || value === undefined) return 'NULL';
  let v = String(value);
  if (MYSQL_FAMILY.has(String(engine).toLowerCase())) v = v.replace(/\\/g, '\\\\');
  return "'" + v.replace(/'/g, "''") + "'";
}

// ---- UI senders ---------------------------------------------------------------

export type ToastType = 'info' | 'success' | 'warning' | 'error';

function send(name: string, detail: unknown): void {
  if (typeof window === 'undefined') return;
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    /* never throw from a sender */
  }
}

export function showToast(message: string, type: ToastType = 'info', title?: string, duration = 3500): void {
  send('zorva-toast', { message, type, title, duration });
}
export function showError(message: string, title = 'Operation Error', detail?: string): void {
  send('zorva-error', { message, title, detail });
}
export function showLoader(title = 'Processing...', message?: string): void {
  send('zorva-loader', { visible: true, title, message });
}
export function hideLoader(): void {
  send('zorva-loader', { visible: false });
}

// ---- Events -------------------------------------------------------------------

export const CLOSE_CONTEXT_MENUS = 'close-context-menus';
export const COPIED_TABLE_EVENT = 'zorva-copied-table';
export const SAVED_QUERIES_UPDATED = 'zorva:saved-queries-updated';

export function closeAllContextMenus(): void {
  send(CLOSE_CONTEXT_MENUS, undefined);
}
export function emitCopiedTable(entry: unknown): void {
  send(COPIED_TABLE_EVENT, entry);
}

// ---- Local storage ------------------------------------------------------------

export function readStoredJson<T>(key: string, fallback: T): T {
  try {
    const raw = localStorage.getItem(key);
    if (raw === null) return fallback;
    return JSON.parse(raw) as T;
  } catch {
    return fallback;
  }
}
export function writeStoredJson(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

// ---- Connection helpers -------------------------------------------------------

export function isSshServerEntry(p: ConnectionProfile): boolean {
  return p.type === 'ssh' || p.isSshOnly === true;
}
