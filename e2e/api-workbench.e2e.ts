// The API workbench in Debian's Chromium against the built page, the real service and the loopback
// fixture server (e2e/fixtures/api-server): REST with an environment, collections across a reload,
// cURL import, WebSocket and GraphQL.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { expectNoAxeFindings } from './support/pages/axe';
import { hostCalls, installFakeHost } from './support/fake-host';
import { repoRoot } from './support/paths';
import { siteForFlows } from './support/site';
import { seenContext } from './support/pages/app';
import { ApiWorkbench } from './support/pages/api-workbench';

const site = siteForFlows({ service: true });
let fixtureProcess: ChildProcess | null = null;
let urls: { http: string; ws: string; graphql: string };

/** The fixture's URLs from the test script, or a fixture of this file's own when run alone. */
async function fixtureUrls(): Promise<typeof urls> {
  if (process.env.ZORVA_TEST_HTTP_HTTP) {
    return {
      http: process.env.ZORVA_TEST_HTTP_HTTP,
      ws: process.env.ZORVA_TEST_HTTP_WS!,
      graphql: process.env.ZORVA_TEST_HTTP_GRAPHQL!,
    };
  }
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-api-e2e-')), 'urls.json');
  fixtureProcess = spawn('node', [path.join(repoRoot, 'e2e/fixtures/api-server/server.mjs'), file], {
    stdio: 'ignore',
  });
  const deadline = Date.now() + 20_000;
  while (!fs.existsSync(file)) {
    if (Date.now() > deadline) throw new Error('the API fixture server did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

beforeAll(async () => {
  urls = await fixtureUrls();
});

afterAll(() => {
  fixtureProcess?.kill('SIGTERM');
});

const newContext = () => seenContext(site.browser);

/** A new page in a fresh context, on the API workbench. */
async function openWorkbench(context: BrowserContext): Promise<ApiWorkbench> {
  return ApiWorkbench.open(await context.newPage(), site.url);
}
describe('REST / HTTP', () => {
  test('a request with an environment variable and a bearer token reaches the echo; history keeps no token', async () => {
    const context = await newContext();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const api = await ApiWorkbench.open(page, site.url);

    // An environment whose baseUrl points at the fixture; the first one created becomes active.
    await api.fillNewEnvironment('Fixture', urls.http);
    await expectNoAxeFindings(page, 'API environment dialog');
    await api.addEnvironment();
    await expect.poll(() => api.activeEnvironment()).toBe('Fixture');

    await api.url.fill('{{ baseUrl }}/echo/e2e');
    await api.setAuth('bearer', { 'Bearer Token': 'tok-e2e-secret' });
    await api.send();

    const echo = await api.echo();
    expect(echo.path).toBe('/echo/e2e');
    expect(echo.query).toEqual({ _limit: '5' });
    expect(echo.headers.authorization).toBe('Bearer tok-e2e-secret');
    expect(await api.status.innerText()).toBe('200 OK');
    await expectNoAxeFindings(page, 'API workbench with a response');

    const history = JSON.parse((await api.stored('zorvasql_api_history'))!);
    expect(history).toHaveLength(1);
    expect(history[0].request.url).toBe(`${urls.http}/echo/e2e`);
    expect(history[0].request.auth.type).toBe('bearer');
    // The echo's body repeats the header it saw; the request snapshot keeps no token.
    expect(JSON.stringify(history[0].request)).not.toContain('tok-e2e-secret');
    expect(await api.stored('zorvasql_api_active_env')).toMatch(/^env_\d+$/);

    // A refused request (unknown scheme) shows the service's error and is recorded as ERR.
    await api.send('file:///etc/passwd');
    await expect.poll(() => api.error.innerText()).toContain('http:// and https://');
    await api.sidebarTab('history');
    await expect.poll(() => api.historyEntries.first().innerText()).toContain('ERR');
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a URL with a space and a raw ü is sent percent-encoded, keeping what was already encoded', async () => {
    const context = await newContext();
    const api = await openWorkbench(context);
    await api.send(`${urls.http}/echo/grüße und/x%2Fy?q=ü b&r=100%`);
    const echo = await api.echo();
    expect(echo.path).toBe('/echo/gr%C3%BC%C3%9Fe%20und/x%2Fy');
    expect(echo.query).toEqual({ q: 'ü b', r: '100%', _limit: '5' }); // _limit: the new request's default parameter
    await context.close();
  });

  test('a 50 MB reply shows a bounded preview with a notice, the page stays usable, and Save writes it whole', async () => {
    const context = await newContext();
    await context.addInitScript(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const api = await ApiWorkbench.open(page, site.url);
    const bytes = 50_000_000;
    await api.send(`${urls.http}/large?bytes=${bytes}`);
    await api.previewNotice.waitFor({ timeout: 60_000 });
    expect(await api.previewNotice.innerText()).toContain(
      `showing the first 200,000 of ${bytes.toLocaleString('en-US')} characters`,
    );
    expect(await api.responseBody.evaluate((e) => e.textContent!.length)).toBe(200_000);
    // The workspace still answers: switching views and typing take effect at once.
    await api.responseView('raw');
    await api.requestName.fill('still responsive');
    expect(await api.requestName.inputValue()).toBe('still responsive');

    const file = await api.saveFullBody();
    expect(fs.statSync(file).size).toBe(bytes);
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a 50 MB binary reply is saved byte for byte; a Latin-1 reply reads by its charset', async () => {
    const context = await newContext();
    await context.addInitScript(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const api = await ApiWorkbench.open(page, site.url);
    const bytes = 50_000_000;
    await api.send(`${urls.http}/bytes?size=${bytes}`);
    await api.previewNotice.waitFor({ timeout: 60_000 });
    expect(await api.previewNotice.innerText()).toContain(
      `The response is binary (${bytes.toLocaleString('en-US')} bytes)`,
    );
    const saved = fs.readFileSync(await api.saveFullBody());
    expect(saved.length).toBe(bytes);
    let firstWrong = -1;
    for (let i = 0; i < saved.length && firstWrong < 0; i++) if (saved[i] !== i % 251) firstWrong = i;
    expect(firstWrong).toBe(-1);

    const type = encodeURIComponent('text/plain; charset=iso-8859-1');
    await api.send(`${urls.http}/raw?type=${type}&hex=4772fcdf65`);
    await expect.poll(() => api.responseText()).toBe('Grüße');
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a request saved into a collection survives a reload; its token does not reach local storage', async () => {
    const context = await newContext();
    const api = await openWorkbench(context);
    await api.requestName.fill('Echo saved');
    await api.url.fill(`${urls.http}/echo/saved`);
    await api.method.selectOption('POST');
    await api.bodyKind('json');
    await api.body.fill('{"saved": true}');
    await api.setAuth('apikey', { 'Key Name': 'X-Api-Key', 'Key Value': 'key-e2e-secret' });
    await api.saveRequest({ collection: 'Quick Samples' });

    const collections = (await api.stored('zorvasql_api_collections'))!;
    expect(collections).toContain('Echo saved');
    expect(collections).not.toContain('key-e2e-secret');

    await api.reload();
    await api.savedRequest('Echo saved').click();
    expect(await api.url.inputValue()).toBe(`${urls.http}/echo/saved`);
    expect(await api.method.inputValue()).toBe('POST');
    await api.send();
    const echo = await api.echo();
    expect(echo.method).toBe('POST');
    expect(echo.body).toBe('{"saved": true}');
    // Without the desktop host the key lived in memory only: after the reload it is gone.
    expect(echo.headers['x-api-key']).toBe('');
    await context.close();
  });

  test("in the desktop host a saved request's token goes to the credential store and comes back from it", async () => {
    const context = await newContext();
    const page = await context.newPage();
    await installFakeHost(page, {
      store_credential_secure: { result: null },
      delete_credential_secure: { result: null },
      get_credential_secure: {
        result: JSON.stringify({ bearerToken: 'tok-from-keyring', basicPass: '', apiKeyValue: '' }),
      },
    });
    const api = await ApiWorkbench.open(page, site.url);
    await api.requestName.fill('Keyring request');
    await api.setAuth('bearer', { 'Bearer Token': 'tok-host-secret' });
    await api.saveRequest({ shortcut: 'Control+s' });

    // (The fake store answers every account with a token, so the seeds are written back too.)
    const stores = async () =>
      (await hostCalls(page)).filter(
        (c) => c.cmd === 'store_credential_secure' && JSON.stringify(c.args).includes('tok-host-secret'),
      );
    await expect.poll(async () => (await stores()).length).toBe(1);
    const [store] = await stores();
    expect(store.args).toEqual({
      connId: expect.stringMatching(/^zorva-api-request:req_\d+$/),
      password: JSON.stringify({ bearerToken: 'tok-host-secret', basicPass: '', apiKeyValue: '' }),
    });
    expect(await api.stored('zorvasql_api_collections')).not.toContain('tok-host-secret');

    await api.reload();
    await api.savedRequest('Keyring request').click();
    await api.requestTab('auth');
    await expect.poll(() => api.authField('Bearer Token').inputValue()).toBe('tok-from-keyring');
    await context.close();
  });

  test('form-data parts and a binary file reach the echo across a 307; the files stay out of local storage', async () => {
    const context = await newContext();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const api = await ApiWorkbench.open(page, site.url);
    const fileBytes = Buffer.from([0x50, 0x4e, 0x47, 0x00, 0xff, 0x0d, 0x0a, 0x41]);
    await api.url.fill(`${urls.http}/redirect/307?to=/echo/form`);
    await api.method.selectOption('POST');
    await api.bodyKind('form-data');
    await api.addFormPart('title', `It's "quoted" é`);
    await api.addFormPart('upload', { name: 'pic one.png', mimeType: 'image/png', buffer: fileBytes });
    await api.send();
    const form = await api.echo();
    expect(form.path).toBe('/echo/form');
    expect(form.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(form.parts).toEqual([
      { name: 'title', value: `It's "quoted" é` },
      { name: 'upload', fileName: 'pic one.png', type: 'image/png', base64: fileBytes.toString('base64') },
    ]);

    await api.bodyKind('binary');
    await api.setBodyFile({ name: 'raw.bin', mimeType: 'application/x-thing', buffer: fileBytes });
    await api.send(`${urls.http}/echo/bin`);
    await expect.poll(async () => (await api.echo()).path).toBe('/echo/bin');
    const bin = await api.echo();
    expect(bin.bodyBase64).toBe(fileBytes.toString('base64'));
    expect(bin.headers['content-type']).toBe('application/x-thing');

    // The history's request records name the files but hold none of their bytes (the echo in the reply does).
    const history = JSON.parse((await api.stored('zorvasql_api_history'))!);
    expect(history).toHaveLength(2);
    const requests = JSON.stringify(history.map((h: { request: unknown }) => h.request));
    expect(requests).toContain('pic one.png');
    expect(requests).toContain('raw.bin');
    expect(requests).not.toContain(fileBytes.toString('base64'));
    expect(await api.stored('zorvasql_api_collections')).not.toContain(fileBytes.toString('base64'));
    expect(errors).toEqual([]);
    await context.close();
  });

  test('Import cURL fills the request; unbalanced quotes change nothing', async () => {
    const context = await newContext();
    const api = await openWorkbench(context);
    await api.importCurl(
      `curl -X PUT '${urls.http}/echo/imported?x=1' \\\r\n  -H 'X-Quote: it'\\''s' \\\n  -H "Authorization: Bearer t0k" \\\n  --data-raw $'{"a":\\n1}' --compressed`,
    );
    await api.curlDialog.waitFor({ state: 'detached' });
    expect(await api.url.inputValue()).toBe(`${urls.http}/echo/imported?x=1`);
    expect(await api.method.inputValue()).toBe('PUT');

    await api.send();
    const echo = await api.echo();
    expect(echo.method).toBe('PUT');
    expect(echo.headers['x-quote']).toBe("it's");
    expect(echo.headers.authorization).toBe('Bearer t0k');
    expect(echo.body).toBe('{"a":\n1}');

    await api.importCurl(`curl 'http://127.0.0.1:1/never`);
    await api.message(/Failed to parse cURL: Unbalanced quotes/).waitFor();
    expect(await api.curlDialog.isVisible()).toBe(true);
    expect(await api.url.inputValue()).toBe(`${urls.http}/echo/imported?x=1`);
    await context.close();
  });
});

describe('WebSocket and GraphQL', () => {
  test('WebSocket: connect, echo text, binary frame, close code', async () => {
    const context = await newContext();
    const ws = await (await openWorkbench(context)).webSocket();
    await ws.connect(urls.ws);
    await expect.poll(() => ws.status.innerText()).toBe('CONNECTED');
    await ws.sendMessage('héllo');
    await expect.poll(() => ws.entries.allInnerTexts()).toContainEqual(expect.stringContaining('echo: héllo'));
    expect((await ws.entries.allInnerTexts()).find((t) => t.startsWith('SENT'))).toContain('(6 B)');
    await ws.sendMessage('binary');
    await expect
      .poll(() => ws.entries.allInnerTexts())
      .toContainEqual(expect.stringMatching(/\(4 B\)[\s\S]*\[Binary Data\]/));
    await ws.sendMessage('close:4001');
    await expect.poll(() => ws.status.innerText()).toBe('DISCONNECTED');
    await expect
      .poll(() => ws.entries.allInnerTexts())
      .toContainEqual(expect.stringContaining('Connection closed (code 4001: bye)'));
    await context.close();
  });

  test('GraphQL: query with variables, bad variables JSON sends nothing, introspection lists the types', async () => {
    const context = await newContext();
    const api = await openWorkbench(context);
    const gql = await api.graphQl();
    await gql.write(urls.graphql, 'query Hi($n: String) { hello(name: $n) users(limit: 2) { name } }');
    await gql.variables.fill('{"n": oops}');
    const alerts: string[] = [];
    api.page.on('dialog', (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await gql.execute();
    await expect.poll(() => alerts).toEqual([expect.stringContaining('Invalid JSON in Variables tab')]);
    expect(await gql.response.count()).toBe(0);

    await gql.variables.fill('{"n": "Ada"}');
    await gql.execute();
    await expect.poll(() => gql.status.innerText()).toBe('200');
    const reply = JSON.parse(await gql.response.innerText());
    expect(reply).toEqual({ data: { hello: 'Hello, Ada!', users: [{ name: 'Ada' }, { name: 'Budi' }] } });

    await gql.introspect();
    const names = await gql.typeNames();
    expect(names).toEqual(expect.arrayContaining(['User', 'Query', 'Mutation', 'String']));
    expect(names.some((n) => n.startsWith('__'))).toBe(false);
    await gql.searchTypes('user');
    expect(await gql.typeNames()).toEqual(['User']);
    await context.close();
  });
});
