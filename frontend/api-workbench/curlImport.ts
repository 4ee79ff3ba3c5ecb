// "Import cURL": a pasted command read back through the shell tokenizer and a walk over curl's
// options into a partial request.
import { base36, type ApiAuth, type KeyValueRow } from './model';
import { CurlParseError, shellWords } from './shellWords';

export interface ParsedCurl {
  method: string;
  url: string;
  headers: KeyValueRow[];
  params: KeyValueRow[];
  bodyType: string;
  body: string;
  auth: ApiAuth;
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
