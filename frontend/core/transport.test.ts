import { afterEach, describe, expect, test, vi } from 'vitest';
import { API_BASE_URL, baseUrlFor, requestJson, SERVICE_UNREACHABLE } from './transport';
import { backendApi } from './api';

function replyWith(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status }));
}

afterEach(() => vi.unstubAllGlobals());

describe('requestJson reads every reply', () => {
  const html = '<html>' + 'x'.repeat(394) + '</html>';
  test.each([
    ['JSON on 200', 200, '{"success":true,"rows":[1]}', { success: true, rows: [1] }],
    ['JSON on 500 is data, not a failure', 500, '{"success":false,"error":"boom"}', { success: false, error: 'boom' }],
    ['a bare array', 200, '[{"id":"a"}]', [{ id: 'a' }]],
    ['blank body', 200, '', {}],
    ['white space only', 200, '  \n\t ', {}],
    ['blank body on 404', 404, '   ', {}],
  ])('%s', async (_name, status, body, expected) => {
    vi.stubGlobal('fetch', replyWith(status, body));
    await expect(requestJson('/x')).resolves.toEqual(expected);
  });

  test.each([
    ['non-JSON on 2xx', 200, 'not json', 'Format respons tidak valid dari server (200)'],
    ['non-JSON on 201', 201, '<ok>', 'Format respons tidak valid dari server (201)'],
    ['non-JSON on 502 keeps the first 150 characters', 502, html, `Server HTTP 502: ${html.slice(0, 150)}`],
    ['short non-JSON on 500', 500, 'Internal', 'Server HTTP 500: Internal'],
  ])('%s rejects', async (_name, status, body, message) => {
    vi.stubGlobal('fetch', replyWith(status, body));
    await expect(requestJson('/x')).rejects.toThrow(new Error(message));
  });

  test.each(['Failed to fetch', 'Load failed', 'NetworkError: Load failed'])(
    'network failure "%s" gets the connection text',
    async (message) => {
      vi.stubGlobal(
        'fetch',
        vi.fn(async () => {
          throw new TypeError(message);
        }),
      );
      const err = await requestJson('/x').catch((e: Error) => e);
      expect((err as Error).message).toBe(SERVICE_UNREACHABLE);
      expect(SERVICE_UNREACHABLE).toContain('http://127.0.0.1:39808');
    },
  );

  test('an abort and other platform errors pass unchanged', async () => {
    const abort = new DOMException('The operation was aborted.', 'AbortError');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw abort;
      }),
    );
    await expect(requestJson('/x')).rejects.toBe(abort);
    const other = new TypeError('Invalid URL');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw other;
      }),
    );
    await expect(requestJson('/x')).rejects.toBe(other);
  });
});

describe('requestJson sends', () => {
  test('the JSON content type on every request, GET included, and nothing else', async () => {
    const fetchMock = replyWith(200, '{}');
    vi.stubGlobal('fetch', fetchMock);
    const controller = new AbortController();
    await requestJson('/connections');
    await requestJson('/query', { method: 'POST', body: '{"a":1}', signal: controller.signal });
    const [url1, init1] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    const [url2, init2] = fetchMock.mock.calls[1] as unknown as [string, RequestInit];
    expect(url1).toBe(`${API_BASE_URL}/connections`);
    expect(init1).toMatchObject({ method: 'GET', body: undefined, headers: { 'Content-Type': 'application/json' } });
    expect(init1.credentials).toBeUndefined();
    expect(url2).toBe(`${API_BASE_URL}/query`);
    expect(init2).toMatchObject({ method: 'POST', body: '{"a":1}', signal: controller.signal });
  });

  test.each([
    ['http://localhost:5173', '/api'],
    ['http://127.0.0.1:5173', 'http://127.0.0.1:39808/api'],
    ['zorva://localhost', 'http://127.0.0.1:39808/api'],
    ['http://localhost:3000', 'http://127.0.0.1:39808/api'],
    [undefined, 'http://127.0.0.1:39808/api'],
  ])('base address for origin %s is %s', (origin, base) => {
    expect(baseUrlFor(origin)).toBe(base);
  });
});

