import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { toCurl, type CurlSource } from './curlExport';
import { parseCurl } from './curlImport';
import type { ApiEnvironment, ApiRequest, KeyValueRow } from './model';
import {
  buildExecuteRequest,
  buildSnapshot,
  encodeRequestUrl,
  failureRecord,
  flattenRows,
  formatResponseBody,
  formatSize,
  headerLines,
  selectionLabel,
  statusLabel,
  type WorkingRequest,
} from './runner';
import {
  addHistoryEntry,
  clearHistory,
  getActiveEnvId,
  loadCollections,
  loadEnvironments,
  loadHistory,
  saveCollections,
  fillSecrets,
  setActiveEnvId,
  SECRET_ACCOUNT_PREFIX,
} from './storage';
import { shellWords } from './shellWords';
import { resolveVariables } from './variables';

const env = (vars: [string, string, boolean?][]): ApiEnvironment => ({
  id: 'e',
  name: 'E',
  variables: vars.map(([key, value, enabled], i) => ({ id: `v${i}`, key, value, enabled: enabled ?? true })),
});
const row = (key: string, value: string, enabled = true, id = key): KeyValueRow => ({ id, key, value, enabled });

describe('resolveVariables', () => {
  test.each([
    ['spacing inside the braces', '{{a}} {{ a }} {{\ta\t}}', [['a', '1']], '1 1 1'],
    ['letter case must match', '{{A}}', [['a', '1']], '{{A}}'],
    [
      'a later variable resolves a placeholder in an earlier value',
      '{{a}}',
      [
        ['a', '{{b}}'],
        ['b', '2'],
      ],
      '2',
    ],
    [
      'an earlier variable does not',
      '{{b}}',
      [
        ['a', '1'],
        ['b', '{{a}}'],
      ],
      '{{a}}',
    ],
    ['a dot matches only a dot', '{{a.b}} {{aXb}}', [['a.b', 'dot']], 'dot {{aXb}}'],
    ['a parenthesis is literal', '{{f(x}}', [['f(x', 'ok']], 'ok'],
    ['dollar signs go in unchanged', '{{p}}', [['p', '$1 $& $$']], '$1 $& $$'],
    ['a blank key replaces blank braces', '[{{ }}][{{}}]', [['  ', 'x']], '[x][x]'],
    [
      'disabled and empty keys are skipped',
      '{{a}}{{}}',
      [
        ['a', '1', false],
        ['', '2'],
      ],
      '{{a}}{{}}',
    ],
    ['unknown placeholders stay', '{{nope}}/x', [['a', '1']], '{{nope}}/x'],
    ['the key is trimmed', '{{key}}', [[' key ', 'v']], 'v'],
  ] as [string, string, [string, string, boolean?][], string][])('%s', (_n, text, vars, expected) => {
    expect(resolveVariables(text, env(vars))).toBe(expected);
  });

  test('no environment or no text leaves the text alone', () => {
    expect(resolveVariables('{{a}}', null)).toBe('{{a}}');
    expect(resolveVariables('', env([['a', '1']]))).toBe('');
  });
});

const base: CurlSource = {
  method: 'GET',
  url: 'https://api.test/users',
  headers: [],
  params: [],
  bodyType: 'none',
  body: '',
  auth: { type: 'none' },
};

