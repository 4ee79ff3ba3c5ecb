// The one road to the database service: JSON over HTTP under `API_BASE_URL`.

const PACKAGED_BASE = 'http://127.0.0.1:39808/api';

/** The base address for an origin: relative "/api" under the development server, else the service's address. */
export function baseUrlFor(origin: string | undefined): string {
  return origin !== undefined && origin.includes('localhost:5173') ? '/api' : PACKAGED_BASE;
}

function pageOrigin(): string | undefined {
  try {
    return typeof window !== 'undefined' ? window.location.origin : undefined;
  } catch {
    return undefined;
  }
}

/** Fixed when the front end loads. */
export const API_BASE_URL: string = baseUrlFor(pageOrigin());

export interface RequestInitJson {
  method?: string;
  body?: string;
  signal?: AbortSignal;
}

export const SERVICE_UNREACHABLE =
  'Gagal terhubung ke backend ZorvaSQL (http://127.0.0.1:39808). Pastikan aplikasi terpasang di folder /Applications.';

function isNetworkFailure(err: unknown): boolean {
  const message = err instanceof Error ? err.message : String(err);
  return message.includes('Load failed') || message.includes('Failed to fetch');
}

/**
 * Sends one request and reads the reply as JSON, whatever the status: a non-2xx reply with a JSON
 * body is data, not a failure. Rejects only for an unparsable body or a request that never arrived.
 */
export async function requestJson<T = unknown>(path: string, init: RequestInitJson = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(API_BASE_URL + path, {
      method: init.method ?? 'GET',
      body: init.body,
      signal: init.signal,
      headers: { 'Content-Type': 'application/json' },
    });
  } catch (err) {
    if (isNetworkFailure(err)) throw new Error(SERVICE_UNREACHABLE);
    throw err;
  }
  const text = await response.text();
  if (text.trim() === '') return {} as T;
  try {
    return JSON.parse(text) as T;
  } catch {
    if (response.status >= 200 && response.status < 300) {
      throw new Error(`Format respons tidak valid dari server (${response.status})`);
    }
    throw new Error(`Server HTTP ${response.status}: ${text.slice(0, 150)}`);
  }
}
