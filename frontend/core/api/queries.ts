import type { ApiResult, ConnectionProfile, ExplainResult, QueryResult, SavedQuery } from '../types';
import { del, get, post, query } from './request';

export interface SavedQueriesReply extends ApiResult {
  queries?: SavedQuery[];
}

export interface SavedQueryReply extends ApiResult {
  query?: SavedQuery;
}

export const queriesApi = {
  executeQuery: (connection: ConnectionProfile, database: string | undefined, sql: string) =>
    post<QueryResult>('/query', { connection, database, sql }),
  /** An edit or delete of one row, found by its key: the service keeps it only when it changed exactly that
   *  row, and otherwise undoes it and answers a failure (`matchedRows` says how many rows the key reached). */
  executeRowWrite: (connection: ConnectionProfile, database: string | undefined, sql: string) =>
    post<QueryResult>('/query', { connection, database, sql, oneRow: true }),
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