describe('toCurl', () => {
  test.each([
    ['a plain GET', {}, "curl --location --request GET 'https://api.test/users'"],
    [
      'a GET with a body has no data part',
      { bodyType: 'json', body: '{"a":1}' },
      "curl --location --request GET 'https://api.test/users'",
    ],
    [
      'a HEAD with a body neither',
      { method: 'HEAD', bodyType: 'raw', body: 'x' },
      "curl --location --request HEAD 'https://api.test/users'",
    ],
    [
      'a POST of type none neither',
      { method: 'POST', bodyType: 'none', body: 'x' },
      "curl --location --request POST 'https://api.test/users'",
    ],
    [
      'basic auth with empty fields',
      { auth: { type: 'basic' } },
      "curl --location --request GET 'https://api.test/users' \\\n  --user ':'",
    ],
    [
      'an API key of type query stays out',
      { auth: { type: 'apikey', apiKeyHeader: 'k', apiKeyValue: 'v', apiKeyType: 'query' } },
      "curl --location --request GET 'https://api.test/users'",
    ],
    [
      'enabled parameters join the URL',
      { params: [row('a', '1 2'), row('b', 'x', false)] },
      "curl --location --request GET 'https://api.test/users?a=1%202'",
    ],
  ] as [string, Partial<CurlSource>, string][])('%s', (_n, patch, expected) => {
    expect(toCurl({ ...base, ...patch }, null)).toBe(expected);
  });

  test('headers, bearer auth and a body with quotes, resolved', () => {
    const e = env([
      ['host', 'api.test'],
      ['tok', 'T0K'],
    ]);
    const text = toCurl(
      {
        method: 'POST',
        url: 'https://{{host}}/p',
        headers: [row('X-A', "it's {{host}}"), row('', 'skipped'), row('X-Off', '1', false)],
        bodyType: 'json',
        body: `{"name":"O'Brien"}`,
        auth: { type: 'bearer', bearerToken: '{{tok}}' },
      },
      e,
    );
    expect(text).toBe(
      [
        "curl --location --request POST 'https://api.test/p'",
        `--header 'X-A: it'\\''s api.test'`,
        "--header 'Authorization: Bearer T0K'",
        `--data-raw '{"name":"O'\\''Brien"}'`,
      ].join(' \\\n  '),
    );
  });
});

