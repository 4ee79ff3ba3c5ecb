// Connection management in Debian's Chromium against the real service: create and test a SQLite
// connection, test a MariaDB connection, import a Navicat export, back up and restore by replace.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { startService, type RunningService } from './support/service';
import { serveDist, type StaticServer } from './support/static-server';
import { openApp } from './support/pages/app';
import {
  connectionDialog,
  newConnection,
  saveConnection,
  testConnection,
  testResult,
} from './support/pages/connection-dialog';
import { openTool } from './support/pages/menus';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { toast } from './support/pages/toasts';
import { connectionNode, databaseNames, dbNode, expandConnection } from './support/pages/tree';

// Navicat's export cipher, given to the service through its setting as an installation would.
const NAVICAT_KEY = 'libcckeylibcckey';
const NAVICAT_IV = 'libcciv libcciv ';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let page: Page;
let work: string;

async function savedConnections(): Promise<Array<Record<string, unknown>>> {
  const res = await service.fetch(`/connections`);
  return (await res.json()) as Array<Record<string, unknown>>;
}

function navicatPassword(plain: string): string {
  const c = crypto.createCipheriv('aes-128-cbc', Buffer.from(NAVICAT_KEY), Buffer.from(NAVICAT_IV));
  return Buffer.concat([c.update(plain, 'utf8'), c.final()])
    .toString('hex')
    .toUpperCase();
}

const openToolsItem = (title: string) => openTool(page, title);

