// The API workbench in Debian's Chromium against the built page, the real service and the loopback
// fixture server (e2e/fixtures/api-server): REST with an environment, collections across a reload,
// cURL import, WebSocket and GraphQL.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { expectNoAxeFindings } from './support/pages/axe';
import { hostCalls, installFakeHost } from './support/fake-host';
import { repoRoot } from './support/paths';
import { serveDist, type StaticServer } from './support/static-server';
import { startService, type RunningService } from './support/service';
import { seenContext } from './support/pages/app';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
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
  site = await serveDist();
  browser = await launchChromium();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  fixtureProcess?.kill('SIGTERM');
});

const newContext = () => seenContext(browser);

async function openWorkbench(page: Page): Promise<void> {
  await page.goto(site.url);
  await page.getByTestId('app-root').waitFor();
  await page.getByRole('button', { name: 'REST API', exact: true }).click();
  await page.getByTestId('api-client').waitFor();
}

const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const responseText = (page: Page) => page.locator('#api-response-body-pre').innerText();

async function echoOf(page: Page): Promise<Record<string, any>> {
  await page.getByTestId('api-response-status').waitFor();
  return JSON.parse(await responseText(page));
}

describe('REST / HTTP', () => {
  test('a request with an environment variable and a bearer token reaches the echo; history keeps no token', async () => {
    const context = await newContext();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await openWorkbench(page);

    // An environment whose baseUrl points at the fixture; the first one created becomes active.
    const sidebar = page.getByTestId('api-sidebar');
    await sidebar.getByRole('tab', { name: 'environments' }).click();
    await sidebar.getByRole('button', { name: '+ New' }).click();
    const envDialog = page.getByTestId('api-environment-modal');
    await envDialog.getByLabel('Environment Name:').fill('Fixture');
    await envDialog.getByLabel('Variable Value').fill(urls.http);
    await expectNoAxeFindings(page, 'API environment dialog');
    await envDialog.getByRole('button', { name: 'Add Environment' }).click();
    await expect
      .poll(() => page.getByLabel('Active Environment').locator('option:checked').innerText())
      .toBe('Fixture');

    await page.getByLabel('URL', { exact: true }).fill('{{ baseUrl }}/echo/e2e');
    await page.getByRole('tab', { name: /auth/ }).click();
    await page.getByLabel('Auth type').selectOption('bearer');
    await page.getByLabel('Bearer Token').fill('tok-e2e-secret');
    await page.getByRole('button', { name: 'Send', exact: true }).click();

    const echo = await echoOf(page);
    expect(echo.path).toBe('/echo/e2e');
    expect(echo.query).toEqual({ _limit: '5' });
    expect(echo.headers.authorization).toBe('Bearer tok-e2e-secret');
    expect(await page.getByTestId('api-response-status').innerText()).toBe('200 OK');
    await expectNoAxeFindings(page, 'API workbench with a response');

    const history = JSON.parse((await stored(page, 'zorvasql_api_history'))!);
    expect(history).toHaveLength(1);
    expect(history[0].request.url).toBe(`${urls.http}/echo/e2e`);
    expect(history[0].request.auth.type).toBe('bearer');
    // The echo's body repeats the header it saw; the request snapshot keeps no token.
    expect(JSON.stringify(history[0].request)).not.toContain('tok-e2e-secret');
    expect(await stored(page, 'zorvasql_api_active_env')).toMatch(/^env_\d+$/);

    // A refused request (unknown scheme) shows the service's error and is recorded as ERR.
    await page.getByLabel('URL', { exact: true }).fill('file:///etc/passwd');
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await expect.poll(() => page.getByTestId('api-response-error').innerText()).toContain('http:// and https://');
    await sidebar.getByRole('tab', { name: 'history' }).click();
    await expect.poll(() => sidebar.getByTestId('api-history-entry').first().innerText()).toContain('ERR');
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a URL with a space and a raw ü is sent percent-encoded, keeping what was already encoded', async () => {
    const context = await newContext();
    const page = await context.newPage();
    await openWorkbench(page);
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/echo/grüße und/x%2Fy?q=ü b&r=100%`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const echo = await echoOf(page);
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
    await openWorkbench(page);
    const bytes = 50_000_000;
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/large?bytes=${bytes}`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const notice = page.getByTestId('api-response-preview-notice');
    await notice.waitFor({ timeout: 60_000 });
    expect(await notice.innerText()).toContain(
      `showing the first 200,000 of ${bytes.toLocaleString('en-US')} characters`,
    );
    expect(await page.locator('#api-response-body-pre').evaluate((e) => e.textContent!.length)).toBe(200_000);
    // The workspace still answers: switching views and typing take effect at once.
    await page.getByRole('button', { name: 'raw', exact: true }).click();
    await page.getByLabel('Request Name').fill('still responsive');
    expect(await page.getByLabel('Request Name').inputValue()).toBe('still responsive');

    const download = page.waitForEvent('download', { timeout: 60_000 });
    await notice.getByRole('button', { name: /Save Full Body/ }).click();
    const file = await (await download).path();
    expect(fs.statSync(file!).size).toBe(bytes);
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a 50 MB binary reply is saved byte for byte; a Latin-1 reply reads by its charset', async () => {
    const context = await newContext();
    await context.addInitScript(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await openWorkbench(page);
    const bytes = 50_000_000;
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/bytes?size=${bytes}`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const notice = page.getByTestId('api-response-preview-notice');
    await notice.waitFor({ timeout: 60_000 });
    expect(await notice.innerText()).toContain(`The response is binary (${bytes.toLocaleString('en-US')} bytes)`);
    const download = page.waitForEvent('download', { timeout: 60_000 });
    await notice.getByRole('button', { name: /Save Full Body/ }).click();
    const saved = fs.readFileSync((await (await download).path())!);
    expect(saved.length).toBe(bytes);
    let firstWrong = -1;
    for (let i = 0; i < saved.length && firstWrong < 0; i++) if (saved[i] !== i % 251) firstWrong = i;
    expect(firstWrong).toBe(-1);

    const type = encodeURIComponent('text/plain; charset=iso-8859-1');
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/raw?type=${type}&hex=4772fcdf65`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await expect.poll(() => responseText(page)).toBe('Grüße');
    expect(errors).toEqual([]);
    await context.close();
  });

  test('a request saved into a collection survives a reload; its token does not reach local storage', async () => {
    const context = await newContext();
    const page = await context.newPage();
    await openWorkbench(page);
    await page.getByLabel('Request Name').fill('Echo saved');
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/echo/saved`);
    await page.getByLabel('Method').selectOption('POST');
    await page.getByRole('tab', { name: /body/ }).click();
    await page.getByLabel('json').check();
    await page.getByLabel('Body').fill('{"saved": true}');
    await page.getByRole('tab', { name: /auth/ }).click();
    await page.getByLabel('Auth type').selectOption('apikey');
    await page.getByLabel('Key Name').fill('X-Api-Key');
    await page.getByLabel('Key Value').fill('key-e2e-secret');

    await page.getByRole('button', { name: 'Save', exact: true }).click();
    const dialog = page.getByTestId('api-save-modal');
    await expect
      .poll(() => dialog.getByLabel('Select Collection:').locator('option:checked').innerText())
      .toBe('Quick Samples');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByTestId('api-linked-badge').waitFor();

    const collections = (await stored(page, 'zorvasql_api_collections'))!;
    expect(collections).toContain('Echo saved');
    expect(collections).not.toContain('key-e2e-secret');

    await page.reload();
    await page.getByTestId('app-root').waitFor();
    if (!(await page.getByTestId('api-client').isVisible()))
      await page.getByRole('button', { name: 'REST API', exact: true }).click();
    await page.getByTestId('api-client').waitFor();
    const saved = page.getByTestId('api-saved-request').filter({ hasText: 'Echo saved' });
    await saved.click();
    expect(await page.getByLabel('URL', { exact: true }).inputValue()).toBe(`${urls.http}/echo/saved`);
    expect(await page.getByLabel('Method').inputValue()).toBe('POST');
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const echo = await echoOf(page);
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
    await openWorkbench(page);
    await page.getByLabel('Request Name').fill('Keyring request');
    await page.getByRole('tab', { name: /auth/ }).click();
    await page.getByLabel('Auth type').selectOption('bearer');
    await page.getByLabel('Bearer Token').fill('tok-host-secret');
    await page.keyboard.press('Control+s');
    await page.getByTestId('api-save-modal').getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByTestId('api-linked-badge').waitFor();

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
    expect(await stored(page, 'zorvasql_api_collections')).not.toContain('tok-host-secret');

    await page.reload();
    await page.getByTestId('app-root').waitFor();
    if (!(await page.getByTestId('api-client').isVisible()))
      await page.getByRole('button', { name: 'REST API', exact: true }).click();
    await page.getByTestId('api-saved-request').filter({ hasText: 'Keyring request' }).click();
    await page.getByRole('tab', { name: /auth/ }).click();
    await expect.poll(() => page.getByLabel('Bearer Token').inputValue()).toBe('tok-from-keyring');
    await context.close();
  });

  test('form-data parts and a binary file reach the echo across a 307; the files stay out of local storage', async () => {
    const context = await newContext();
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await openWorkbench(page);
    const fileBytes = Buffer.from([0x50, 0x4e, 0x47, 0x00, 0xff, 0x0d, 0x0a, 0x41]);
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/redirect/307?to=/echo/form`);
    await page.getByLabel('Method').selectOption('POST');
    await page.getByRole('tab', { name: /body/ }).click();
    await page.getByLabel('form-data').check();
    const rows = page.getByTestId('form-data-rows');
    await rows.getByRole('button', { name: 'Add Part' }).click();
    await rows.getByLabel('Part key').nth(0).fill('title');
    await rows.getByLabel('Part value').nth(0).fill(`It's "quoted" é`);
    await rows.getByRole('button', { name: 'Add Part' }).click();
    await rows.getByLabel('Part key').nth(1).fill('upload');
    await rows.getByLabel('Part type').nth(1).selectOption('file');
    await rows.getByLabel('Part file').setInputFiles({ name: 'pic one.png', mimeType: 'image/png', buffer: fileBytes });
    await rows.getByText('pic one.png (8 B)').waitFor();
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const form = await echoOf(page);
    expect(form.path).toBe('/echo/form');
    expect(form.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(form.parts).toEqual([
      { name: 'title', value: `It's "quoted" é` },
      { name: 'upload', fileName: 'pic one.png', type: 'image/png', base64: fileBytes.toString('base64') },
    ]);

    await page.getByLabel('binary').check();
    await page
      .getByLabel('Body file')
      .setInputFiles({ name: 'raw.bin', mimeType: 'application/x-thing', buffer: fileBytes });
    await page.getByText('raw.bin (8 B)').waitFor();
    await page.getByLabel('URL', { exact: true }).fill(`${urls.http}/echo/bin`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await expect.poll(async () => (await echoOf(page)).path).toBe('/echo/bin');
    const bin = await echoOf(page);
    expect(bin.bodyBase64).toBe(fileBytes.toString('base64'));
    expect(bin.headers['content-type']).toBe('application/x-thing');

    // The history's request records name the files but hold none of their bytes (the echo in the reply does).
    const history = JSON.parse((await stored(page, 'zorvasql_api_history'))!);
    expect(history).toHaveLength(2);
    const requests = JSON.stringify(history.map((h: { request: unknown }) => h.request));
    expect(requests).toContain('pic one.png');
    expect(requests).toContain('raw.bin');
    expect(requests).not.toContain(fileBytes.toString('base64'));
    expect(await stored(page, 'zorvasql_api_collections')).not.toContain(fileBytes.toString('base64'));
    expect(errors).toEqual([]);
    await context.close();
  });

  test('Import cURL fills the request; unbalanced quotes change nothing', async () => {
    const context = await newContext();
    const page = await context.newPage();
    await openWorkbench(page);
    await page.getByRole('button', { name: 'Import cURL' }).click();
    const dialog = page.getByTestId('api-curl-modal');
    await dialog
      .getByLabel('cURL command')
      .fill(
        `curl -X PUT '${urls.http}/echo/imported?x=1' \\\r\n  -H 'X-Quote: it'\\''s' \\\n  -H "Authorization: Bearer t0k" \\\n  --data-raw $'{"a":\\n1}' --compressed`,
      );
    await dialog.getByRole('button', { name: 'Import' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await page.getByLabel('URL', { exact: true }).inputValue()).toBe(`${urls.http}/echo/imported?x=1`);
    expect(await page.getByLabel('Method').inputValue()).toBe('PUT');

    await page.getByRole('button', { name: 'Send', exact: true }).click();
    const echo = await echoOf(page);
    expect(echo.method).toBe('PUT');
    expect(echo.headers['x-quote']).toBe("it's");
    expect(echo.headers.authorization).toBe('Bearer t0k');
    expect(echo.body).toBe('{"a":\n1}');

    await page.getByRole('button', { name: 'Import cURL' }).click();
    await dialog.getByLabel('cURL command').fill(`curl 'http://127.0.0.1:1/never`);
    await dialog.getByRole('button', { name: 'Import' }).click();
    await page.getByText(/Failed to parse cURL: Unbalanced quotes/).waitFor();
    expect(await dialog.isVisible()).toBe(true);
    expect(await page.getByLabel('URL', { exact: true }).inputValue()).toBe(`${urls.http}/echo/imported?x=1`);
    await context.close();
  });
});

describe('WebSocket and GraphQL', () => {
  test('WebSocket: connect, echo text, binary frame, close code', async () => {
    const context = await newContext();
    const page = await context.newPage();
    await openWorkbench(page);
    await page.getByRole('button', { name: 'WebSocket', exact: true }).click();
    const ws = page.getByTestId('api-websocket');
    await ws.getByLabel('WebSocket URL').fill(urls.ws);
    await ws.getByRole('button', { name: 'Connect' }).click();
    await expect.poll(() => ws.getByTestId('api-ws-status').innerText()).toBe('CONNECTED');
    await ws.getByLabel('Message').fill('héllo');
    await ws.getByRole('button', { name: 'Send', exact: true }).click();
    const entries = ws.getByTestId('api-ws-entry');
    await expect.poll(() => entries.allInnerTexts()).toContainEqual(expect.stringContaining('echo: héllo'));
    expect((await entries.allInnerTexts()).find((t) => t.startsWith('SENT'))).toContain('(6 B)');
    await ws.getByLabel('Message').fill('binary');
    await ws.getByRole('button', { name: 'Send', exact: true }).click();
    await expect
      .poll(() => entries.allInnerTexts())
      .toContainEqual(expect.stringMatching(/\(4 B\)[\s\S]*\[Binary Data\]/));
    await ws.getByLabel('Message').fill('close:4001');
    await ws.getByRole('button', { name: 'Send', exact: true }).click();
    await expect.poll(() => ws.getByTestId('api-ws-status').innerText()).toBe('DISCONNECTED');
    await expect
      .poll(() => entries.allInnerTexts())
      .toContainEqual(expect.stringContaining('Connection closed (code 4001: bye)'));
    await context.close();
  });

  test('GraphQL: query with variables, bad variables JSON sends nothing, introspection lists the types', async () => {
    const context = await newContext();
    const page = await context.newPage();
    await openWorkbench(page);
    await page.getByRole('button', { name: 'GraphQL', exact: true }).click();
    const gql = page.getByTestId('api-graphql');
    await gql.getByLabel('GraphQL endpoint').fill(urls.graphql);
    await gql.getByLabel('GraphQL query').fill('query Hi($n: String) { hello(name: $n) users(limit: 2) { name } }');
    await gql.getByRole('button', { name: 'Variables ($)' }).click();
    await gql.getByLabel('GraphQL variables').fill('{"n": oops}');
    const alerts: string[] = [];
    page.on('dialog', (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await gql.getByRole('button', { name: 'Execute' }).click();
    await expect.poll(() => alerts).toEqual([expect.stringContaining('Invalid JSON in Variables tab')]);
    expect(await gql.getByTestId('api-graphql-response').count()).toBe(0);

    await gql.getByLabel('GraphQL variables').fill('{"n": "Ada"}');
    await gql.getByRole('button', { name: 'Execute' }).click();
    await expect.poll(() => gql.getByTestId('api-graphql-status').innerText()).toBe('200');
    const reply = JSON.parse(await gql.getByTestId('api-graphql-response').innerText());
    expect(reply).toEqual({ data: { hello: 'Hello, Ada!', users: [{ name: 'Ada' }, { name: 'Budi' }] } });

    await gql.getByRole('button', { name: 'Introspect' }).click();
    await gql.getByTestId('api-graphql-schema').waitFor();
    const names = await gql.getByTestId('api-graphql-type').locator('strong').allInnerTexts();
    expect(names).toEqual(expect.arrayContaining(['User', 'Query', 'Mutation', 'String']));
    expect(names.some((n) => n.startsWith('__'))).toBe(false);
    await gql.getByLabel('Search types').fill('user');
    expect(await gql.getByTestId('api-graphql-type').locator('strong').allInnerTexts()).toEqual(['User']);
    await context.close();
  });
});
