// Storage of the REST mode: collections, environments, history and the active environment in local
// storage; the credential fields of saved requests (bearer token, basic password, API key value) go
// to the host's credential store, one entry per request, and never into local storage. Without the
// host they live only in the page's memory.
import { backendApi, isHostRuntime, readText, removeKey, StorageKeys, writeText } from './deps';
import {
  base36,
  seedCollections,
  seedEnvironments,
  type ApiCollection,
  type ApiEnvironment,
  type ApiHistoryEntry,
  type ApiRequest,
  type ApiResponseRecord,
} from './model';

export const HISTORY_LIMIT = 50;
/** Account names of request secrets in the credential store; a connection id never contains ':'. */
export const SECRET_ACCOUNT_PREFIX = 'zorva-api-request:';

const startedAt = Date.now();

function loadList<T>(key: string, seed: () => T[], what: string): T[] {
  const text = readText(key);
  if (text === null || text === '') {
    writeText(key, JSON.stringify(seed()));
    return seed();
  }
  try {
    const parsed: unknown = JSON.parse(text);
    if (Array.isArray(parsed)) return parsed as T[];
    throw new Error('not a list');
  } catch (err) {
    console.error(`Failed to load ${what}`, err);
    return seed();
  }
}

function saveList(key: string, list: unknown[], what: string): void {
  let ok: boolean;
  try {
    ok = writeText(key, JSON.stringify(list));
  } catch {
    ok = false;
  }
  if (!ok) console.error(`Failed to save ${what}`);
}

export interface RequestSecrets {
  bearerToken?: string;
  basicPass?: string;
  apiKeyValue?: string;
}

export function secretsOf(request: ApiRequest): RequestSecrets {
  const a = request.auth ?? { type: 'none' };
  return { bearerToken: a.bearerToken ?? '', basicPass: a.basicPass ?? '', apiKeyValue: a.apiKeyValue ?? '' };
}

function hasSecrets(s: RequestSecrets): boolean {
  return Boolean(s.bearerToken || s.basicPass || s.apiKeyValue);
}

/** The request without its credential values. */
export function withoutSecrets(request: ApiRequest): ApiRequest {
  const auth = { ...(request.auth ?? { type: 'none' }) };
  delete auth.bearerToken;
  delete auth.basicPass;
  delete auth.apiKeyValue;
  return { ...request, auth };
}

function requestIds(list: ApiCollection[]): Set<string> {
  const ids = new Set<string>();
  for (const c of list) for (const r of c.requests ?? []) ids.add(r.id);
  return ids;
}

export function loadCollections(): ApiCollection[] {
  return loadList(StorageKeys.apiCollections, () => seedCollections(startedAt), 'collections');
}

/**
 * Writes the collections without credential values. In the host, each request's secrets go to the
 * credential store (and the entries of requests without secrets, or no longer saved, are removed);
 * the promise settles when the store has answered.
 */
export function saveCollections(list: ApiCollection[]): Promise<void> {
  let previous = new Set<string>();
  try {
    const old: unknown = JSON.parse(readText(StorageKeys.apiCollections) ?? '[]');
    if (Array.isArray(old)) previous = requestIds(old as ApiCollection[]);
  } catch {
    // an unreadable old value names no requests
  }
  saveList(
    StorageKeys.apiCollections,
    list.map((c) => ({ ...c, requests: (c.requests ?? []).map(withoutSecrets) })),
    'collections',
  );
  if (!isHostRuntime()) return Promise.resolve();

  const calls: Promise<unknown>[] = [];
  const current = requestIds(list);
  const log = (err: unknown) => console.error('Failed to update the credential store', err);
  for (const c of list) {
    for (const r of c.requests ?? []) {
      const secrets = secretsOf(r);
      const account = SECRET_ACCOUNT_PREFIX + r.id;
      calls.push(
        (hasSecrets(secrets)
          ? backendApi.storeCredentialSecure(account, JSON.stringify(secrets))
          : backendApi.deleteCredentialSecure(account)
        ).catch(log),
      );
    }
  }
  for (const id of previous) {
    if (!current.has(id)) calls.push(backendApi.deleteCredentialSecure(SECRET_ACCOUNT_PREFIX + id).catch(log));
  }
  return Promise.all(calls).then(() => undefined);
}

