// cURL commands both ways: "Copy as cURL" writes the working request as a shell command; "Import
// cURL" reads one back through a POSIX-shell tokenizer and a walk over curl's options.
import { base36, type ApiAuth, type ApiEnvironment, type FormDataRow, type KeyValueRow, type UploadRef } from './model';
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

export interface ParsedCurl {
  method: string;
  url: string;
  headers: KeyValueRow[];
  params: KeyValueRow[];
  bodyType: string;
  body: string;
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

// ---------------------------------------------------------------------------------------------
// Import

export class CurlParseError extends Error {}

const ANSI_ESCAPES: Record<string, string> = {
  a: '\x07',
  b: '\b',
  e: '\x1b',
  E: '\x1b',
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t',
  v: '\v',
  '\\': '\\',
  "'": "'",
  '"': '"',
  '?': '?',
};

/**
 * Splits a command into words as a POSIX shell does: blanks separate words; '…' is literal;
 * "…" honours \\ \" \$ \` and backslash-newline; $'…' takes C escapes; a backslash outside quotes
 * keeps the next character, and backslash-newline (LF or CRLF) joins lines. Unbalanced quotes throw.
 */
export function shellWords(text: string): string[] {
  const words: string[] = [];
  let word = '';
  let inWord = false;
  let i = 0;
  const n = text.length;
  const isNewlineAt = (at: number) => text[at] === '\n' || (text[at] === '\r' && text[at + 1] === '\n');
  const newlineLength = (at: number) => (text[at] === '\r' ? 2 : 1);

  while (i < n) {
    const c = text[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') {
      if (inWord) {
        words.push(word);
        word = '';
        inWord = false;
      }
      i++;
      continue;
    }
    if (c === '\\') {
      if (i + 1 >= n) {
        i++;
        continue;
      } // a lone trailing backslash
      if (isNewlineAt(i + 1)) {
        i += 1 + newlineLength(i + 1);
        continue;
      } // line continuation
      word += text[i + 1];
      inWord = true;
      i += 2;
      continue;
    }
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0)
        throw new CurlParseError(`Unbalanced quotes: the single quote at character ${i + 1} is never closed`);
      word += text.slice(i + 1, end);
      inWord = true;
      i = end + 1;
      continue;
    }
    if (c === '$' && text[i + 1] === "'") {
      let j = i + 2;
      let closed = false;
      while (j < n) {
        const d = text[j];
        if (d === "'") {
          closed = true;
          j++;
          break;
        }
        if (d === '\\' && j + 1 < n) {
          const e = text[j + 1];
          if (e in ANSI_ESCAPES) {
            word += ANSI_ESCAPES[e];
            j += 2;
            continue;
          }
          if (e === 'x') {
            const hex = /^[0-9a-fA-F]{1,2}/.exec(text.slice(j + 2))?.[0];
            if (hex) {
              word += String.fromCharCode(parseInt(hex, 16));
              j += 2 + hex.length;
              continue;
            }
          }
          if (e === 'u' || e === 'U') {
            const hex = (e === 'u' ? /^[0-9a-fA-F]{1,4}/ : /^[0-9a-fA-F]{1,8}/).exec(text.slice(j + 2))?.[0];
            if (hex) {
              word += String.fromCodePoint(parseInt(hex, 16));
              j += 2 + hex.length;
              continue;
            }
          }
          if (/[0-7]/.test(e)) {
            const oct = /^[0-7]{1,3}/.exec(text.slice(j + 1))![0];
            word += String.fromCharCode(parseInt(oct, 8));
            j += 1 + oct.length;
            continue;
          }
          word += d + e; // unknown escape: kept as written
          j += 2;
          continue;
        }
        word += d;
        j++;
      }
      if (!closed) throw new CurlParseError(`Unbalanced quotes: the $' at character ${i + 1} is never closed`);
      inWord = true;
      i = j;
      continue;
    }
    if (c === '"') {
      let j = i + 1;
      let closed = false;
      while (j < n) {
        const d = text[j];
        if (d === '"') {
          closed = true;
          j++;
          break;
        }
        if (d === '\\' && j + 1 < n) {
          if (isNewlineAt(j + 1)) {
            j += 1 + newlineLength(j + 1);
            continue;
          }
          const e = text[j + 1];
          if (e === '\\' || e === '"' || e === '$' || e === '`') {
            word += e;
            j += 2;
            continue;
          }
          word += d; // other backslashes stay literal inside double quotes
          j++;
          continue;
        }
        word += d;
        j++;
      }
      if (!closed)
        throw new CurlParseError(`Unbalanced quotes: the double quote at character ${i + 1} is never closed`);
      inWord = true;
      i = j;
      continue;
    }
    word += c;
    inWord = true;
    i++;
  }
  if (inWord) words.push(word);
  return words;
}

// Options of curl that take a value; the value is skipped unless handled below.
const VALUE_OPTIONS = new Set([
  '-o',
  '--output',
  '-m',
  '--max-time',
  '--connect-timeout',
  '--max-redirs',
  '-x',
  '--proxy',
  '-U',
  '--proxy-user',
  '--cacert',
  '--capath',
  '-E',
  '--cert',
  '--key',
  '--cert-type',
  '--key-type',
  '-w',
  '--write-out',
  '--retry',
  '--retry-delay',
  '--retry-max-time',
  '-c',
  '--cookie-jar',
  '-D',
  '--dump-header',
  '--resolve',
  '--connect-to',
  '--interface',
  '-r',
  '--range',
  '-T',
  '--upload-file',
  '-F',
  '--form',
  '--form-string',
  '--limit-rate',
  '-K',
  '--config',
  '--oauth2-bearer',
  '--aws-sigv4',
  '--unix-socket',
  '--trace',
  '--trace-ascii',
  '--stderr',
  '-Y',
  '--speed-limit',
  '-y',
  '--speed-time',
  '-z',
  '--time-cond',
  '--ciphers',
  '--tlsv1.2-ciphers',
  '--pinnedpubkey',
  '--noproxy',
  '--local-port',
  '--dns-servers',
  '-t',
  '--telnet-option',
  '-Q',
  '--quote',
  '--variable',
  '--expand-url',
]);
const DATA_OPTIONS = new Set([
  '-d',
  '--data',
  '--data-raw',
  '--data-binary',
  '--data-ascii',
  '--data-urlencode',
  '--json',
]);

