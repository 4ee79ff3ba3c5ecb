// The Redis key manager in Debian's Chromium against the built front end, the real service and the
// test script's Redis server; every write is read back with redis-cli.

import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Dialog } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { openApp } from './support/pages/app';
import { newConnection, saveConnection, testConnection, testResult } from './support/pages/connection-dialog';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { RedisConnectionForm, RedisManager } from './support/pages/redis';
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
    const form = await RedisConnectionForm.pick(dialog);
    await form.fill({
      host: '127.0.0.1',
      port: env.ZORVA_TEST_REDIS_AUTH_PORT ?? '',
      user: env.ZORVA_TEST_REDIS_ACL_USER ?? '',
      password: 'wrong-password',
    });
    await testConnection(dialog, 'Redis login failed');
    await form.password(env.ZORVA_TEST_REDIS_ACL_PASSWORD ?? '');
    await testConnection(dialog, /^Connection OK! \(Redis \d+\.\d+/);
    await page.close();
  });

  test('a default DB index outside 0–15 is refused with a message; a mended one is saved', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
    const dialog = await newConnection(page);
    const form = await RedisConnectionForm.pick(dialog);
    await form.fill({ name: 'Redis index', host: '127.0.0.1', port: env.ZORVA_TEST_REDIS_PORT ?? '' });
    await form.defaultIndex('99');
    await form.alert('The default DB index must be a whole number from 0 to 15.').waitFor();
    await saveConnection(dialog);
    await form.clickTest();
    const saved = async () => {
      const res = await service.fetch('/connections');
      return ((await res.json()) as { name?: string; database?: unknown }[]).filter((c) => c.name === 'Redis index');
    };
    expect(await saved()).toEqual([]);
    expect(await testResult(dialog).count()).toBe(0);
    await form.defaultIndex('5');
    expect(await form.alerts.count()).toBe(0);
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
    const manager = await RedisManager.shown(page);
    await expect.poll(() => manager.database()).toBe(String(DB));
    await expect.poll(() => manager.keyRows.count()).toBe(2);
    expect(await manager.keyCount()).toBe('2 / 2 keys');

    // Add one key of each type.
    await manager.addKey('e2e:str ünï', 'string', 'hello world');
    await manager.addKey('e2e:hash', 'hash', '{"city": "Bandung", "zip": 40111}');
    await manager.addKey('e2e:list', 'list', '["first", "second", "third"]', '600');
    await manager.addKey('e2e:set', 'set', '["x", "y"]');
    expect(cli(DB, 'GET', 'e2e:str ünï')).toEqual(['hello world']);
    expect(cli(DB, 'HGETALL', 'e2e:hash')).toEqual(['city', 'Bandung', 'zip', '40111']);
    expect(cli(DB, 'LRANGE', 'e2e:list', '0', '-1')).toEqual(['first', 'second', 'third']);
    expect(Number(cli(DB, 'TTL', 'e2e:list')[0])).toBeGreaterThan(590);
    expect(cli(DB, 'SMEMBERS', 'e2e:set').sort()).toEqual(['x', 'y']);
    expect(await manager.keyCount()).toBe('6 / 6 keys');

    // The type chips narrow the list without asking the service.
    await manager.showType('HASH');
    await expect.poll(() => manager.keyNames()).toEqual(['e2e:hash']);
    expect(await manager.keyCount()).toBe('1 / 6 keys');
    await manager.showType('ZSET');
    await manager.text(`No keys found in db${DB}.`).waitFor();
    await manager.showType('ALL');

    // The list value shows its items by index.
    await manager.selectKey('e2e:list');
    await manager.text('List Items (3)').waitFor();
    await expectNoAxeFindings(page, 'Redis key manager');
    expect(await manager.lastValueRow()).toBe('#2third');

    // Edit the JSON string: it opens in JSON mode as stored; format, change, save.
    await manager.selectKey('seed:json');
    const text = manager.stringValue;
    await expect.poll(() => text.inputValue()).toBe('{"name":"Ayu","tags":["a"]}');
    expect(await manager.jsonToggle.getAttribute('aria-pressed')).toBe('true');
    await manager.jsonToggle.click();
    await expect.poll(() => text.inputValue()).toBe('{\n  "name": "Ayu",\n  "tags": [\n    "a"\n  ]\n}');
    await text.fill('{"name":"Budi","tags":["a","b"]}');
    await manager.saveValue();
    await expect.poll(() => dialogs.at(-1)).toBe('Value saved successfully!');
    expect(cli(DB, 'GET', 'seed:json')).toEqual(['{"name":"Budi","tags":["a","b"]}']);
    expect(cli(DB, 'GET', 'seed:plain')).toEqual(['untouched']);

    // Change a TTL: 0 is refused with its reason and changes nothing; 500 is set.
    await manager.selectKey('e2e:str ünï');
    const ttlDialog = await manager.openTtl();
    await ttlDialog.text('A TTL of 0 would delete the key at once').waitFor();
    await expectNoAxeFindings(page, 'Redis TTL dialog');
    await ttlDialog.set('0');
    await expect.poll(() => dialogs.at(-1)).toContain('TTL of 0 would delete the key');
    expect(cli(DB, 'TTL', 'e2e:str ünï')).toEqual(['-1']);
    await ttlDialog.set('500');
    await ttlDialog.closed();
    expect(Number(cli(DB, 'TTL', 'e2e:str ünï')[0])).toBeGreaterThan(490);
    expect(await manager.rowTtl('e2e:str ünï')).toBe('500s');
    expect(await manager.ttlButton.textContent()).toContain('TTL: 500s');

    // Delete a key from its row (the web view's own confirmation, no PIN).
    await manager.deleteKey('e2e:set');
    await manager.row('e2e:set').waitFor({ state: 'detached' });
    expect(dialogs).toContain('Are you sure you want to delete key "e2e:set"?');
    expect(cli(DB, 'EXISTS', 'e2e:set')).toEqual(['0']);

    // Flush the database through the PIN (stored in its old short form: 1234).
    cli(DB + 1, 'SET', 'other:db', 'stays');
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    await manager.flush();
    await manager.prompt(`FLUSHDB: Delete all keys in DB ${DB}`).waitFor();
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect(cli(DB, 'DBSIZE')).toEqual(['5']);
    await authorize(page, '1234');
    await expect.poll(() => dialogs.at(-1), { timeout: 30_000 }).toBe(`DB ${DB} flushed successfully!`);
    expect(cli(DB, 'DBSIZE')).toEqual(['0']);
    expect(cli(DB + 1, 'GET', 'other:db')).toEqual(['stays']);
    await manager.text(`No keys found in db${DB}.`).waitFor();
    await manager.text('Select a Redis key to inspect and edit').waitFor();
    cli(DB + 1, 'DEL', 'other:db');
    await page.close();
  });
});
