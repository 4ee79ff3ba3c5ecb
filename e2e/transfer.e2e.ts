// Data transfer flows in Debian's Chromium against the built front end and the real service: a
// database dumped to a file through the Dump SQL File dialog, and that file run into an empty
// database through the Execute SQL File dialog, checked with the engine's own client.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-transfer-'));
const source = path.join(tmp, 'source.db');
const target = path.join(tmp, 'target.db');

function sqlite(file: string, sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-cmd', '.timeout 5000', file, sql], { encoding: 'utf8' });
}

beforeAll(async () => {
  sqlite(source, `
    CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, data BLOB);
    CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL);
    INSERT INTO customers VALUES (1, 'O''Brien', 'C:\\dir\\', x'00FF'), (2, 'é😀', NULL, NULL), (3, ''');--', 'a
b', x'');
    INSERT INTO orders VALUES (1, 1, 50.25), (2, 3, 1e300);`);
  sqlite(target, 'PRAGMA user_version = 0;');
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function openApp(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  await context.addInitScript(() => {
    localStorage.setItem('zorva_onboarding_seen', '1');
    // Headless Chromium cannot answer the save-file picker: the dump falls back to a download.
    delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
  });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(site.url);
  await page.getByTestId('explorer-sidebar').waitFor();
  return page;
}

const connectionNode = (page: Page, name: string) => page.locator(`[data-testid="tree-connection"][data-conn-name="${name}"]`);

async function databaseMenu(page: Page, conn: string) {
  const node = connectionNode(page, conn);
  await node.waitFor({ timeout: 20_000 });
  await node.getByText(conn, { exact: true }).first().dblclick();
  const dbName = node.getByTestId('tree-database-name').first();
  await dbName.waitFor();
  await dbName.click({ button: 'right' });
}

describe('SQLite', () => {
  test('dump a database to a file, then run the file into an empty database', async () => {
    await callService(service, '/connections', { name: 'Source', type: 'sqlite', filePath: source, database: source });
    await callService(service, '/connections', { name: 'Target', type: 'sqlite', filePath: target, database: target });
    const page = await openApp();

    await databaseMenu(page, 'Source');
    await page.getByRole('menuitem', { name: 'Dump SQL File', exact: true }).hover();
    await page.getByRole('menuitem', { name: 'Structure and Data...', exact: true }).click();
    const dump = page.getByRole('dialog', { name: 'Dump SQL File' });
    await expect.poll(() => dump.getByLabel('File').inputValue()).toBe('main_dump_full.sql');
    const download = page.waitForEvent('download');
    await dump.getByRole('button', { name: 'Start', exact: true }).click();
    const file = await download;
    const saved = path.join(tmp, 'dump.sql');
    await file.saveAs(saved);
    await expect.poll(() => dump.getByTestId('job-log').textContent()).toContain('[FILE] Saved to: main_dump_full.sql');
    await expect.poll(() => dump.getByText('Rows: 5').count()).toBe(1);
    await dump.getByTitle('Close').click();

    await databaseMenu(page, 'Target');
    await page.getByRole('menuitem', { name: 'Execute SQL File...', exact: true }).click();
    const run = page.getByRole('dialog', { name: 'Execute SQL File' });
    await run.getByTestId('sql-file-input').setInputFiles(saved);
    await expect.poll(() => run.locator('input[readonly]').inputValue()).toBe('dump.sql');
    await run.getByRole('button', { name: 'Start', exact: true }).click();
    await expect.poll(() => run.getByTestId('job-log').textContent(), { timeout: 20_000 }).toContain('[SQL] Finished');
    await expect.poll(() => run.getByText('Errors: 0').count()).toBe(1);
    await expect.poll(() => run.getByRole('button', { name: 'Restart', exact: true }).count()).toBe(1);

    for (const sql of [
      'SELECT id, name, quote(note), quote(data) FROM customers ORDER BY id',
      'SELECT id, customer_id, quote(total) FROM orders ORDER BY id',
      "SELECT type, name, sql FROM sqlite_master ORDER BY name",
    ]) {
      expect(sqlite(target, sql)).toBe(sqlite(source, sql));
    }
    await page.close();
  });
});
