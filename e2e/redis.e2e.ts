// The Redis key manager in Debian's Chromium against the built front end, the real service and the
// test script's Redis server; every write is read back with redis-cli.

import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Dialog, Locator } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { openApp } from './support/pages/app';
import { newConnection, saveConnection, testConnection, testResult } from './support/pages/connection-dialog';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { connectionNode, databaseNames, dbNode, expandConnection, tableRow } from './support/pages/tree';
import { expectNoAxeFindings } from './support/pages/axe';

const env = process.env;
const haveRedis = !!env.ZORVA_TEST_REDIS_PORT;
const DB = 9;

let browser: Browser;
let site: StaticServer;
let service: RunningService;

/** redis-cli on database `db` of the test server; the raw reply lines. */
function cli(db: number, ...args: string[]): string[] {
  const out = execFileSync(
    'redis-cli',
    [
      '-h',
      env.ZORVA_TEST_REDIS_HOST ?? '127.0.0.1',
      '-p',
      env.ZORVA_TEST_REDIS_PORT!,
      '-n',
      String(db),
      '--raw',
      ...args,
    ],
    { encoding: 'utf8' },
  );
  return out.split('\n').filter((l, i, all) => !(l === '' && i === all.length - 1));
}

describe.runIf(haveRedis)('Redis key manager', () => {
  beforeAll(async () => {
    cli(DB, 'FLUSHDB');
    cli(DB, 'SET', 'seed:json', '{"name":"Ayu","tags":["a"]}');
    cli(DB, 'SET', 'seed:plain', 'untouched');
    site = await serveDist();
    service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
    const saved = await callService(service, '/connections', {
      name: 'Redis E2E',
      type: 'redis',
      host: '127.0.0.1',
      port: Number(env.ZORVA_TEST_REDIS_PORT),
      user: '',
      password: '',
      database: '0',
    });
    expect(saved.success).toBe(true);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await service?.stop();
    await site?.close();
    if (haveRedis) cli(DB, 'FLUSHDB');
  });

  test('the connection dialog tests a Redis login with an ACL user', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
    const dialog = await newConnection(page);
    await dialog.getByRole('radio', { name: 'Redis' }).click();
    await dialog.getByLabel('Host / IP').fill('127.0.0.1');
    await dialog.getByLabel('Port').fill(env.ZORVA_TEST_REDIS_AUTH_PORT ?? '');
    await dialog.getByLabel('Username (ACL / Optional)').fill(env.ZORVA_TEST_REDIS_ACL_USER ?? '');
    await dialog.getByLabel('AUTH Password (Optional)').fill('wrong-password');
    await testConnection(dialog, 'Redis login failed');
    await dialog.getByLabel('AUTH Password (Optional)').fill(env.ZORVA_TEST_REDIS_ACL_PASSWORD ?? '');
    await testConnection(dialog, /^Connection OK! \(Redis \d+\.\d+/);
    await page.close();
  });

  test('a default DB index outside 0–15 is refused with a message; a mended one is saved', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
    const dialog = await newConnection(page);
    await dialog.getByRole('radio', { name: 'Redis' }).click();
    await dialog.getByLabel('Connection Name').fill('Redis index');
    await dialog.getByLabel('Host / IP').fill('127.0.0.1');
    await dialog.getByLabel('Port').fill(env.ZORVA_TEST_REDIS_PORT ?? '');
    const index = dialog.getByLabel('Default DB Index (0 - 15)');
    await index.fill('99');
    await dialog.getByRole('alert').getByText('The default DB index must be a whole number from 0 to 15.').waitFor();
    await saveConnection(dialog);
    await dialog.getByRole('button', { name: 'Test Connection' }).click();
    const saved = async () => {
      const res = await service.fetch('/connections');
      return ((await res.json()) as { name?: string; database?: unknown }[]).filter((c) => c.name === 'Redis index');
    };
    expect(await saved()).toEqual([]);
    expect(await testResult(dialog).count()).toBe(0);
    await index.fill('5');
    expect(await dialog.getByRole('alert').count()).toBe(0);
    await saveConnection(dialog);
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(async () => (await saved()).map((c) => String(c.database))).toEqual(['5']);
    await page.close();
  });

  test('browse from the tree, add every type, edit JSON, change a TTL, delete a key, flush behind the PIN', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
    const dialogs: string[] = [];
    // Confirmations are accepted; every alert and confirmation text is kept for the checks below.
    page.on('dialog', (d: Dialog) => {
      dialogs.push(d.message());
      void d.accept();
    });

    // The tree lists db0 … db15 at once; expanding db9 lists its keys; a key opens the manager on db9.
    await expandConnection(page, 'Redis E2E');
    const conn = connectionNode(page, 'Redis E2E');
    await expect
      .poll(() => databaseNames(conn).allTextContents())
      .toEqual(Array.from({ length: 16 }, (_, i) => `db${i}`));
    const db9 = dbNode(page, 'Redis E2E', `db${DB}`);
    await databaseNames(db9).dblclick();
    const seedRow = tableRow(db9, 'seed:json');
    await seedRow.waitFor();
    await seedRow.dblclick();
    const manager = page.getByTestId('redis-manager');
    await manager.waitFor();
    await expect.poll(() => manager.getByLabel('Database').inputValue()).toBe(String(DB));
    const rows = manager.getByTestId('redis-key-row');
    await expect.poll(() => rows.count()).toBe(2);
    expect(await manager.getByTestId('redis-key-count').textContent()).toBe('2 / 2 keys');

    // Add one key of each type.
    const addKey = async (name: string, type: string, value: string, ttl = '-1') => {
      await manager.getByRole('button', { name: 'Add' }).click();
      const dialog = page.getByRole('dialog', { name: 'Add Redis Key' });
      await dialog.getByLabel('Key Name').fill(name);
      await dialog.getByLabel('Type').selectOption(type);
      await dialog.getByLabel('TTL (seconds, -1 for persistent)').fill(ttl);
      await dialog.getByLabel('Value').fill(value);
      await dialog.getByRole('button', { name: 'Create Key' }).click();
      await dialog.waitFor({ state: 'detached' });
      await manager.locator(`[data-testid="redis-key-row"][data-key="${name}"]`).waitFor();
    };
    await addKey('e2e:str ünï', 'string', 'hello world');
    await addKey('e2e:hash', 'hash', '{"city": "Bandung", "zip": 40111}');
    await addKey('e2e:list', 'list', '["first", "second", "third"]', '600');
    await addKey('e2e:set', 'set', '["x", "y"]');
    expect(cli(DB, 'GET', 'e2e:str ünï')).toEqual(['hello world']);
    expect(cli(DB, 'HGETALL', 'e2e:hash')).toEqual(['city', 'Bandung', 'zip', '40111']);
    expect(cli(DB, 'LRANGE', 'e2e:list', '0', '-1')).toEqual(['first', 'second', 'third']);
    expect(Number(cli(DB, 'TTL', 'e2e:list')[0])).toBeGreaterThan(590);
    expect(cli(DB, 'SMEMBERS', 'e2e:set').sort()).toEqual(['x', 'y']);
    expect(await manager.getByTestId('redis-key-count').textContent()).toBe('6 / 6 keys');

    // The type chips narrow the list without asking the service.
    await manager.getByRole('button', { name: 'HASH', exact: true }).click();
    await expect
      .poll(() => rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-key'))))
      .toEqual(['e2e:hash']);
    expect(await manager.getByTestId('redis-key-count').textContent()).toBe('1 / 6 keys');
    await manager.getByRole('button', { name: 'ZSET', exact: true }).click();
    await manager.getByText(`No keys found in db${DB}.`).waitFor();
    await manager.getByRole('button', { name: 'ALL', exact: true }).click();

    // The list value shows its items by index.
    await manager.locator('[data-testid="redis-key-row"][data-key="e2e:list"]').click();
    await manager.getByText('List Items (3)').waitFor();
    await expectNoAxeFindings(page, 'Redis key manager');
    expect(await manager.getByTestId('redis-value-table').locator('tbody tr').last().textContent()).toBe('#2third');

    // Edit the JSON string: it opens in JSON mode as stored; format, change, save.
    const row = (key: string): Locator => manager.locator(`[data-testid="redis-key-row"][data-key="${key}"]`);
    await row('seed:json').click();
    const text = manager.getByLabel('String value');
    await expect.poll(() => text.inputValue()).toBe('{"name":"Ayu","tags":["a"]}');
    expect(await manager.getByRole('button', { name: 'JSON Formatted' }).getAttribute('aria-pressed')).toBe('true');
    await manager.getByRole('button', { name: 'JSON Formatted' }).click();
    await expect.poll(() => text.inputValue()).toBe('{\n  "name": "Ayu",\n  "tags": [\n    "a"\n  ]\n}');
    await text.fill('{"name":"Budi","tags":["a","b"]}');
    await manager.getByRole('button', { name: 'Save Value' }).click();
    await expect.poll(() => dialogs.at(-1)).toBe('Value saved successfully!');
    expect(cli(DB, 'GET', 'seed:json')).toEqual(['{"name":"Budi","tags":["a","b"]}']);
    expect(cli(DB, 'GET', 'seed:plain')).toEqual(['untouched']);

    // Change a TTL: 0 is refused with its reason and changes nothing; 500 is set.
    await row('e2e:str ünï').click();
    await manager.getByTestId('redis-ttl-button').click();
    const ttlDialog = page.getByRole('dialog', { name: 'Change Key TTL' });
    await ttlDialog.getByText('A TTL of 0 would delete the key at once').waitFor();
    await expectNoAxeFindings(page, 'Redis TTL dialog');
    await ttlDialog.getByLabel(/TTL in Seconds/).fill('0');
    await ttlDialog.getByRole('button', { name: 'Set TTL' }).click();
    await expect.poll(() => dialogs.at(-1)).toContain('TTL of 0 would delete the key');
    expect(cli(DB, 'TTL', 'e2e:str ünï')).toEqual(['-1']);
    await ttlDialog.getByLabel(/TTL in Seconds/).fill('500');
    await ttlDialog.getByRole('button', { name: 'Set TTL' }).click();
    await ttlDialog.waitFor({ state: 'detached' });
    expect(Number(cli(DB, 'TTL', 'e2e:str ünï')[0])).toBeGreaterThan(490);
    expect(await row('e2e:str ünï').getByTestId('redis-key-ttl').textContent()).toBe('500s');
    expect(await manager.getByTestId('redis-ttl-button').textContent()).toContain('TTL: 500s');

    // Delete a key from its row (the web view's own confirmation, no PIN).
    await row('e2e:set').getByRole('button', { name: 'Delete Key' }).click();
    await row('e2e:set').waitFor({ state: 'detached' });
    expect(dialogs).toContain('Are you sure you want to delete key "e2e:set"?');
    expect(cli(DB, 'EXISTS', 'e2e:set')).toEqual(['0']);

    // Flush the database through the PIN (stored in its old short form: 1234).
    cli(DB + 1, 'SET', 'other:db', 'stays');
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    await manager.getByRole('button', { name: 'Flush entire DB (requires PIN)' }).click();
    await page.getByText(`FLUSHDB: Delete all keys in DB ${DB}`).waitFor();
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect(cli(DB, 'DBSIZE')).toEqual(['5']);
    await authorize(page, '1234');
    await expect.poll(() => dialogs.at(-1), { timeout: 30_000 }).toBe(`DB ${DB} flushed successfully!`);
    expect(cli(DB, 'DBSIZE')).toEqual(['0']);
    expect(cli(DB + 1, 'GET', 'other:db')).toEqual(['stays']);
    await manager.getByText(`No keys found in db${DB}.`).waitFor();
    await manager.getByText('Select a Redis key to inspect and edit').waitFor();
    cli(DB + 1, 'DEL', 'other:db');
    await page.close();
  });
});
