// The real host with the real service: a password saved from the connection dialog lands in the
// desktop credential store, and comes back from there when the service no longer has it. The service was
// started by hand with a token file; the host uses it because it proves that token.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startService, type RunningService } from '../support/service';
import { startHost, type HostSession } from './driver';

const PASSWORD = 's3cret pw \u2713';
let service: RunningService;
let host: HostSession | undefined;
let id = '';

const node = `document.querySelector('[data-testid="tree-connection"][data-conn-name="Keyring"]')`;

async function openEditDialog(h: HostSession) {
  await h.waitUntil('the saved connection in the sidebar', node);
  await h.run(`${node}.querySelector('[title="Edit Connection"]').click();`);
  await h.waitUntil('the connection dialog', `document.getElementById('conn-password')`);
}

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
  await openEditDialog(host);
  expect(
    await host.run('return document.body.textContent.includes("Secured with OS Keychain / Credential Manager");'),
  ).toBe(true);
  await host.run(
    `const input = document.getElementById('conn-password');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
     input.dispatchEvent(new Event('input', { bubbles: true }));
     [...document.querySelectorAll('button[type="submit"]')].find((b) => b.textContent === 'Save').click();`,
    PASSWORD,
  );
  await host.waitUntil('the saved toast', `document.body.textContent.includes('Connection saved successfully!')`);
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
  await openEditDialog(host);
  expect(await host.run(`return document.getElementById('conn-password').value;`)).toBe(PASSWORD);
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
  await host.waitUntil('the saved connection in the sidebar', node);
  // A first run shows the welcome guide, which holds the keyboard until it is closed.
  await host.run(`document.querySelector('[aria-label="Close guide"]')?.click(); return null;`);
  await host.run(`await window.__ZORVA__.event.emit('menu:new-query'); return null;`);
  await host.waitUntil('the SQL editor', `document.querySelector('.cm-content')`);
  await host.run(`document.querySelector('.cm-content').focus(); return null;`);
  await host.keys(['S']);
  await host.keys(['E']);
  await host.keys(['L']);
  await host.waitUntil(
    'the typed text in the editor',
    `document.querySelector('.cm-content').textContent.includes('SEL')`,
  );
  await host.close();
  host = undefined;
});