describe('parseCurl', () => {
  test('a bearer header becomes auth, not a row', () => {
    const r = parseCurl("curl 'https://api.test/me' -H 'Authorization: Bearer abc.def'");
    expect(r).toMatchObject({
      method: 'GET',
      url: 'https://api.test/me',
      headers: [],
      auth: { type: 'bearer', bearerToken: 'abc.def' },
    });
  });

  test('a single-quoted JSON body makes a POST', () => {
    const r = parseCurl(`curl https://api.test/u -H 'Content-Type: application/json' -d '{"a": {"b": [1, 2]}}'`);
    expect(r.method).toBe('POST');
    expect(r.body).toBe('{"a": {"b": [1, 2]}}');
    expect(r.bodyType).toBe('json');
    expect(r.headers.map((h) => [h.key, h.value])).toEqual([['Content-Type', 'application/json']]);
    expect(r.headers[0].id).toMatch(/^h_[a-z0-9]{4}$/);
  });

  test('text without a URL has none', () => {
    expect(parseCurl('curl -X DELETE').url).toBe('');
    expect(parseCurl('   ').url).toBe('');
  });

  test.each([
    ['-X with any word, upper-cased', "curl -X propfind 'http://h/x'", { method: 'PROPFIND', url: 'http://h/x' }],
    ['--request= form', 'curl --request=PATCH http://h/', { method: 'PATCH' }],
    ['--url names the URL', 'curl --url http://h/a -H "X: 1"', { url: 'http://h/a' }],
    [
      '-u gives basic auth',
      "curl -u 'ada:pa:ss' http://h/",
      { auth: { type: 'basic', basicUser: 'ada', basicPass: 'pa:ss' } },
    ],
    [
      '-G moves data into the query',
      'curl -G http://h/s -d q=1 --data-urlencode "name=a b"',
      { method: 'GET', url: 'http://h/s?q=1&name=a+b', body: '' },
    ],
    [
      '--data-urlencode makes a form body',
      'curl http://h/ --data-urlencode "t=x&y"',
      { method: 'POST', body: 't=x%26y', bodyType: 'x-www-form-urlencoded' },
    ],
    ['several -d join with &', 'curl http://h/ -d a=1 -d b=2', { body: 'a=1&b=2' }],
    ['-I is HEAD', 'curl -I http://h/', { method: 'HEAD' }],
    ['flags are ignored', 'curl --compressed -sSL -k -v http://h/z', { method: 'GET', url: 'http://h/z' }],
    ['value options do not take the URL', 'curl -o out.json -m 5 http://h/y', { url: 'http://h/y' }],
    ['a header without a colon is skipped', "curl http://h/ -H 'nocolon' -H ': x'", { headers: [] }],
    ['an explicit -X wins over data', "curl -X PUT http://h/ --data-binary 'raw'", { method: 'PUT', body: 'raw' }],
  ] as [string, string, Record<string, unknown>][])('%s', (_n, text, expected) => {
    expect(parseCurl(text)).toMatchObject(expected);
  });

  test.each([
    ['backslash-newline', "curl \\\n  -X POST \\\n  'http://h/'", ['curl', '-X', 'POST', 'http://h/']],
    ['backslash-CRLF', "curl \\\r\n  -H 'A: 1' \\\r\n  http://h/", ['curl', '-H', 'A: 1', 'http://h/']],
    ['single quotes are literal', `'a \\n "b" $x'`, ['a \\n "b" $x']],
    ['double quotes honour their escapes only', `"a \\"q\\" \\$x \\\\ \\n"`, ['a "q" $x \\ \\n']],
    ["$'…' takes C escapes", `$'l1\\nl2\\t\\'q\\' \\x41\\u00e9'`, ["l1\nl2\t'q' Aé"]],
    ['adjacent quoted parts make one word', `a'b'"c"\\ d`, ['abc d']],
    ['the escaped single quote of an export', `'it'\\''s'`, ["it's"]],
    ['empty quotes are an empty word', `-d ''`, ['-d', '']],
  ])('shell words: %s', (_n, text, words) => {
    expect(shellWords(text)).toEqual(words);
  });

  test.each([`curl 'http://h/`, `curl "http://h/`, `curl $'abc`, `curl -d '{"a":1}`])(
    'unbalanced quotes throw: %s',
    (text) => {
      expect(() => parseCurl(text)).toThrow(/Unbalanced quotes/);
    },
  );

  test.each([
    ['a body with single quotes', { method: 'POST', bodyType: 'json', body: `{"n": "O'Brien", "s": "it's"}` }],
    [
      'a multi-line body with backslashes',
      { method: 'PUT', bodyType: 'json', body: '{\n  "path": "C:\\\\dir\\\\",\n  "q": "a\\"b"\n}' },
    ],
    ['header values with quotes, $ and backticks', { headers: [row('X-A', `a'b"c $HOME \`x\``), row('X-B', 'v')] }],
    ['bearer auth', { auth: { type: 'bearer', bearerToken: "t'k" } }],
    ['basic auth with a colon in the password', { auth: { type: 'basic', basicUser: 'u', basicPass: "p:a's" } }],
    ['a URL with a query and an apostrophe', { url: "https://h/x?q=it's&a=1" }],
  ] as [string, Partial<CurlSource>][])('export → import round trip: %s', (_n, patch) => {
    const source = { ...base, ...patch };
    const back = parseCurl(toCurl(source, null));
    expect(back.method).toBe(source.method);
    expect(back.url).toBe(source.url);
    expect(back.headers.map((h) => [h.key, h.value])).toEqual(source.headers.map((h) => [h.key, h.value]));
    if (source.bodyType !== 'none') expect(back.body).toBe(source.body);
    if (source.auth.type !== 'none') expect(back.auth).toEqual(source.auth);
  });
});

const working: WorkingRequest = {
  name: 'W',
  method: 'POST',
  url: '{{base}}/echo',
  headers: [row(' X-Dup ', 'first'), row('X-Dup', '{{v}}', true, 'h2'), row('X-Off', '1', false), row('   ', 'blank')],
  params: [row('q', '{{v}}')],
  bodyType: 'json',
  body: '{"v":"{{v}}"}',
  auth: { type: 'bearer', bearerToken: '{{tok}}', basicUser: '', basicPass: '' },
  timeoutMs: 5000,
  insecureSSL: false,
  followRedirects: true,
};