/** In the host: the collections with each saved request's credential fields filled from the store. */
export async function fillSecrets(list: ApiCollection[]): Promise<ApiCollection[]> {
  if (!isHostRuntime()) return list;
  return Promise.all(
    list.map(async (c) => ({
      ...c,
      requests: await Promise.all(
        (c.requests ?? []).map(async (r) => {
          try {
            const stored = await backendApi.getCredentialSecure(SECRET_ACCOUNT_PREFIX + r.id);
            if (!stored) return r;
            const s = JSON.parse(stored) as RequestSecrets;
            const auth = { ...(r.auth ?? { type: 'none' }) };
            if (s.bearerToken) auth.bearerToken = s.bearerToken;
            if (s.basicPass) auth.basicPass = s.basicPass;
            if (s.apiKeyValue) auth.apiKeyValue = s.apiKeyValue;
            return { ...r, auth };
          } catch (err) {
            console.error('Failed to read a request secret from the credential store', err);
            return r;
          }
        }),
      ),
    })),
  );
}

export function loadEnvironments(): ApiEnvironment[] {
  return loadList(StorageKeys.apiEnvironments, seedEnvironments, 'environments');
}

export function saveEnvironments(list: ApiEnvironment[]): void {
  saveList(StorageKeys.apiEnvironments, list, 'environments');
}

export function getActiveEnvId(): string {
  return readText(StorageKeys.apiActiveEnv) ?? '';
}

export function setActiveEnvId(id: string): void {
  if (id) writeText(StorageKeys.apiActiveEnv, id);
  else removeKey(StorageKeys.apiActiveEnv);
}

export function loadHistory(): ApiHistoryEntry[] {
  const text = readText(StorageKeys.apiHistory);
  if (text === null || text === '') return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (Array.isArray(parsed)) return parsed as ApiHistoryEntry[];
    throw new Error('not a list');
  } catch (err) {
    console.error('Failed to load history', err);
    return [];
  }
}

/** Headers whose values are credentials: never kept in the history. */
const SECRET_HEADERS = new Set(['authorization', 'proxy-authorization', 'cookie']);

/** The snapshot as the history keeps it: no token, password, API key value or credential header. */
export function redactedSnapshot(request: ApiRequest): ApiRequest {
  const auth = { ...(request.auth ?? { type: 'none' }), bearerToken: '', basicPass: '', apiKeyValue: '' };
  const keyHeader = (request.auth?.apiKeyHeader ?? '').trim().toLowerCase();
  const headers = (request.headers ?? []).map((h) => {
    const name = h.key.trim().toLowerCase();
    return SECRET_HEADERS.has(name) || (keyHeader !== '' && name === keyHeader) ? { ...h, value: '' } : h;
  });
  let params = request.params ?? [];
  if (request.auth?.type === 'apikey' && keyHeader !== '') {
    params = params.map((p) => (p.key.trim().toLowerCase() === keyHeader ? { ...p, value: '' } : p));
  }
  return { ...request, auth, headers, params };
}

/** The most body characters one history entry keeps: the browser's storage holds only a few megabytes. */
export const HISTORY_BODY_CHARS = 100_000;

function historyResponse(response: ApiResponseRecord): ApiResponseRecord {
  const { bodyBase64, ...rest } = response;
  const body = response.body;
  // The received bytes stay with a small entry only; a large one keeps its text, marked as a part.
  const bytesFit = bodyBase64 === undefined || bodyBase64.length <= HISTORY_BODY_CHARS;
  if ((body === undefined || body.length <= HISTORY_BODY_CHARS) && bytesFit) return { ...response };
  return { ...rest, body: (body ?? '').slice(0, HISTORY_BODY_CHARS), bodyTruncated: true };
}

export function addHistoryEntry(snapshot: ApiRequest, response: ApiResponseRecord): void {
  try {
    const entry: ApiHistoryEntry = {
      id: `hist_${Date.now()}_${base36(4)}`,
      request: redactedSnapshot(snapshot),
      response: historyResponse(response),
      timestamp: Date.now(),
    };
    const list = [entry, ...loadHistory().filter((e) => e.id !== entry.id)].slice(0, HISTORY_LIMIT);
    if (!writeText(StorageKeys.apiHistory, JSON.stringify(list))) throw new Error('write refused');
  } catch (err) {
    console.error('Failed to save history item', err);
  }
}

export function clearHistory(): void {
  removeKey(StorageKeys.apiHistory);
}
