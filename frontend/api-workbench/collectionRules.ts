// Rules of the REST mode's collections, history and environments, kept free of React so tests call them
// directly: searching, copying, moving requests between collections, and laying stored secrets over the
// requests the tab holds. Every rule returns new lists and leaves its arguments as they were.
import { base36, type ApiCollection, type ApiEnvironment, type ApiHistoryEntry, type ApiRequest } from './model';
import type { WorkingRequest } from './runner';

export const quoted = (name: string) => `"${name}"`;

export function filterCollections(collections: ApiCollection[], query: string): ApiCollection[] {
  if (!query.trim()) return collections;
  const q = query.toLowerCase();
  const out: ApiCollection[] = [];
  for (const c of collections) {
    const requests = c.requests.filter((r) => r.name.toLowerCase().includes(q) || r.url.toLowerCase().includes(q));
    if (requests.length > 0 || c.name.toLowerCase().includes(q)) out.push({ ...c, requests });
  }
  return out;
}

export function filterHistory(history: ApiHistoryEntry[], query: string): ApiHistoryEntry[] {
  if (!query.trim()) return history;
  const q = query.toLowerCase();
  return history.filter((h) =>
    [h.request?.name, h.request?.url, h.request?.method].some((t) => (t ?? '').toLowerCase().includes(q)),
  );
}

/** The request `reqId` of collection `colId`, if both exist. */
export function findRequest(collections: ApiCollection[], colId: string, reqId: string): ApiRequest | undefined {
  return collections.find((c) => c.id === colId)?.requests.find((r) => r.id === reqId);
}

/** A copy of a collection under `id`, its requests under new ids that point at the copy. */
export function copyOfCollection(c: ApiCollection, id: string): ApiCollection {
  return {
    ...c,
    id,
    name: `${c.name} (Copy)`,
    requests: c.requests.map((r) => ({ ...r, id: `req_${base36(9)}`, collectionId: id })),
  };
}

/** A copy of an environment under `id`, its variables under new ids. */
export function copyOfEnvironment(e: ApiEnvironment, id: string): ApiEnvironment {
  return {
    id,
    name: `${e.name} (Copy)`,
    variables: e.variables.map((v) => ({ ...v, id: `v_${base36(7)}` })),
  };
}

/** `req` appended to collection `colId`. */
export function appendRequest(collections: ApiCollection[], colId: string, req: ApiRequest): ApiCollection[] {
  return collections.map((c) => (c.id === colId ? { ...c, requests: [...c.requests, req] } : c));
}

/** The collections without request `reqId` of collection `colId`. */
export function removeRequest(collections: ApiCollection[], colId: string, reqId: string): ApiCollection[] {
  return collections.map((c) => (c.id === colId ? { ...c, requests: c.requests.filter((x) => x.id !== reqId) } : c));
}

/** `updated` taken out of whichever collection holds it and appended to collection `colId`. */
export function moveRequest(collections: ApiCollection[], updated: ApiRequest, colId: string): ApiCollection[] {
  return appendRequest(
    collections.map((c) => ({ ...c, requests: c.requests.filter((r) => r.id !== updated.id) })),
    colId,
    updated,
  );
}

/** The editor's request fields as a saved request of collection `colId` holds them (id and name aside). */
export function workingFields(working: WorkingRequest, colId: string) {
  return {
    method: working.method,
    url: working.url,
    headers: working.headers,
    params: working.params,
    bodyType: working.bodyType,
    body: working.body,
    auth: working.auth,
    timeoutMs: working.timeoutMs,
    insecureSSL: working.insecureSSL,
    followRedirects: working.followRedirects,
    collectionId: colId,
  };
}

/** The editor holding saved request `req`; settings the request leaves unset keep the editor's. */
export function workingWithRequest(w: WorkingRequest, req: ApiRequest): WorkingRequest {
  return {
    ...w,
    name: req.name || 'Request',
    method: req.method || 'GET',
    url: req.url || '',
    params: req.params ?? [],
    headers: req.headers ?? [],
    bodyType: req.bodyType || 'none',
    body: req.body || '',
    auth: req.auth ?? { type: 'none' },
    timeoutMs: req.timeoutMs ? req.timeoutMs : w.timeoutMs,
    insecureSSL: req.insecureSSL ?? w.insecureSSL,
    followRedirects: req.followRedirects ?? w.followRedirects,
  };
}

/** Request `reqId` of collection `colId` with `fields` laid over it. */
export function updateRequest(
  collections: ApiCollection[],
  colId: string,
  reqId: string,
  fields: Partial<ApiRequest>,
): ApiCollection[] {
  return collections.map((c) =>
    c.id === colId ? { ...c, requests: c.requests.map((r) => (r.id === reqId ? { ...r, ...fields } : r)) } : c,
  );
}

/** Credential fields from the store, laid over the requests the tab holds (matched by id). */
export function mergeSecrets(current: ApiCollection[], filled: ApiCollection[]): ApiCollection[] {
  const byId = new Map(filled.flatMap((c) => c.requests).map((r) => [r.id, r.auth]));
  return current.map((c) => ({
    ...c,
    requests: c.requests.map((r) => {
      const auth = byId.get(r.id);
      if (!auth) return r;
      return {
        ...r,
        auth: {
          ...r.auth,
          bearerToken: r.auth?.bearerToken || auth.bearerToken,
          basicPass: r.auth?.basicPass || auth.basicPass,
          apiKeyValue: r.auth?.apiKeyValue || auth.apiKeyValue,
        },
      };
    }),
  }));
}
