// Small builders shared by the request modules.
import { requestJson } from '../transport';

export const get = <T>(path: string) => requestJson<T>(path);

export const post = <T>(path: string, body?: unknown, signal?: AbortSignal) =>
  requestJson<T>(path, { method: 'POST', body: body === undefined ? undefined : JSON.stringify(body), signal });

export const del = <T>(path: string) => requestJson<T>(path, { method: 'DELETE' });

export const enc = encodeURIComponent;

/** "?a=1&b=2" of the given keys (encodeURIComponent), skipping absent and empty values; "" when none. */
export function query(params: Record<string, string | number | undefined | null>): string {
  const parts = Object.entries(params)
    .filter(([, v]) => v !== undefined && v !== null && v !== '')
    .map(([k, v]) => `${k}=${enc(String(v))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}