/** The form-encoding curl applies for --data-urlencode (name=content, =content, content). */
function dataUrlencode(value: string): string {
  const enc = (s: string) => encodeURIComponent(s).replace(/%20/g, '+');
  if (value.startsWith('=')) return enc(value.slice(1));
  const eq = value.indexOf('=');
  if (eq > 0) return `${value.slice(0, eq)}=${enc(value.slice(eq + 1))}`;
  if (value.includes('@')) return value; // a file reference: kept as written
  return enc(value);
}

function headerRow(name: string, value: string): KeyValueRow {
  return { id: `h_${base36(4)}`, key: name, value, enabled: true };
}

/** Reads a pasted cURL command into a partial request. Unbalanced quotes throw a CurlParseError. */
export function parseCurl(text: string): ParsedCurl {
  const result: ParsedCurl = {
    method: 'GET',
    url: '',
    headers: [],
    params: [],
    bodyType: 'none',
    body: '',
    auth: { type: 'none' },
  };
  if (!text || !text.trim()) return result;
  const words = shellWords(text.trim());
  let start = 0;
  if (words[0] && /(^|\/)curl(\.exe)?$/i.test(words[0])) start = 1;

  let method = '';
  let url = '';
  let asQuery = false;
  let head = false;
  let formEncoded = false;
  let jsonOption = false;
  const data: string[] = [];

  const takeHeader = (raw: string) => {
    const colon = raw.indexOf(':');
    if (colon <= 0) return;
    const name = raw.slice(0, colon).trim();
    const value = raw.slice(colon + 1).trim();
    if (!name) return;
    if (name.toLowerCase() === 'authorization' && value.toLowerCase().startsWith('bearer ')) {
      result.auth = { type: 'bearer', bearerToken: value.slice(7).trim() };
      return;
    }
    result.headers.push(headerRow(name, value));
  };

  for (let i = start; i < words.length; i++) {
    let word = words[i];
    let attached: string | undefined;
    // --name=value and -Xvalue forms.
    if (word.startsWith('--') && word.includes('=')) {
      attached = word.slice(word.indexOf('=') + 1);
      word = word.slice(0, word.indexOf('='));
    } else if (/^-[XHdumAebFo]./.test(word)) {
      attached = word.slice(2);
      word = word.slice(0, 2);
    }
    const value = (): string => {
      if (attached !== undefined) return attached;
      if (i + 1 >= words.length) throw new CurlParseError(`Option ${word} needs a value`);
      return words[++i];
    };
    const lower = word.toLowerCase();
    if (word === '--') continue;
    if (word === '-X' || lower === '--request') {
      method = value().toUpperCase();
    } else if (word === '-H' || word === '--header') {
      takeHeader(value());
    } else if (DATA_OPTIONS.has(word)) {
      const v = value();
      if (word === '--data-urlencode') {
        data.push(dataUrlencode(v));
        formEncoded = true;
      } else {
        data.push(word === '-d' || word === '--data' || word === '--data-ascii' ? v.replace(/[\r\n]/g, '') : v);
      }
      if (word === '--json') jsonOption = true;
    } else if (word === '-u' || word === '--user') {
      const v = value();
      const colon = v.indexOf(':');
      result.auth = {
        type: 'basic',
        basicUser: colon >= 0 ? v.slice(0, colon) : v,
        basicPass: colon >= 0 ? v.slice(colon + 1) : '',
      };
    } else if (word === '--url') {
      const v = value();
      if (!url) url = v;
    } else if (word === '-G' || word === '--get') {
      asQuery = true;
    } else if (word === '-I' || word === '--head') {
      head = true;
    } else if (word === '-A' || word === '--user-agent') {
      result.headers.push(headerRow('User-Agent', value()));
    } else if (word === '-e' || word === '--referer') {
      result.headers.push(headerRow('Referer', value()));
    } else if (word === '-b' || word === '--cookie') {
      const v = value();
      if (v.includes('=')) result.headers.push(headerRow('Cookie', v));
    } else if (VALUE_OPTIONS.has(word)) {
      value();
    } else if (word.startsWith('-') && word.length > 1) {
      // A flag without a value (--compressed, -L, -k, -s, -v, -i, --http1.1 …): nothing to take.
    } else if (!url) {
      url = word;
    }
  }

  if (data.length > 0) {
    const joined = data.join('&');
    if (asQuery) {
      url = url + (url.includes('?') ? '&' : '?') + joined;
    } else {
      result.body = joined;
      const contentType = result.headers.find((h) => h.key.toLowerCase() === 'content-type')?.value.toLowerCase() ?? '';
      result.bodyType = formEncoded || contentType.includes('x-www-form-urlencoded') ? 'x-www-form-urlencoded' : 'json';
      if (jsonOption && !result.headers.some((h) => h.key.toLowerCase() === 'content-type')) {
        result.headers.push(headerRow('Content-Type', 'application/json'));
      }
    }
  }
  if (method) result.method = method;
  else if (head) result.method = 'HEAD';
  else if (data.length > 0 && !asQuery) result.method = 'POST';
  result.url = url;
  return result;
}
