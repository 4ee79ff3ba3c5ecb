// "Copy as cURL": the working request written as a shell command, every word single-quoted so the
// shell hands curl the text as it stands.
import type { ApiAuth, ApiEnvironment, FormDataRow, KeyValueRow, UploadRef } from './model';
import { resolveVariables } from './variables';

export interface CurlSource {
  method: string;
  url: string;
  headers: KeyValueRow[];
  params?: KeyValueRow[];
  bodyType: string;
  body: string;
  formData?: FormDataRow[];
  binaryFile?: UploadRef;
  auth: ApiAuth;
}

/** Single-quotes a text for a POSIX shell: ' becomes '\''. */
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

/** The URL with the enabled parameter rows appended as its query string. */
export function urlWithParams(url: string, params: KeyValueRow[] | undefined, env: ApiEnvironment | null): string {
  const rows = (params ?? []).filter((p) => p.enabled && p.key.trim() !== '');
  if (rows.length === 0) return url;
  const query = rows
    .map((p) => `${encodeURIComponent(p.key.trim())}=${encodeURIComponent(resolveVariables(p.value, env))}`)
    .join('&');
  const hashAt = url.indexOf('#');
  const base = hashAt >= 0 ? url.slice(0, hashAt) : url;
  const hash = hashAt >= 0 ? url.slice(hashAt) : '';
  const joiner = base.includes('?') ? (base.endsWith('?') || base.endsWith('&') ? '' : '&') : '?';
  return `${base}${joiner}${query}${hash}`;
}

export function toCurl(request: CurlSource, env: ApiEnvironment | null): string {
  const r = (text: string | undefined) => resolveVariables(text ?? '', env);
  const url = urlWithParams(r(request.url), request.params, env);
  const parts = [`curl --location --request ${request.method} ${shellQuote(url)}`];
  for (const h of request.headers) {
    if (!h.enabled || !h.key) continue;
    parts.push(`--header ${shellQuote(`${h.key}: ${r(h.value)}`)}`);
  }
  const auth = request.auth ?? { type: 'none' };
  if (auth.type === 'bearer' && auth.bearerToken) {
    parts.push(`--header ${shellQuote(`Authorization: Bearer ${r(auth.bearerToken)}`)}`);
  } else if (auth.type === 'basic') {
    parts.push(`--user ${shellQuote(`${r(auth.basicUser)}:${r(auth.basicPass)}`)}`);
  } else if (auth.type === 'apikey' && auth.apiKeyHeader && auth.apiKeyType !== 'query') {
    parts.push(`--header ${shellQuote(`${auth.apiKeyHeader}: ${r(auth.apiKeyValue)}`)}`);
  }
  const method = request.method.toUpperCase();
  const carriesBody = method !== 'GET' && method !== 'HEAD';
  if (request.bodyType === 'form-data') {
    // --form-string sends a text part as it stands (no @file or <file reading); --form names the file.
    for (const row of carriesBody ? (request.formData ?? []) : []) {
      const key = row.key.trim();
      if (!row.enabled || !key) continue;
      if (row.type === 'file') {
        const type = row.file?.contentType ? `;type=${row.file.contentType}` : '';
        parts.push(
          `--form ${shellQuote(`${key}=@"${(row.file?.fileName ?? 'file').replace(/["\\]/g, '\\$&')}"${type}`)}`,
        );
      } else {
        parts.push(`--form-string ${shellQuote(`${key}=${r(row.value)}`)}`);
      }
    }
  } else if (request.bodyType === 'binary') {
    if (carriesBody && request.binaryFile) parts.push(`--data-binary ${shellQuote(`@${request.binaryFile.fileName}`)}`);
  } else if (request.bodyType !== 'none' && request.body && carriesBody) {
    parts.push(`--data-raw ${shellQuote(r(request.body))}`);
  }
  return parts.join(' \\\n  ');
}
