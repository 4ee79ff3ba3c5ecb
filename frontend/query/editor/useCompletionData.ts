// The completion data of one connection and database for an SQL editor, from the shared cache.
import { useEffect, useRef } from 'react';
import { connectionKey, backendApi, escapeSqlText, type ConnectionProfile } from '../deps';
import {
  completionCacheKey,
  completionColumnsSql,
  emptyCompletionData,
  subscribeCompletion,
  type CompletionData,
} from './completion';

/** A ref that always holds the latest completion data; every tab on the same connection and database shares them. */
export function useCompletionData(connection: ConnectionProfile | null | undefined, database: string | undefined) {
  const completionData = useRef<CompletionData>(emptyCompletionData());
  useEffect(() => {
    completionData.current = emptyCompletionData();
    if (!connection || !database) return;
    const conn = connection;
    const key = completionCacheKey(connectionKey(conn), database);
    return subscribeCompletion(
      key,
      {
        loadTables: async () => {
          const r = await backendApi.getSchemaObjects(conn, database, { namesOnly: true });
          return r?.success && Array.isArray(r.tables) ? r.tables.map((t) => t.name) : null;
        },
        loadColumnRows: async () => {
          const r = await backendApi.executeQuery(
            conn,
            database,
            completionColumnsSql(database, (v) => escapeSqlText(v, conn.type)),
          );
          return r?.success && Array.isArray(r.rows) ? (r.rows as Record<string, unknown>[]) : null;
        },
      },
      (data) => {
        completionData.current = data;
      },
    );
  }, [connection, database]);
  return completionData;
}