describe('runner', () => {
  test('header rows flatten: trimmed keys, later wins, disabled and blank keys dropped', () => {
    expect(flattenRows(working.headers, env([['v', 'V']]))).toEqual({ 'X-Dup': 'V' });
  });

  test('the execute request resolves values and leaves out empty credentials', () => {
    const e = env([
      ['base', 'http://h'],
      ['v', 'V'],
      ['tok', 'T'],
    ]);
    expect(buildExecuteRequest(working, e)).toEqual({
      url: 'http://h/echo',
      method: 'POST',
      headers: { 'X-Dup': 'V' },
      queryParams: { q: 'V' },
      body: '{"v":"V"}',
      bodyType: 'json',
      authType: 'bearer',
      authBearer: 'T',
      authBasicUser: '',
      authBasicPass: '',
      timeoutMs: 5000,
      insecureSSL: false,
      followRedirects: true,
    });
    const plain = buildExecuteRequest({ ...working, auth: { type: 'bearer', bearerToken: '' } }, null);
    expect(plain).not.toHaveProperty('authBearer');
    expect(plain.url).toBe('{{base}}/echo');
  });

  test.each([
    ['a space and a raw ü', 'http://h/a b/ü?q=ü x#frag ment', 'http://h/a%20b/%C3%BC?q=%C3%BC%20x#frag%20ment'],
    ['already encoded stays', 'http://h/x%2Fy%20z?a=%C3%BC', 'http://h/x%2Fy%20z?a=%C3%BC'],
    ['a lone percent is encoded', 'http://h/100%?p=5%', 'http://h/100%25?p=5%25'],
    [
      'delimiters and sub-delimiters stay',
      "http://u:p@h:8/a;b=c/d?e=f&g=h+i,j*'()!$",
      "http://u:p@h:8/a;b=c/d?e=f&g=h+i,j*'()!$",
    ],
    ['quotes, brackets and pipes', 'http://h/a"b<c>d|e`f^g\\h{i}', 'http://h/a%22b%3Cc%3Ed%7Ce%60f%5Eg%5Ch%7Bi%7D'],
    ['emoji as UTF-8', 'http://h/😀', 'http://h/%F0%9F%98%80'],
    ['a host outside ASCII becomes punycode', 'https://bücher.example/ü', 'https://xn--bcher-kva.example/%C3%BC'],
    ['blanks around are trimmed', '  http://h/x  ', 'http://h/x'],
    ['an unresolved variable stays as typed', '{{base}}/a b', '{{base}}/a%20b'],
    ['IPv6 host', 'http://[::1]:8080/ä', 'http://[::1]:8080/%C3%A4'],
  ])('URL encoding: %s', (_label, url, wire) => {
    expect(encodeRequestUrl(url)).toBe(wire);
    // Encoding what is already encoded changes nothing.
    expect(encodeRequestUrl(wire)).toBe(wire);
  });

  test('the execute request carries the encoded URL; the snapshot keeps it as typed', () => {
    const typed = { ...working, url: '{{base}}/suche?q=grüße und mehr' };
    const e = env([['base', 'http://h']]);
    expect(buildExecuteRequest(typed, e).url).toBe('http://h/suche?q=gr%C3%BC%C3%9Fe%20und%20mehr');
    expect(buildSnapshot(typed, e, 1).url).toBe('http://h/suche?q=grüße und mehr');
  });

  test('the snapshot keeps the rows as edited', () => {
    const snap = buildSnapshot(working, env([['v', 'V']]), 42);
    expect(snap.id).toBe('req_42');
    expect(snap.headers).toHaveLength(4);
    expect(snap.body).toBe('{"v":"V"}');
    expect(snap).not.toHaveProperty('collectionId');
  });

  test('failure record', () => {
    expect(failureRecord(new Error(''))).toEqual({
      success: false,
      status: 0,
      statusText: 'Client Error',
      timeMs: 0,
      sizeBytes: 0,
      error: 'Request dispatch failed',
    });
    expect(failureRecord(new Error('Gagal')).error).toBe('Gagal');
  });

  test.each([
    [{ body: '{"a":1}', contentType: 'text/plain' }, '{\n  "a": 1\n}'],
    [{ body: '[1]' }, '[\n  1\n]'],
    [{ body: '{broken', contentType: 'application/json' }, '{broken'],
    [{ body: '<p>{x}</p>', contentType: 'text/html' }, '<p>{x}</p>'],
    [{ body: '' }, ''],
  ])('formatted body %#', (response, expected) => {
    expect(formatResponseBody({ success: true, ...response })).toBe(expected);
  });

  test.each([
    [0, '0 B'],
    [1024, '1024 B'],
    [1536, '1.5 KB'],
    [52428800, '51200.0 KB'],
  ])('size %i → %s', (n, text) => {
    expect(formatSize(n)).toBe(text);
  });

  test('status, headers and selection labels', () => {
    expect(statusLabel({ success: true, status: 404, statusText: 'Not Found' })).toBe('404 Not Found');
    expect(statusLabel({ success: false, status: 0 })).toBe('Error');
    expect(statusLabel({ success: false })).toBe('Error');
    expect(headerLines({ 'Set-Cookie': ['a=1', 'b=2'] })).toEqual([['Set-Cookie', 'a=1, b=2']]);
    expect(selectionLabel('0123456789')).toBe('"0123456789..."');
    expect(selectionLabel('x'.repeat(26))).toBe('26 chars');
  });
});