beforeAll(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-conn-e2e-'));
  site = await serveDist();
  service = await startService({
    allowedOrigins: [site.url.replace(/\/$/, '')],
    env: { ZORVA_NAVICAT_AES_KEY: NAVICAT_KEY, ZORVA_NAVICAT_AES_IV: NAVICAT_IV },
  });
  browser = await launchChromium();
  ({ page } = await openApp(browser, site.url, { downloads: true }));
  await page.waitForSelector('#root > *');
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

describe('connection dialog', () => {
  test('creates, tests and saves a SQLite connection to a real file', async () => {
    const file = path.join(work, 'shop.sqlite3');
    execFileSync('sqlite3', [
      file,
      "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO item(name) VALUES ('pen');",
    ]);

    const dialog = await newConnection(page);
    await dialog.getByText('New Connection - MySQL').waitFor();
    await dialog.getByRole('radio', { name: 'SQLite' }).click();
    await dialog.getByLabel('SQLite Database File Path').fill(path.join(work, 'missing.db'));
    await testConnection(dialog, 'not found');

    await dialog.getByLabel('SQLite Database File Path').fill(file);
    await testResult(dialog).waitFor({ state: 'detached' });
    await testConnection(dialog, 'Connection OK!');
    await dialog.getByLabel('Connection Name').fill('Shop file');
    await saveConnection(dialog);
    await toast(page, 'Connection saved successfully!').waitFor();
    await dialog.waitFor({ state: 'detached' });

    const saved = (await savedConnections()).find((c) => c.name === 'Shop file');
    expect(saved).toMatchObject({
      type: 'sqlite',
      filePath: file,
      database: 'main',
      environment: 'development',
      isSshOnly: false,
    });
    expect(typeof saved?.id).toBe('string');
  });

  test('edits the saved connection from the sidebar and deletes it behind the PIN', async () => {
    const node = connectionNode(page, 'Shop file');
    await node.hover();
    await node.getByTitle('Edit Connection').click();
    const dialog = connectionDialog(page);
    await dialog.getByText('Edit Connection - SQLite').waitFor();
    await dialog.getByLabel('Connection Name').fill('Shop archive');
    await saveConnection(dialog);
    await dialog.waitFor({ state: 'detached' });
    const before = (await savedConnections()).filter((c) => String(c.name).startsWith('Shop'));
    expect(before.map((c) => c.name)).toEqual(['Shop archive']);

    // PIN protection on, with a PIN stored in the old short form (1234).
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    const renamed = connectionNode(page, 'Shop archive');
    await renamed.hover();
    await renamed.getByTitle('Delete Connection').click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect((await savedConnections()).some((c) => c.name === 'Shop archive')).toBe(true);
    await authorize(page, '1234');
    await toast(page, 'Connection "Shop archive" deleted').waitFor();
    expect((await savedConnections()).some((c) => c.id === before[0].id)).toBe(false);
    await renamed.waitFor({ state: 'detached' });
    await page.evaluate(() => {
      localStorage.removeItem('zorva_user_profile');
      localStorage.removeItem('zorva_security_pin_hash');
    });
  });

  test.skipIf(!process.env.ZORVA_TEST_MYSQL_PORT)('tests a MariaDB connection against the test server', async () => {
    const dialog = await newConnection(page);
    await dialog.getByLabel('Host / IP').fill(process.env.ZORVA_TEST_MYSQL_HOST ?? '127.0.0.1');
    await dialog.getByLabel('Port').fill(process.env.ZORVA_TEST_MYSQL_PORT ?? '');
    await dialog.getByLabel('User Name').fill(process.env.ZORVA_TEST_MYSQL_USER ?? '');
    await dialog.getByLabel('Password', { exact: true }).fill('wrong-password');
    await testConnection(dialog, /denied/i);
    await dialog.getByLabel('Password', { exact: true }).fill(process.env.ZORVA_TEST_MYSQL_PASSWORD ?? '');
    await testConnection(dialog, /Connection OK! \(MySQL .*MariaDB/);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});

describe('connection dialog on PostgreSQL', () => {
  test.skipIf(!process.env.ZORVA_TEST_PG_PORT)(
    'creates and tests a PostgreSQL connection, then lists its schemas',
    async () => {
      const dialog = await newConnection(page);
      await dialog.getByRole('radio', { name: 'PostgreSQL' }).click();
      await dialog.getByText('New Connection - PostgreSQL').waitFor();
      await dialog.getByLabel('Host / IP').fill(process.env.ZORVA_TEST_PG_HOST ?? '127.0.0.1');
      await dialog.getByLabel('Port').fill(process.env.ZORVA_TEST_PG_PORT ?? '');
      await dialog.getByLabel('User Name').fill(process.env.ZORVA_TEST_PG_USER ?? '');
      await dialog.getByLabel('Password', { exact: true }).fill('wrong-password');
      await testConnection(dialog, /password authentication failed/);
      await dialog.getByLabel('Password', { exact: true }).fill(process.env.ZORVA_TEST_PG_PASSWORD ?? '');
      await testConnection(dialog, /Connection OK! \(PostgreSQL 15\./);
      await dialog.getByLabel('Connection Name').fill('Pg dialog');
      // The earlier flows' save toast may still be up (it stays 3.5 s): this save must show its own.
      await toast(page, 'Connection saved successfully!').first().waitFor({ state: 'detached' });
      await saveConnection(dialog);
      await toast(page, 'Connection saved successfully!').waitFor();
      await dialog.waitFor({ state: 'detached' });
      const saved = (await savedConnections()).find((c) => c.name === 'Pg dialog');
      expect(saved).toMatchObject({
        type: 'postgres',
        database: 'postgres',
        port: Number(process.env.ZORVA_TEST_PG_PORT),
      });

      // The tree lists the database's schemas, without the system ones.
      await expandConnection(page, 'Pg dialog');
      const node = connectionNode(page, 'Pg dialog');
      await dbNode(page, 'Pg dialog', 'public').waitFor();
      const names = await databaseNames(node).allTextContents();
      expect(names).not.toContain('pg_catalog');
      expect(names).not.toContain('information_schema');
    },
  );
});

describe('Navicat import', () => {
  test('imports an .ncx file with its passwords through the service', async () => {
    const ncx = `<?xml version="1.0" encoding="UTF-8"?>
<Connections Ver="1.5">
  <Connection ConnectionName="Billing" ConnType="POSTGRESQL" Host="pg.internal" Port="5433" UserName="bill" Password="${navicatPassword('b1ll-s3cret')}" Database="billing" SSH="false"/>
  <Connection ConnectionName="Reports" ConnType="MARIADB" Host="reports.internal" Port="3306" UserName="rep" Password=""/>
  <Connection ConnectionName="Old Oracle" ConnType="ORACLE" Host="ora" Port="1521"/>
</Connections>`;
    const file = path.join(work, 'export.ncx');
    fs.writeFileSync(file, ncx);

    await openToolsItem('Migrate Navicat (.ncx)');
    const dialog = page.getByRole('dialog', { name: 'Migrasi Koneksi dari Navicat (.ncx)' });
    await dialog.getByTestId('navicat-file-input').setInputFiles(file);
    await dialog.getByText('export.ncx').waitFor();
    await dialog.getByRole('button', { name: 'Import ke ZorvaSQL' }).click();
    await dialog.getByText('Berhasil mengimpor 2 koneksi Navicat!').waitFor();
    await dialog.getByText(/Old Oracle \(ORACLE\)/).waitFor();
    await dialog.waitFor({ state: 'detached', timeout: 5000 });

    const list = await savedConnections();
    // The password is stored; the list only says so.
    const billing = list.find((c) => c.name === 'Billing');
    expect(billing).toMatchObject({
      type: 'postgres',
      host: 'pg.internal',
      port: 5433,
      savedSecrets: ['password'],
      database: 'billing',
    });
    expect(JSON.stringify(list)).not.toContain('b1ll-s3cret');
    expect(list.find((c) => c.name === 'Reports')).toMatchObject({ type: 'mysql' });
    expect(list.find((c) => c.name === 'Old Oracle')).toBeUndefined();
  });
});

describe('backup and restore', () => {
  test('exports without secrets and restores the file by replace after a confirmation', async () => {
    const before = await savedConnections();
    expect(before.length).toBeGreaterThanOrEqual(2);

    await openToolsItem('Backup Connections (.json)');
    const dialog = page.getByRole('dialog', { name: 'Backup & Restore Connections' });
    await dialog.getByText(`${before.length} of ${before.length} profile(s) selected`).waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog.getByRole('button', { name: `Export ${before.length} Profile(s)` }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^zorvasql_connections_backup_\d{4}-\d\d-\d\d\.json$/);
    const backupPath = path.join(work, download.suggestedFilename());
    await download.saveAs(backupPath);
    const backup = JSON.parse(fs.readFileSync(backupPath, 'utf8'));
    expect(backup).toMatchObject({
      appName: 'ZorvaSQL Studio',
      includePasswords: false,
      totalConnections: before.length,
    });
    for (const c of backup.connections) expect('password' in c).toBe(false);

    // Something to be wiped by the replace.
    await service.fetch(`/connections`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'Added later', type: 'sqlite', filePath: '/tmp/x.db', database: 'main' }),
    });
    expect((await savedConnections()).some((c) => c.name === 'Added later')).toBe(true);

    await openToolsItem('Backup Connections (.json)');
    await dialog.getByRole('tab', { name: 'Import / Restore' }).click();
    await dialog.getByTestId('backup-file-input').setInputFiles(backupPath);
    await dialog.getByText(`Verified Backup: ${before.length} Connection Profile(s) Found`).waitFor();
    await dialog.getByLabel(/Replace All Connections/).check();
    await dialog.getByRole('button', { name: `Restore ${before.length} Profile(s)` }).click();
    await page.getByRole('button', { name: 'Replace All' }).click();
    await toast(page, `Successfully restored ${before.length} connections!`).waitFor();

    const after = await savedConnections();
    expect(after.map((c) => c.name)).toEqual(before.map((c) => c.name));
  });
});
