// Saved queries: the service keeps them, local storage mirrors them so lists show at once and
// still show when the service cannot be reached.

export interface SavedQueryRecord {
  id?: string;
  name: string;
  sql: string;
  database?: string;
  connectionId?: string;
  createdAt?: string;
  updatedAt?: string;
}

interface Reply {
  success?: boolean;
  error?: string;
}

export interface SavedQueriesApi {
  getSavedQueries(database?: string, connectionId?: string): Promise<Reply & { queries?: SavedQueryRecord[] }>;
  saveQuery(query: SavedQueryRecord): Promise<Reply & { query?: SavedQueryRecord }>;
  deleteSavedQuery(id: string): Promise<Reply>;
  renameSavedQuery(id: string, name: string): Promise<Reply & { query?: SavedQueryRecord }>;
  duplicateSavedQuery(id: string, name?: string): Promise<Reply & { query?: SavedQueryRecord }>;
}

export const SAVED_QUERIES_CACHE_KEY = 'zorvasql_saved_queries_cache_v1';
export const SAVED_QUERIES_EVENT = 'zorva:saved-queries-updated';

const isRecord = (v: unknown): v is SavedQueryRecord =>
  !!v && typeof v === 'object' && typeof (v as SavedQueryRecord).name === 'string';

export function readSavedQueryCache(): SavedQueryRecord[] {
  try {
    const raw = localStorage.getItem(SAVED_QUERIES_CACHE_KEY);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isRecord) : [];
  } catch {
    return [];
  }
}

export function writeSavedQueryCache(list: readonly SavedQueryRecord[]): void {
  try {
    localStorage.setItem(SAVED_QUERIES_CACHE_KEY, JSON.stringify(list));
  } catch {
    /* the cache is a convenience: a refused write only loses the offline copy */
  }
}

export function notifySavedQueriesUpdated(database: string | undefined): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(SAVED_QUERIES_EVENT, { detail: { database: database ?? '' } }));
}

const sameName = (a?: string, b?: string) => (a ?? '').toLowerCase() === (b ?? '').toLowerCase();

/** Whether a cached entry stands for a list of (database, connection id). */
export function matchesSavedQuery(q: SavedQueryRecord, database?: string, connectionId?: string): boolean {
  if (database) {
    if (!q.database || !sameName(q.database, database)) return false;
  }
  if (connectionId && q.connectionId && q.connectionId !== connectionId) return false;
  return true;
}

/** The id as a path segment: the service's ids are URL-safe, anything else is encoded. */
const pathId = (id: string) => encodeURIComponent(id);

export async function loadSavedQueries(
  api: SavedQueriesApi,
  database?: string,
  connectionId?: string,
): Promise<SavedQueryRecord[]> {
  try {
    const reply = await api.getSavedQueries(database || undefined, connectionId || undefined);
    if (reply?.success && Array.isArray(reply.queries)) {
      const queries = reply.queries;
      if (!database && !connectionId) {
        writeSavedQueryCache(queries);
      } else {
        const ids = new Set(queries.map((q) => q.id));
        const kept = readSavedQueryCache().filter((q) => {
          if (q.id !== undefined && ids.has(q.id)) return false;
          if (database) return !sameName(q.database, database);
          return q.connectionId !== connectionId;
        });
        writeSavedQueryCache([...queries, ...kept]);
      }
      return queries;
    }
  } catch (err) {
    console.warn('[SavedQueries] Failed to fetch from backend, using cache:', err);
  }
  return readSavedQueryCache().filter((q) => matchesSavedQuery(q, database, connectionId));
}

export async function storeSavedQuery(api: SavedQueriesApi, query: SavedQueryRecord): Promise<SavedQueryRecord> {
  const reply = await api.saveQuery(query);
  if (!reply?.success || !reply.query) throw new Error(reply?.error || 'Failed to save query');
  const stored = reply.query;
  const cache = readSavedQueryCache();
  const at = cache.findIndex((q) => q.id !== undefined && q.id === stored.id);
  if (at >= 0) cache[at] = stored;
  else cache.unshift(stored);
  writeSavedQueryCache(cache);
  notifySavedQueriesUpdated(stored.database);
  return stored;
}

export async function removeSavedQuery(api: SavedQueriesApi, id: string, database?: string): Promise<void> {
  const reply = await api.deleteSavedQuery(pathId(id));
  if (!reply?.success) throw new Error(reply?.error || 'Failed to delete query');
  writeSavedQueryCache(readSavedQueryCache().filter((q) => q.id !== id));
  notifySavedQueriesUpdated(database);
}

export async function renameStoredQuery(
  api: SavedQueriesApi,
  id: string,
  name: string,
  database?: string,
): Promise<SavedQueryRecord> {
  const reply = await api.renameSavedQuery(pathId(id), name);
  if (!reply?.success || !reply.query) throw new Error(reply?.error || 'Failed to rename query');
  const renamed = reply.query;
  writeSavedQueryCache(readSavedQueryCache().map((q) => (q.id === id ? renamed : q)));
  notifySavedQueriesUpdated(database);
  return renamed;
}

export async function duplicateStoredQuery(
  api: SavedQueriesApi,
  id: string,
  name: string | undefined,
  database?: string,
): Promise<SavedQueryRecord> {
  const reply = await api.duplicateSavedQuery(pathId(id), name ?? '');
  if (!reply?.success || !reply.query) throw new Error(reply?.error || 'Failed to duplicate query');
  const copy = reply.query;
  writeSavedQueryCache([copy, ...readSavedQueryCache()]);
  notifySavedQueriesUpdated(database);
  return copy;
}

/** Whether a change event for `eventDatabase` concerns a list of `database`. */
export function savedQueryEventConcerns(eventDatabase: string | undefined, database: string | undefined): boolean {
  return !eventDatabase || !database || sameName(eventDatabase, database);
}