describe('the service token from the host', () => {
  const TOKEN = 'ab'.repeat(32);
  afterEach(() => {
    delete (globalThis as { __ZORVA_SERVICE__?: unknown }).__ZORVA_SERVICE__;
  });
  const link = (value: unknown) => {
    (globalThis as { __ZORVA_SERVICE__?: unknown }).__ZORVA_SERVICE__ = value;
  };

  test('rides on every call as a bearer header, and only when the host gave one', async () => {
    const fetchMock = replyWith(200, '{}');
    vi.stubGlobal('fetch', fetchMock);
    await requestJson('/connections');
    link({ token: TOKEN, error: null });
    await requestJson('/query', { method: 'POST', body: '{}' });
    const [, plain] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    const [, withToken] = fetchMock.mock.calls[1] as unknown as [string, RequestInit];
    expect(plain.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(withToken.headers).toEqual({ 'Content-Type': 'application/json', Authorization: `Bearer ${TOKEN}` });
  });

  test('a service the host does not trust is sent nothing, and its text is the failure', async () => {
    const fetchMock = replyWith(200, '{}');
    vi.stubGlobal('fetch', fetchMock);
    link({ token: null, error: 'Port 39808 is taken by a program that is not the ZorvaSQL service' });
    await expect(requestJson('/connections/test', { method: 'POST', body: '{"password":"secret"}' })).rejects.toThrow(
      'Port 39808 is taken by a program that is not the ZorvaSQL service',
    );
    const upload = await backendApi.sftpUpload('c', '/', new Blob(['x']));
    expect(upload).toEqual({
      success: false,
      error: 'Port 39808 is taken by a program that is not the ZorvaSQL service',
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test.each([
    ['a download without parameters', () => backendApi.getAuditDownloadUrl(), '/audit/download', API_BASE_URL],
    [
      'a download with parameters',
      () => backendApi.getAuditDownloadUrl('x.log'),
      '/audit/download?file=x.log',
      API_BASE_URL,
    ],
    [
      'a remote file',
      () => backendApi.getSftpDownloadUrl('s', '/a b'),
      '/sftp/download?connectionId=s&path=%2Fa%20b',
      API_BASE_URL,
    ],
    [
      'the terminal',
      () => backendApi.getTerminalWsUrl('s', 80, 24),
      '/ssh/terminal/ws?connectionId=s&cols=80&rows=24',
      API_BASE_URL.replace(/^http/, 'ws'),
    ],
  ])('%s carries a ticket made for its address, never the token', async (_name, build, target, base) => {
    const fetchMock = replyWith(200, '{"success":true,"ticket":"t1"}');
    vi.stubGlobal('fetch', fetchMock);
    link({ token: TOKEN });
    const url = await build();
    expect(url).toBe(`${base}${target}${target.includes('?') ? '&' : '?'}ticket=t1`);
    expect(url).not.toContain(TOKEN);
    const [called, init] = fetchMock.mock.calls.at(-1) as unknown as [string, RequestInit];
    expect(called).toBe(`${API_BASE_URL}/tickets`);
    expect(init.method).toBe('POST');
    expect(JSON.parse(String(init.body))).toEqual({ target });
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: `Bearer ${TOKEN}` });
  });

  test('a link the service makes no ticket for, or a service the host does not trust, is a failure', async () => {
    const fetchMock = replyWith(400, '{"success":false,"error":"Tickets are made only for download links"}');
    vi.stubGlobal('fetch', fetchMock);
    link({ token: TOKEN });
    await expect(backendApi.getAuditDownloadUrl()).rejects.toThrow('Tickets are made only for download links');
    link({ token: null, error: 'Port 39808 is taken by a program that is not the ZorvaSQL service' });
    await expect(backendApi.getSftpDownloadUrl('s', '/a')).rejects.toThrow('Port 39808 is taken');
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});
