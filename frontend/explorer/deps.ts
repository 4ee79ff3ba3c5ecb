// The one place where the explorer reaches the shared core modules.

import {
  backendApi,
  connectionKey,
  emit,
  readJson,
  writeJson,
  type ConnectionProfile,
  type QueryResult,
  type SchemaObjects,
  type SchemaObjectsOptions,
  type TableStructure,
  type ApiResult,
} from '../core';

export { quoteIdent, escapeSqlText } from '../core';
export { connectionKey, listen } from '../core';
export { DEFAULT_ENGINE_ID, engineById, engineOf, type EngineIcon } from '../core';
export { showToast, showError, showLoader, hideLoader } from '../core';
export { NotBuiltNotice, DialogFrame, DialogCloseButton, keyShortcuts } from '../core';
export { entersHeadings, headingKey } from '../core';
// The one rule telling SSH/SFTP entries from database connections (it also picks the edit dialog).
export { isSshServerEntry } from '../connections';
export type { ConnectionProfile, QueryResult } from '../core';

export interface DatabasesReply {
  success?: boolean;
  databases?: string[];
  error?: string;
}
export interface MongoCollectionsReply {
  success?: boolean;
  collections?: { name: string; count?: number; size?: number }[];
  error?: string;
}
export interface RedisKeysReply {
  success?: boolean;
  keys?: { key: string; ttl?: number; type?: string }[];
  error?: string;
}

/** The members of the request object the explorer uses (tests hand in a fake). */
export interface ExplorerApi {
  getDatabases(profile: ConnectionProfile): Promise<DatabasesReply>;
  getMongoDatabases(profile: ConnectionProfile): Promise<DatabasesReply>;
  getMongoCollections(connection: ConnectionProfile, database: string): Promise<MongoCollectionsReply>;
  getRedisKeys(connection: ConnectionProfile, db?: number, pattern?: string, limit?: number): Promise<RedisKeysReply>;
  getSchemaObjects(
    connection: ConnectionProfile,
    database: string,
    options?: SchemaObjectsOptions,
  ): Promise<SchemaObjects>;
  getTableStructure(connection: ConnectionProfile, database: string, tableName: string): Promise<TableStructure>;
  getDatabaseFullSchema(connection: ConnectionProfile, database: string): Promise<ApiResult & { tables?: unknown }>;
  executeQuery(connection: ConnectionProfile, database: string, sql: string): Promise<QueryResult>;
  testConnection(profile: ConnectionProfile): Promise<ApiResult>;
}

export const explorerApi: ExplorerApi = backendApi as unknown as ExplorerApi;

export const CLOSE_CONTEXT_MENUS = 'close-context-menus';

export function closeAllContextMenus(): void {
  emit('close-context-menus');
}
export function emitCopiedTable(entry: unknown): void {
  emit('zorva-copied-table', entry);
}

export function readStoredJson<T>(key: string, fallback: T): T {
  return readJson<T>(key, fallback);
}
export function writeStoredJson(key: string, value: unknown): void {
  if (!writeJson(key, value)) throw new Error(`Failed to store ${key}`);
}

/** Tells the workspace that a connection's schema (or one database of it) may have changed. */
export function announceSchemaChanged(connection: ConnectionProfile, database?: string): void {
  emit(
    'zorva:schema-changed',
    database === undefined
      ? { connectionId: connectionKey(connection) }
      : { connectionId: connectionKey(connection), database },
  );
}
export { NamePromptDialog, type PendingDeletion, useConnectionGroups } from '../connections';
export {
  type ColumnInfo,
  DeleteConfirmDialog,
  type IndexRow,
  type NamedObject,
  type SchemaObjects,
  type TableStructure,
  type TableSummary,
  backendApi,
  showConfirm,
  useVirtualRows,
} from '../core';
export {
  SavedQueryContextMenu,
  SavedQueryItem,
  type SavedQueryMenuState,
  type SavedQueryRecord,
  duplicateStoredQuery,
  removeSavedQuery,
  renameStoredQuery,
  useSavedQueries,
} from '../query';