describe('storage', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).__ZORVA_HOST__;
  });

  test('first start seeds collections and environments, nothing active, no history', () => {
    expect(loadCollections().map((c) => c.id)).toEqual(['col_starter']);
    expect(loadEnvironments().map((e) => e.id)).toEqual(['env_dev']);
    expect(
      JSON.parse(localStorage.getItem('zorvasql_api_collections')!)[0].requests.map((r: ApiRequest) => r.id),
    ).toEqual(['req_sample_get', 'req_sample_post']);
    expect(localStorage.getItem('zorvasql_api_environments')).toContain('demo-env-code-9876');
    expect(getActiveEnvId()).toBe('');
    expect(loadHistory()).toEqual([]);
  });

  test.each(['not json', 'null', '{"a":1}'])('a broken value %s yields the seed and stays stored', (text) => {
    localStorage.setItem('zorvasql_api_collections', text);
    localStorage.setItem('zorvasql_api_history', text);
    expect(loadCollections()[0].id).toBe('col_starter');
    expect(loadHistory()).toEqual([]);
    expect(localStorage.getItem('zorvasql_api_collections')).toBe(text);
  });

  test('an empty list stays empty', () => {
    localStorage.setItem('zorvasql_api_collections', '[]');
    expect(loadCollections()).toEqual([]);
    expect(localStorage.getItem('zorvasql_api_collections')).toBe('[]');
  });

  test('the active environment is plain text and an empty id clears it', () => {
    setActiveEnvId('env_1');
    expect(localStorage.getItem('zorvasql_api_active_env')).toBe('env_1');
    setActiveEnvId('');
    expect(localStorage.getItem('zorvasql_api_active_env')).toBeNull();
  });

  const secretRequest = (id: string, auth: ApiRequest['auth']): ApiRequest => ({
    id,
    name: id,
    method: 'GET',
    url: 'http://h/',
    headers: [],
    params: [],
    bodyType: 'none',
    body: '',
    auth,
    createdAt: 1,
  });

  test('without the host, request secrets are never written', async () => {
    await saveCollections([
      {
        id: 'c',
        name: 'C',
        description: '',
        requests: [
          secretRequest('r1', {
            type: 'bearer',
            bearerToken: 'tok-secret',
            basicPass: 'pw-secret',
            apiKeyValue: 'key-secret',
          }),
        ],
      },
    ]);
    const stored = localStorage.getItem('zorvasql_api_collections')!;
    expect(stored).not.toMatch(/secret/);
    expect(JSON.parse(stored)[0].requests[0].auth).toEqual({ type: 'bearer' });
  });

  test('in the host, each request with secrets gets one credential entry; others and removed ones are deleted', async () => {
    (window as unknown as Record<string, unknown>).__ZORVA_HOST__ = true;
    const { backendApi } = await import('../core');
    const calls: string[] = [];
    vi.spyOn(backendApi, 'storeCredentialSecure').mockImplementation(async (id, value) => {
      calls.push(`store ${id} ${value}`);
      return null;
    });
    vi.spyOn(backendApi, 'deleteCredentialSecure').mockImplementation(async (id) => {
      calls.push(`delete ${id}`);
      return null;
    });
    localStorage.setItem(
      'zorvasql_api_collections',
      JSON.stringify([{ id: 'c', requests: [{ id: 'gone' }, { id: 'r1' }] }]),
    );
    await saveCollections([
      {
        id: 'c',
        name: 'C',
        description: '',
        requests: [
          secretRequest('r1', { type: 'basic', basicUser: 'ada', basicPass: 'pw' }),
          secretRequest('r2', { type: 'none' }),
        ],
      },
    ]);
    expect(calls.sort()).toEqual([
      `delete ${SECRET_ACCOUNT_PREFIX}gone`,
      `delete ${SECRET_ACCOUNT_PREFIX}r2`,
      `store ${SECRET_ACCOUNT_PREFIX}r1 {"bearerToken":"","basicPass":"pw","apiKeyValue":""}`,
    ]);
    expect(localStorage.getItem('zorvasql_api_collections')).not.toContain('"pw"');
    expect(localStorage.getItem('zorvasql_api_collections')).toContain('"basicUser":"ada"');
  });

  test("in the host, loading fills each request's credential fields from its entry", async () => {
    (window as unknown as Record<string, unknown>).__ZORVA_HOST__ = true;
    const { backendApi } = await import('../core');
    vi.spyOn(backendApi, 'getCredentialSecure').mockImplementation(async (id) =>
      id === `${SECRET_ACCOUNT_PREFIX}r1`
        ? JSON.stringify({ bearerToken: 'from-store', basicPass: '', apiKeyValue: '' })
        : null,
    );
    const [col] = await fillSecrets([
      {
        id: 'c',
        name: 'C',
        description: '',
        requests: [secretRequest('r1', { type: 'bearer' }), secretRequest('r2', { type: 'basic', basicUser: 'u' })],
      },
    ]);
    expect(col.requests[0].auth).toEqual({ type: 'bearer', bearerToken: 'from-store' });
    expect(col.requests[1].auth).toEqual({ type: 'basic', basicUser: 'u' });
  });

  test('history: newest first, at most 50, credentials and credential headers redacted', () => {
    const snap = (n: number): ApiRequest => ({
      ...secretRequest(`req_${n}`, {
        type: 'apikey',
        apiKeyHeader: 'X-Key',
        apiKeyValue: 'key-secret',
        bearerToken: 'tok-secret',
        basicUser: 'ada',
      }),
      headers: [
        row('Authorization', 'Bearer tok-secret'),
        row('Cookie', 'sid=secret'),
        row('proxy-authorization', 'x-secret'),
        row('x-key', 'key-secret'),
        row('Accept', 'text/plain'),
      ],
    });
    for (let i = 1; i <= 51; i++) addHistoryEntry(snap(i), { success: true, status: 200 });
    const list = loadHistory();
    expect(list).toHaveLength(50);
    expect(list[0].request.id).toBe('req_51');
    expect(list[49].request.id).toBe('req_2');
    expect(localStorage.getItem('zorvasql_api_history')).not.toContain('secret');
    expect(list[0].request.auth).toMatchObject({
      type: 'apikey',
      apiKeyHeader: 'X-Key',
      basicUser: 'ada',
      bearerToken: '',
    });
    expect(list[0].request.headers.find((h) => h.key === 'Accept')?.value).toBe('text/plain');
    clearHistory();
    expect(loadHistory()).toEqual([]);
  });
});
