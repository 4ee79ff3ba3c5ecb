// What a send hands to the service, what the history keeps, and how the reply is shown.
import type { ApiExecuteRequest } from './deps';
import type { ApiEnvironment, ApiRequest, ApiResponseRecord, KeyValueRow } from './model';
import { heldBase64 } from './uploads';
import { resolveVariables } from './variables';

export type WorkingRequest = Omit<ApiRequest, 'id' | 'createdAt'>;

/** Enabled rows with a non-blank key → trimmed key → resolved value; a later key replaces an earlier one. */
export function flattenRows(rows: KeyValueRow[] | undefined, env: ApiEnvironment | null): Record<string, string> {
  const out: Record<string, string> = {};
  for (const row of rows ?? []) {
    if (!row.enabled) continue;
    const key = row.key.trim();
    if (!key) continue;
    out[key] = resolveVariables(row.value, env);
  }
  return out;
}

/** Characters a URL may carry as they are (RFC 3986 unreserved and reserved); '%' only before two hex digits. */
const URL_SAFE = /[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=]/;

function percentEncode(char: string): string {
  return Array.from(new TextEncoder().encode(char), (b) => `%${b.toString(16).toUpperCase().padStart(2, '0')}`).join(
    '',
  );
}

/**
 * The URL as it goes on the wire: a space, "ü" and every other character a URL cannot carry is
 * percent-encoded as UTF-8, while what is already encoded (%XX) and the URL's own delimiters stay
 * as typed. A host name with letters outside ASCII becomes its punycode form.
 */
