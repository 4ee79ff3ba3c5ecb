// The one road to the database service: JSON over HTTP under `API_BASE_URL`.
import { withHostKeyTrust, type UnknownHostKey } from './hostKeyTrust';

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

/**
 * What the desktop host hands the page about the service (`window.__ZORVA_SERVICE__`): the per-launch
 * token every call must carry, or, when the program found on the service's port did not prove it is
 * the service, the text to show instead (and nothing is sent to it). The development server's proxy
 * adds the token itself, so pages served there have none.
 */
export interface ServiceLink {
  token?: string | null;
  error?: string | null;
}

export function serviceLink(): ServiceLink {
  try {
    const link = (globalThis as { __ZORVA_SERVICE__?: unknown }).__ZORVA_SERVICE__;
    return link && typeof link === 'object' ? (link as ServiceLink) : {};
  } catch {
    return {};
  }
}

/** The token, or undefined; throws the host's text when the service on the port is not to be trusted. */
function serviceToken(): string | undefined {
  const link = serviceLink();
  if (typeof link.error === 'string' && link.error) throw new Error(link.error);
  return typeof link.token === 'string' && link.token ? link.token : undefined;
}

/** Headers that carry the token (for calls made outside requestJson, such as uploads). */
export function serviceAuthHeaders(): Record<string, string> {
  const token = serviceToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

interface TicketReply {
  success?: boolean;
  ticket?: string;
  error?: string;
}

function serviceAddress(target: string, websocket: boolean): string {
  return (websocket ? API_BASE_URL.replace(/^http/, 'ws') : API_BASE_URL) + target;
}

function withTicket(address: string, reply: TicketReply): string {
  if (!reply?.success || !reply.ticket) throw new Error(reply?.error || 'The service made no ticket for this link');
  return `${address}${address.includes('?') ? '&' : '?'}ticket=${encodeURIComponent(reply.ticket)}`;
}

/**
 * A plain link to the service (a download, the terminal's WebSocket), which cannot carry headers: it
 * carries a ticket the service makes for this one address (`target`, the call path after "/api"), good
 * once and for a short time. The token itself never goes into an address.
 */
export async function ticketLink(target: string, websocket = false): Promise<string> {
  const reply = await requestJson<TicketReply>('/tickets', { method: 'POST', body: JSON.stringify({ target }) });
  return withTicket(serviceAddress(target, websocket), reply);
}

/** The same, at once, for a drag start (its data must be set before it returns): a synchronous request. */
export function ticketLinkNow(target: string): string {
  const auth = serviceAuthHeaders();
  const xhr = new XMLHttpRequest();
  xhr.open('POST', `${API_BASE_URL}/tickets`, false);
  xhr.setRequestHeader('Content-Type', 'application/json');
  for (const [name, value] of Object.entries(auth)) xhr.setRequestHeader(name, value);
  try {
    xhr.send(JSON.stringify({ target }));
  } catch (err) {
    throw transportFailure(err);
  }
  return withTicket(serviceAddress(target, false), replyFromText<TicketReply>(xhr.responseText, xhr.status));
}

export interface RequestInitJson {
  method?: string;
  /** JSON text, or a file sent as it is (with `contentType`). */
  body?: string | Blob;
  contentType?: string;
  signal?: AbortSignal;
  /** Settles when the reply's body may be read: a large reply then waits, received, behind one the user waits on. */
  readAfter?: () => Promise<void>;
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
 * A call that meets an SSH host not known yet asks the user about its key first (hostKeyTrust.ts).
 */
export function requestJson<T = unknown>(path: string, init: RequestInitJson = {}): Promise<T> {
  return withHostKeyTrust(() => requestOnce<T>(path, init), acceptHostKey);
}

/** Has the service record the host key it sees now at `key`'s host and port, if it has that fingerprint. */
export function acceptHostKey(key: UnknownHostKey): Promise<{ success?: boolean; error?: string }> {
  return requestOnce('/ssh/host-key', {
    method: 'POST',
    body: JSON.stringify({ host: key.host, port: key.port, acceptHostKey: key.fingerprint }),
  });
}

async function requestOnce<T>(path: string, init: RequestInitJson): Promise<T> {
  let response: Response;
  const auth = serviceAuthHeaders();
  try {
    response = await fetch(API_BASE_URL + path, {
      method: init.method ?? 'GET',
      body: init.body,
      signal: init.signal,
      headers: { 'Content-Type': init.contentType ?? 'application/json', ...auth },
    });
  } catch (err) {
    throw transportFailure(err);
  }
  if (init.readAfter) await init.readAfter();
  return replyFromText<T>(await response.text(), response.status);
}

/** What a failed fetch is reported as: the service's address when it could not be reached. */
export function transportFailure(err: unknown): unknown {
  return isNetworkFailure(err) ? new Error(SERVICE_UNREACHABLE, { cause: err }) : err;
}

/** A reply body as JSON whatever the status (an empty body is `{}`); throws for an unparsable one. */
export function replyFromText<T = unknown>(text: string, status: number): T {
  if (text.trim() === '') return {} as T;
  try {
    return JSON.parse(text) as T;
  } catch {
    if (status >= 200 && status < 300) {
      throw new Error(`Format respons tidak valid dari server (${status})`);
    }
    throw new Error(`Server HTTP ${status}: ${text.slice(0, 150)}`);
  }
}
