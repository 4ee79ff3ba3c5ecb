// The real host with the real service: a password saved from the connection dialog lands in the
// desktop credential store, and comes back from there when the service no longer has it. The service was
// started by hand with a token file; the host uses it because it proves that token.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startService, type RunningService } from '../support/service';
import { startHost, type HostSession } from './driver';
import { HostWindow } from '../support/pages/host-window';

const PASSWORD = 's3cret pw \u2713';
let service: RunningService;
let host: HostSession | undefined;
let id = '';

beforeAll(async () => {
  service = await startService({ env: { ZORVA_SECRET_STORE: 'file' } });
  const res = await service.fetch(`/connections`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Keyring', type: 'mysql', host: '127.0.0.1', port: 1, user: 'u', database: '' }),
  });
  id = ((await res.json()) as { id: string }).id;
  expect(id).toBeTruthy();
});

/** A host on the test's service; the one a test (or its failed first run) left open is closed first. */
async function reopenHost(): Promise<HostSession> {
  await host?.close();
  host = undefined;
  return startHost({ ZORVA_SERVICE_PORT: String(service.port), ZORVA_TOKEN_FILE: service.tokenFile });
}

afterAll(async () => {
  await host?.close();
  await service?.stop();
});

test('a saved password goes to the credential store and is filled back after a restart', async () => {
  host = await reopenHost();
  let app = new HostWindow(host);
  await app.editConnection('Keyring');
  expect(await app.says('Secured with OS Keychain / Credential Manager')).toBe(true);
  await app.savePassword(PASSWORD);
  await app.waitForText('the saved toast', 'Connection saved successfully!');
  expect(
    await host.run(`return window.__ZORVA_INTERNALS__.invoke('get_credential_secure', { connId: arguments[0] });`, id),
  ).toBe(PASSWORD);
  await host.close();
  host = undefined;

  // The service loses its own copy of the secret; the desktop credential store still has it.
  await service.stop();
  for (const entry of fs.readdirSync(service.dataDir)) {
    if (entry !== 'connections.json') fs.rmSync(path.join(service.dataDir, entry), { recursive: true, force: true });
  }
  service = await startService({ dataDir: service.dataDir, env: { ZORVA_SECRET_STORE: 'file' } });
  const listed = (await (await service.fetch(`/connections`)).json()) as Array<{ id: string; password?: string }>;
  expect(listed.find((c) => c.id === id)?.password ?? '').toBe('');

  host = await reopenHost();
  app = new HostWindow(host);
  await app.editConnection('Keyring');
  expect(await app.password()).toBe(PASSWORD);
  await host.run(`window.__ZORVA_INTERNALS__.invoke('delete_credential_secure', { connId: arguments[0] });`, id);
});

test('the query editor takes typing in the desktop window under the page policy', async () => {
  host = await reopenHost();
  // The service proved the token: the page has it, and no error (once the app's page has loaded).
  await host.waitUntil('the app page with its service link', `window.__ZORVA_SERVICE__`);
  expect(await host.run('return [typeof window.__ZORVA_SERVICE__.token, window.__ZORVA_SERVICE__.error];')).toEqual([
    'string',
    null,
  ]);
  const app = new HostWindow(host);
  await app.waitForConnection('Keyring');
  // A first run shows the welcome guide, which holds the keyboard until it is closed.
  await app.closeGuide();
  await app.newQuery();
  await host.keys(['S']);
  await host.keys(['E']);
  await host.keys(['L']);
  await app.waitForEditorText('the typed text in the editor', 'SEL');
  await host.close();
  host = undefined;
});
