import type { ApiResult, ConnectionProfile, ExplainResult, QueryResult, SavedQuery } from '../types';
import { del, get, post, query } from './request';

export interface SavedQueriesReply extends ApiResult {
  queries?: SavedQuery[];
}

export interface SavedQueryReply extends ApiResult {
  query?: SavedQuery;
}

export const queriesApi = {
  /** The workspace's own SQL in MySQL form (its database and table operations, editors, completion): where a
   *  statement also reads as the engine's own, the service gives it the workspace's meaning (DROP DATABASE of
   *  a PostgreSQL schema, TRUNCATE restarting the counter, X'…' as binary). It runs on a pooled session. */
  executeQuery: (connection: ConnectionProfile, database: string | undefined, sql: string) =>
    post<QueryResult>('/query', { connection, database, sql, workspaceSql: true }),
  /** SQL the user wrote: it runs as the engine's own SQL, only MySQL forms the engine cannot read translated.
   *  With `sessionId` (a query tab's), the run uses that tab's own session, kept between its runs. */
  executeUserSql: (connection: ConnectionProfile, database: string | undefined, sql: string, sessionId?: string) =>
    post<QueryResult>('/query', sessionId ? { connection, database, sql, sessionId } : { connection, database, sql }),
  /** Ends a query tab's sessions; what they left open is rolled back. */
  closeQuerySession: (sessionId: string) =>
    post<ApiResult & { closed?: number }>('/query/session/close', { sessionId }),
  /** An edit or delete of one row, found by its key: the service keeps it only when it changed exactly that
   *  row, and otherwise undoes it and answers a failure (`matchedRows` says how many rows the key reached). */
  executeRowWrite: (connection: ConnectionProfile, database: string | undefined, sql: string) =>
    post<QueryResult>('/query', { connection, database, sql, workspaceSql: true, oneRow: true }),
  explainQuery: (connection: ConnectionProfile, database: string | undefined, query: string) =>
    post<ExplainResult>('/profiler/explain', { connection, database, query }),
  getSavedQueries: (database?: string, connectionId?: string) =>
    get<SavedQueriesReply>(`/saved-queries${query({ database, connectionId })}`),
  saveQuery: (savedQuery: SavedQuery) => post<SavedQueryReply>('/saved-queries', savedQuery),
  // Saved-query ids are the service's own URL-safe ids: placed in the path as they come.
  deleteSavedQuery: (id: string) => del<ApiResult>(`/saved-queries/${id}`),
  renameSavedQuery: (id: string, name: string) => post<SavedQueryReply>(`/saved-queries/${id}/rename`, { name }),
  duplicateSavedQuery: (id: string, name: string = '') =>
    post<SavedQueryReply>(`/saved-queries/${id}/duplicate`, { name }),
};