export function encodeRequestUrl(url: string): string {
  const text = url.trim();
  const authority = /^([A-Za-z][A-Za-z0-9+.-]*:\/\/)([^/?#]*)/.exec(text);
  let head = '';
  let rest = text;
  if (authority) {
    const at = authority[2].lastIndexOf('@');
    const login = authority[2].slice(0, at + 1);
    let host = authority[2].slice(at + 1);
    // eslint-disable-next-line no-control-regex
    if (/[^\x00-\x7F]/.test(host)) {
      try {
        host = new URL(`http://${host}`).host;
      } catch {
        // Left as typed: the service refuses it with its own message.
      }
    }
    head = authority[1] + encodeUrlChars(login) + host;
    rest = text.slice(authority[0].length);
  }
  return head + encodeUrlChars(rest);
}

function encodeUrlChars(text: string): string {
  let out = '';
  const chars = Array.from(text);
  for (let i = 0; i < chars.length; i += 1) {
    const c = chars[i];
    // A variable left unresolved stays readable, so the refusal names it as typed.
    const variable = c === '{' ? /^\{\{[^{}\s]*\}\}/.exec(chars.slice(i, i + 200).join('')) : null;
    if (variable) {
      out += variable[0];
      i += Array.from(variable[0]).length - 1;
      continue;
    }
    if (c === '%') out += /^[0-9A-Fa-f]{2}$/.test(`${chars[i + 1] ?? ''}${chars[i + 2] ?? ''}`) ? '%' : '%25';
    else out += URL_SAFE.test(c) ? c : percentEncode(c);
  }
  return out;
}

export function buildExecuteRequest(w: WorkingRequest, env: ApiEnvironment | null): ApiExecuteRequest {
  const r = (t: string | undefined) => resolveVariables(t ?? '', env);
  const auth = w.auth ?? { type: 'none' };
  const request: ApiExecuteRequest = {
    url: encodeRequestUrl(r(w.url)),
    method: w.method,
    headers: flattenRows(w.headers, env),
    queryParams: flattenRows(w.params, env),
    body: r(w.body),
    bodyType: w.bodyType,
    authType: auth.type,
    authBasicUser: r(auth.basicUser),
    authBasicPass: r(auth.basicPass),
    apiKeyHeader: auth.apiKeyHeader,
    apiKeyType: auth.apiKeyType,
    timeoutMs: w.timeoutMs,
    insecureSSL: w.insecureSSL,
    followRedirects: w.followRedirects,
  };
  const bearer = r(auth.bearerToken);
  if (bearer) request.authBearer = bearer;
  const key = r(auth.apiKeyValue);
  if (key) request.apiKeyValue = key;
  const method = w.method.toUpperCase();
  const carriesBody = method !== 'GET' && method !== 'HEAD';
  if (w.bodyType === 'form-data') {
    delete request.body;
    if (carriesBody) {
      request.formData = (w.formData ?? [])
        .filter((row) => row.enabled && row.key.trim())
        .map((row) =>
          row.type === 'file'
            ? {
                key: row.key.trim(),
                type: 'file' as const,
                fileName: row.file?.fileName ?? 'file',
                contentType: row.file?.contentType ?? '',
                contentBase64: heldBase64(row.file, `part "${row.key.trim()}"`),
              }
            : { key: row.key.trim(), type: 'text' as const, value: r(row.value) },
        );
    }
  } else if (w.bodyType === 'binary') {
    delete request.body;
    if (carriesBody) {
      request.bodyBase64 = heldBase64(w.binaryFile, 'the binary body');
      if (w.binaryFile?.contentType) request.contentType = w.binaryFile.contentType;
    }
  }
  for (const k of Object.keys(request) as (keyof ApiExecuteRequest)[]) if (request[k] === undefined) delete request[k];
  return request;
}

/** The sent request as the history records it (before its credentials are emptied). */
export function buildSnapshot(w: WorkingRequest, env: ApiEnvironment | null, now: number): ApiRequest {
  const r = (t: string | undefined) => resolveVariables(t ?? '', env);
  const auth = { ...(w.auth ?? { type: 'none' }) };
  const bearer = r(auth.bearerToken);
  const key = r(auth.apiKeyValue);
  const snapAuth = { ...auth, basicUser: r(auth.basicUser), basicPass: r(auth.basicPass) };
  if (bearer) snapAuth.bearerToken = bearer;
  else delete snapAuth.bearerToken;
  if (key) snapAuth.apiKeyValue = key;
  else delete snapAuth.apiKeyValue;
  return {
    id: `req_${now}`,
    name: w.name,
    method: w.method,
    url: r(w.url),
    headers: w.headers,
    params: w.params,
    bodyType: w.bodyType,
    body: r(w.body),
    ...(w.formData ? { formData: w.formData } : {}),
    ...(w.binaryFile ? { binaryFile: w.binaryFile } : {}),
    auth: snapAuth,
    timeoutMs: w.timeoutMs,
    insecureSSL: w.insecureSSL,
    followRedirects: w.followRedirects,
    createdAt: now,
  };
}

export function failureRecord(err: unknown): ApiResponseRecord {
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  return {
    success: false,
    status: 0,
    statusText: 'Client Error',
    timeMs: 0,
    sizeBytes: 0,
    error: message || 'Request dispatch failed',
  };
}

/**
 * A reply larger than this many characters is not pretty-printed: parsing and re-indenting tens of
 * megabytes of JSON would hold the page for seconds and double what it keeps in memory.
 */
export const PRETTY_FORMAT_MAX_CHARS = 2_000_000;
/** The most characters the body view draws; the rest is saved to a file instead of shown. */
export const RESPONSE_PREVIEW_CHARS = 200_000;

export function formatResponseBody(response: ApiResponseRecord | null | undefined): string {
  const body = response?.body ?? '';
  if (!body || body.length > PRETTY_FORMAT_MAX_CHARS) return body;
  if ((response?.contentType ?? '').includes('application/json') || body.startsWith('{') || body.startsWith('[')) {
    try {
      return JSON.stringify(JSON.parse(body), null, 2);
    } catch {
      return body;
    }
  }
  return body;
}

/** What the body view draws: at most RESPONSE_PREVIEW_CHARS characters, and whether text was left out. */
export function responsePreview(text: string, limit: number = RESPONSE_PREVIEW_CHARS): { text: string; cut: boolean } {
  if (text.length <= limit) return { text, cut: false };
  // Never end on half of a surrogate pair.
  const end = /[\uD800-\uDBFF]/.test(text[limit - 1]) ? limit - 1 : limit;
  return { text: text.slice(0, end), cut: true };
}

/** The file extension a saved body gets, from its content type. */
export function responseFileExtension(contentType: string | undefined): string {
  const type = (contentType ?? '').toLowerCase();
  if (type.includes('json')) return 'json';
  if (type.includes('html')) return 'html';
  if (type.includes('xml')) return 'xml';
  if (type.includes('csv')) return 'csv';
  return 'txt';
}

export function formatSize(bytes: number | undefined): string {
  const n = bytes ?? 0;
  return n > 1024 ? `${(n / 1024).toFixed(1)} KB` : `${n} B`;
}

/** The status badge: "404 Not Found", or "Error" when no HTTP answer came. */
export function statusLabel(response: ApiResponseRecord): string {
  return response.status ? `${response.status} ${response.statusText ?? ''}`.trimEnd() : 'Error';
}

export function statusIsOk(status: number | undefined): boolean {
  return status !== undefined && status >= 200 && status <= 299;
}

/** Response headers as display lines: name and its values joined with ", ". */
export function headerLines(headers: Record<string, string[] | string> | undefined): [string, string][] {
  return Object.entries(headers ?? {}).map(([k, v]) => [k, Array.isArray(v) ? v.join(', ') : String(v)]);
}

/** Label of the "Copy Selected" button. */
export function selectionLabel(selection: string): string {
  return selection.length > 25 ? `${selection.length} chars` : `"${selection.slice(0, 15)}..."`;
}
