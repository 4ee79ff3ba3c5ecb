// Connection management in Debian's Chromium against the real service: create and test a SQLite
// connection, test a MariaDB connection, import a Navicat export, back up and restore by replace.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { siteForFlows } from './support/site';
import { openApp } from './support/pages/app';
import { newConnection, saveConnection, testConnection, testResult } from './support/pages/connection-dialog';
import {
  ConnectionBackup,
  ConnectionForm,
  NavicatImport,
  deleteConnection,
  editConnection,
} from './support/pages/connections';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { toast } from './support/pages/toasts';
import { connectionNode, databaseNames, dbNode, expandConnection } from './support/pages/tree';

// Navicat's export cipher, given to the service through its setting as an installation would.
const NAVICAT_KEY = 'libcckeylibcckey';
const NAVICAT_IV = 'libcciv libcciv ';

const site = siteForFlows({
  service: { env: { ZORVA_NAVICAT_AES_KEY: NAVICAT_KEY, ZORVA_NAVICAT_AES_IV: NAVICAT_IV } },
});
let page: Page;
let work: string;

async function savedConnections(): Promise<Array<Record<string, unknown>>> {
  const res = await site.service.fetch(`/connections`);
  return (await res.json()) as Array<Record<string, unknown>>;
}

function navicatPassword(plain: string): string {
  const c = crypto.createCipheriv('aes-128-cbc', Buffer.from(NAVICAT_KEY), Buffer.from(NAVICAT_IV));
  return Buffer.concat([c.update(plain, 'utf8'), c.final()])
    .toString('hex')
    .toUpperCase();
}

beforeAll(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-conn-e2e-'));
  ({ page } = await openApp(site.browser, site.url, { downloads: true, sidebar: true }));
});

afterAll(() => {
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
    const form = new ConnectionForm(dialog);
    await form.waitForTitle('New Connection - MySQL');
    await form.pickEngine('SQLite');
    await form.setSqliteFile(path.join(work, 'missing.db'));
    await testConnection(dialog, 'not found');

    await form.setSqliteFile(file);
    await testResult(dialog).waitFor({ state: 'detached' });
    await testConnection(dialog, 'Connection OK!');
    await form.setName('Shop file');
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
    const form = await editConnection(page, 'Shop file');
    await form.waitForTitle('Edit Connection - SQLite');
    await form.setName('Shop archive');
    await saveConnection(form.dialog);
    await form.dialog.waitFor({ state: 'detached' });
    const before = (await savedConnections()).filter((c) => String(c.name).startsWith('Shop'));
    expect(before.map((c) => c.name)).toEqual(['Shop archive']);

    // PIN protection on, with a PIN stored in the old short form (1234).
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    await deleteConnection(page, 'Shop archive');
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect((await savedConnections()).some((c) => c.name === 'Shop archive')).toBe(true);
    await authorize(page, '1234');
    await toast(page, 'Connection "Shop archive" deleted').waitFor();
    expect((await savedConnections()).some((c) => c.id === before[0].id)).toBe(false);
    await connectionNode(page, 'Shop archive').waitFor({ state: 'detached' });
    await page.evaluate(() => {
      localStorage.removeItem('zorva_user_profile');
      localStorage.removeItem('zorva_security_pin_hash');
    });
  });

  test.skipIf(!process.env.ZORVA_TEST_MYSQL_PORT)('tests a MariaDB connection against the test server', async () => {
    const dialog = await newConnection(page);
    const form = new ConnectionForm(dialog);
    await form.setServer({
      host: process.env.ZORVA_TEST_MYSQL_HOST ?? '127.0.0.1',
      port: process.env.ZORVA_TEST_MYSQL_PORT ?? '',
      user: process.env.ZORVA_TEST_MYSQL_USER ?? '',
      password: 'wrong-password',
    });
    await testConnection(dialog, /denied/i);
    await form.setPassword(process.env.ZORVA_TEST_MYSQL_PASSWORD ?? '');
    await testConnection(dialog, /Connection OK! \(MySQL .*MariaDB/);
    await form.cancel();
  });
});

describe('connection dialog on PostgreSQL', () => {
  test.skipIf(!process.env.ZORVA_TEST_PG_PORT)(
    'creates and tests a PostgreSQL connection, then lists its schemas',
    async () => {
      const dialog = await newConnection(page);
      const form = new ConnectionForm(dialog);
      await form.pickEngine('PostgreSQL');
      await form.waitForTitle('New Connection - PostgreSQL');
      await form.setServer({
        host: process.env.ZORVA_TEST_PG_HOST ?? '127.0.0.1',
        port: process.env.ZORVA_TEST_PG_PORT ?? '',
        user: process.env.ZORVA_TEST_PG_USER ?? '',
        password: 'wrong-password',
      });
      await testConnection(dialog, /password authentication failed/);
      await form.setPassword(process.env.ZORVA_TEST_PG_PASSWORD ?? '');
      await testConnection(dialog, /Connection OK! \(PostgreSQL 15\./);
      await form.setName('Pg dialog');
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

    const navicat = await NavicatImport.open(page);
    await navicat.pickFile(file, 'export.ncx');
    await navicat.importConnections();
    await navicat.waitForText('Berhasil mengimpor 2 koneksi Navicat!');
    await navicat.waitForText(/Old Oracle \(ORACLE\)/);
    await navicat.dialog.waitFor({ state: 'detached', timeout: 5000 });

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

    const backupDialog = await ConnectionBackup.open(page);
    await backupDialog.waitForText(`${before.length} of ${before.length} profile(s) selected`);
    const download = await backupDialog.exportProfiles(before.length);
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
    await site.service.fetch(`/connections`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'Added later', type: 'sqlite', filePath: '/tmp/x.db', database: 'main' }),
    });
    expect((await savedConnections()).some((c) => c.name === 'Added later')).toBe(true);

    const restore = await ConnectionBackup.open(page);
    await restore.pickBackup(backupPath);
    await restore.waitForText(`Verified Backup: ${before.length} Connection Profile(s) Found`);
    await restore.restoreReplacingAll(before.length);
    await toast(page, `Successfully restored ${before.length} connections!`).waitFor();

    const after = await savedConnections();
    expect(after.map((c) => c.name)).toEqual(before.map((c) => c.name));
  });
});
