// Schema explorer flows in Debian's Chromium against the built front end and the real
// service: browsing, and every database and table operation, each checked in the
// database itself afterwards (mariadb client / sqlite3 command line).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { openApp as openAppAt } from './support/pages/app';
import { Explorer, ObjectsTab } from './support/pages/explorer';
import { activeEditorContent } from './support/pages/query';
import { tableDataView } from './support/pages/table-data';
import { TableDataTab } from './support/pages/table-data-tab';
import {
  connectionNode,
  databaseNames,
  dbNode,
  expandConnection,
  expandDatabase,
  folderCount,
  sidebarSearch,
  tableRow,
  toggleFolder,
  treeItems,
} from './support/pages/tree';
import { poll } from './support/wait';

const env = process.env;
const haveMaria = !!(env.ZORVA_TEST_MYSQL_SOCKET && env.ZORVA_TEST_MYSQL_PORT);

let browser: Browser;
let site: StaticServer;
let service: RunningService | undefined;
/** Set while the service build cannot run queries yet (the flows then report as skipped). */
let serviceNotReady = '';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-explorer-'));
const sqliteFile = path.join(tmp, 'sample.db');

/** Runs SQL as root through the test server's socket; returns tab-separated rows. */
function maria(sql: string): string[][] {
  const out = execFileSync(
    'mariadb',
    ['--no-defaults', `--socket=${env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '-N', '-B', '-e', sql],
    { encoding: 'utf8' },
  );
  return out
    .split('\n')
    .filter((l) => l !== '')
    .map((l) => l.split('\t'));
}
function sqlite(sql: string): string[][] {
  const out = execFileSync('sqlite3', ['-batch', '-cmd', '.timeout 5000', '-separator', '\t', sqliteFile, sql], {
    encoding: 'utf8',
  });
  return out
    .split('\n')
    .filter((l) => l !== '')
    .map((l) => l.split('\t'));
}

const api = (pathName: string, body?: unknown, method = 'POST') => callService(service!, pathName, body, method);

const mariaProfile = () => ({
  name: 'Maria E2E',
  type: 'mysql',
  host: '127.0.0.1',
  port: Number(env.ZORVA_TEST_MYSQL_PORT),
  user: env.ZORVA_TEST_MYSQL_USER ?? 'zorva',
  password: env.ZORVA_TEST_MYSQL_PASSWORD ?? '',
  database: '',
});
const sqliteProfile = () => ({ name: 'Sample SQLite', type: 'sqlite', filePath: sqliteFile, database: sqliteFile });

beforeAll(async () => {
  sqlite(`
    CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
    CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL);
    CREATE TABLE products (id INTEGER PRIMARY KEY, title TEXT);
    CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100;
    INSERT INTO customers VALUES (1, 'O''Brien'), (2, 'Ann');
    INSERT INTO orders VALUES (1, 1, 50), (2, 2, 150), (3, 1, 250);
    INSERT INTO products VALUES (1, 'pen');`);
  if (haveMaria) {
    maria(`DROP DATABASE IF EXISTS zx_shop; DROP DATABASE IF EXISTS \`zx\`\`new\`;
      CREATE DATABASE zx_shop;
      CREATE TABLE zx_shop.customers (id INT PRIMARY KEY, name VARCHAR(50)) ENGINE=InnoDB;
      CREATE TABLE zx_shop.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(10,2),
        FOREIGN KEY (customer_id) REFERENCES zx_shop.customers(id)) ENGINE=InnoDB;
      CREATE TABLE zx_shop.a1 (id INT); CREATE TABLE zx_shop.a2 (id INT); CREATE TABLE zx_shop.a3 (id INT);
      CREATE VIEW zx_shop.v_orders AS SELECT * FROM zx_shop.orders;
      INSERT INTO zx_shop.customers VALUES (1, 'O''Brien'), (2, 'Ann');
      INSERT INTO zx_shop.orders VALUES (1, 1, 50), (2, 2, 150), (3, 1, 250);`);
  }
  site = await serveDist();
  try {
    service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  } catch (e) {
    // Only the placeholder binary ends cleanly without listening; anything else is a real failure.
    if (!/service exited with 0:/.test(String(e))) throw e;
    serviceNotReady = 'the service binary is a placeholder';
  }
  if (service) {
    const probe = await api('/query', { connection: sqliteProfile(), database: 'main', sql: 'SELECT 1' });
    if (probe.success !== true && /not available in this service build yet/.test(String(probe.error)))
      serviceNotReady = String(probe.error);
  }
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (haveMaria)
    maria('DROP DATABASE IF EXISTS zx_shop; DROP DATABASE IF EXISTS `zx``new`; DROP DATABASE IF EXISTS zx_crm;');
  fs.rmSync(tmp, { recursive: true, force: true });
});

const openApp = async () =>
  (await openAppAt(browser, site.url, { viewport: { width: 1400, height: 900 }, sidebar: true })).page;

// A read that fails (a table the app is still making) counts as not there yet; the deadline names the last failure.
type Read<T> = { value: T } | { failure: string };
const until = async <T>(read: () => T | Promise<T>, ok: (v: T) => boolean, what: string, ms = 10_000): Promise<T> => {
  const attempt = async (): Promise<Read<T>> => {
    try {
      return { value: await read() };
    } catch (e) {
      return { failure: e instanceof Error ? e.message : String(e) };
    }
  };
  const last = await poll(attempt, (r) => 'value' in r && ok(r.value), what, ms);
  return (last as { value: T }).value;
};

describe('sample SQLite database', () => {
  test('browse connection → database → tables and views; copy, paste, rename, empty and drop a table', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    await api('/connections', sqliteProfile());
    const page = await openApp();
    const explorer = new Explorer(page);
    await expandConnection(page, 'Sample SQLite');
    const dbName = await databaseNames(connectionNode(page, 'Sample SQLite')).first().textContent();
    await expandDatabase(page, 'Sample SQLite', dbName!);
    const db = dbNode(page, 'Sample SQLite', dbName!);
    await expect.poll(() => folderCount(db, 'tables').textContent()).toBe('3');
    await toggleFolder(db, 'views');
    await expect.poll(() => treeItems(db, 'view').allTextContents()).toEqual(['big_orders']);

    // the sidebar search keeps the connection by a loaded table name and narrows its Tables folder
    await sidebarSearch(page).fill('CUST');
    await expect.poll(() => folderCount(db, 'tables').textContent()).toBe('1/3');
    await expect.poll(() => explorer.connections.count()).toBe(1);
    await sidebarSearch(page).fill('');

    // copy orders, paste into the same database (proposed orders_copy1, with data)
    await explorer.tableMenu(db, 'orders', 'Copy Table');
    await explorer.databaseMenu(db, 'Paste Table...');
    await expect(explorer.pasteName()).resolves.toBe('orders_copy1');
    await explorer.confirm('Confirm');
    await until(
      () => sqlite('SELECT COUNT(*) FROM orders_copy1')[0]?.[0],
      (v) => v === '3',
      'copied rows',
    );
    await tableRow(db, 'orders_copy1').waitFor();

    // rename it
    await explorer.tableMenu(db, 'orders_copy1', 'Rename Table...');
    await explorer.rename(' orders_old ');
    await tableRow(db, 'orders_old').waitFor();
    expect(sqlite("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'orders_%'")).toEqual([
      ['orders_old'],
    ]);

    // empty it, then drop it
    await explorer.tableMenu(db, 'orders_old', 'Empty Table');
    await explorer.confirm('Delete All Rows');
    await until(
      () => sqlite('SELECT COUNT(*) FROM orders_old')[0][0],
      (v) => v === '0',
      'emptied table',
    );
    await explorer.tableMenu(db, 'orders_old', 'Delete Table (Drop)');
    await explorer.confirm('Drop Table');
    await until(
      () => sqlite("SELECT COUNT(*) FROM sqlite_master WHERE name='orders_old'")[0][0],
      (v) => v === '0',
      'dropped table',
    );
    await expect.poll(() => tableRow(db, 'orders_old').count()).toBe(0);
    expect(sqlite('SELECT COUNT(*) FROM orders')[0][0]).toBe('3');

    // truncate, and a CHECK whose result rows come from the file itself
    await explorer.tableMenu(db, 'products', 'Truncate Table');
    await explorer.confirm('Truncate Table');
    await until(
      () => sqlite('SELECT COUNT(*) FROM products')[0][0],
      (v) => v === '0',
      'truncated table',
    );
    await explorer.tableMenu(db, 'customers', 'Check Table', 'Maintain');
    await expect.poll(() => explorer.maintainStatus()).toContain('Completed Successfully');
    await page.keyboard.press('Enter');
    await expect.poll(() => explorer.maintainResults.count()).toBe(0);

    // whole-database CHECK covers the tables only: the view big_orders is no table to check
    await explorer.databaseMenu(db, 'Check Database', 'Maintain Database');
    await expect.poll(() => explorer.maintainStatus()).toContain('Completed Successfully');
    expect(await explorer.maintainRows.count()).toBeGreaterThan(0);
    await expect.poll(async () => (await explorer.maintainResults.textContent()) ?? '').not.toContain('big_orders');
    await page.close();
  });

  test('dump and execute-file entries open their dialogs and leave the Objects keys working', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    const saved = (await api('/connections', undefined, 'GET')) as unknown as { name?: string }[];
    if (!saved.some((c) => c.name === 'Sample SQLite')) await api('/connections', sqliteProfile());
    const page = await openApp();
    const explorer = new Explorer(page);
    await expandConnection(page, 'Sample SQLite');
    const dbName = (await databaseNames(connectionNode(page, 'Sample SQLite')).first().textContent())!;
    await expandDatabase(page, 'Sample SQLite', dbName);
    const db = dbNode(page, 'Sample SQLite', dbName);
    await databaseNames(db).click();
    const objects = await ObjectsTab.shown(page);
    // The data transfer dialogs open in place of the old notices; each proposes its file name.
    const closeTransferDialog = async (title: string, fileName?: string) => {
      const dialog = explorer.transferDialog(title);
      await dialog.waitFor();
      if (fileName) await expect.poll(() => explorer.transferFile(dialog)).toBe(fileName);
      await explorer.closeTransfer(dialog);
      await expect.poll(() => dialog.count()).toBe(0);
    };

    await objects.select('customers');
    await objects.tableMenu('customers', 'Structure Only...', 'Dump SQL File');
    await closeTransferDialog('Dump SQL File', 'customers_dump_structure.sql');
    await objects.select('customers');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => objects.selected()).toBe('orders');

    await explorer.databaseMenu(db, 'Execute SQL File...');
    await closeTransferDialog('Execute SQL File');
    await explorer.databaseMenu(db, 'Structure and Data...', 'Dump SQL File');
    await closeTransferDialog('Dump SQL File', `${dbName}_dump_full.sql`);
    await explorer.tableMenu(db, 'orders', 'Structure Only...', 'Dump SQL File');
    await closeTransferDialog('Dump SQL File', 'orders_dump_structure.sql');

    await objects.select('orders');
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => objects.selected()).toBe('products');
    await page.close();
  });
});

describe.runIf(haveMaria)('MariaDB server', () => {
  test('create a database, copy-paste, rename, maintain, empty and drop tables, drop the database', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    await api('/connections', mariaProfile());
    const page = await openApp();
    const explorer = new Explorer(page);
    await expandConnection(page, 'Maria E2E');
    await expandDatabase(page, 'Maria E2E', 'zx_shop');
    const shop = dbNode(page, 'Maria E2E', 'zx_shop');
    await expect.poll(() => folderCount(shop, 'tables').textContent()).toBe('5');
    await toggleFolder(shop, 'views');
    await expect.poll(() => treeItems(shop, 'view').allTextContents()).toEqual(['v_orders']);

    // Generate SQL ▸ SELECT opens a query tab holding the text, on the node's connection and database
    await explorer.tableMenu(shop, 'customers', 'SELECT Statement', 'Generate SQL');
    await expect
      .poll(() => activeEditorContent(page).textContent())
      .toContain('SELECT * FROM `zx_shop`.`customers` LIMIT 100;');
    await explorer.text('Untitled@zx_shop (Maria E2E)').waitFor();
    await explorer.showObjects();

    // a database whose name holds a backtick
    await explorer.connectionMenu('Maria E2E', 'New Database...');
    await explorer.createDatabase('zx`new');
    await dbNode(page, 'Maria E2E', 'zx`new').waitFor();
    expect(
      maria(
        "SELECT SCHEMA_NAME, DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'zx`new'",
      ),
    ).toEqual([['zx`new', 'utf8mb4']]);

    // copy orders in zx_shop and paste it into the new database, with data
    await explorer.tableMenu(shop, 'orders', 'Copy Table');
    const target = dbNode(page, 'Maria E2E', 'zx`new');
    await explorer.databaseMenu(target, 'Paste Table...');
    await expect(explorer.pasteName()).resolves.toBe('orders_copy1');
    await explorer.confirm('Confirm');
    await until(
      () => maria('SELECT COUNT(*) FROM `zx``new`.orders_copy1')[0]?.[0],
      (v) => v === '3',
      'pasted rows',
    );

    // rename in the new database
    await expandDatabase(page, 'Maria E2E', 'zx`new');
    await explorer.tableMenu(target, 'orders_copy1', 'Rename Table...');
    await explorer.rename('orders_archive');
    await tableRow(target, 'orders_archive').waitFor();
    expect(maria("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zx`new'")).toEqual([
      ['orders_archive'],
    ]);

    // maintenance: CHECK gives a results dialog read from the server's rows
    await explorer.tableMenu(target, 'orders_archive', 'Check Table', 'Maintain');
    await expect.poll(() => explorer.maintainStatus()).toContain('Completed Successfully');
    await page.keyboard.press('Enter');
    await expect.poll(() => explorer.maintainResults.count()).toBe(0);

    // whole-database maintenance: one statement naming every table of zx_shop, not its view
    await explorer.databaseMenu(shop, 'Analyze Database', 'Maintain Database');
    await expect.poll(() => explorer.maintainRows.count()).toBeGreaterThanOrEqual(5);
    expect(await explorer.maintainResults.textContent()).not.toContain('v_orders');
    await page.keyboard.press('Enter');

    // empty, then drop
    await explorer.tableMenu(target, 'orders_archive', 'Empty Table');
    await explorer.confirm('Delete All Rows');
    await until(
      () => maria('SELECT COUNT(*) FROM `zx``new`.orders_archive')[0][0],
      (v) => v === '0',
      'emptied table',
    );
    await explorer.tableMenu(target, 'orders_archive', 'Delete Table (Drop)');
    await explorer.confirm('Drop Table');
    await until(
      () => maria("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zx`new'")[0][0],
      (v) => v === '0',
      'dropped table',
    );

    // drop the database from its menu: the tree reloads the list
    await explorer.databaseMenu(target, 'Drop Database');
    await explorer.confirm('Drop Database');
    await expect.poll(() => dbNode(page, 'Maria E2E', 'zx`new').count()).toBe(0);
    expect(maria("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'zx`new'")).toEqual([['0']]);
    await page.close();
  });

  test('a failing statement inside the foreign-key switch leaves foreign-key checks on for the next request', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    maria('CREATE TABLE IF NOT EXISTS zx_shop.a1 (id INT)');
    const page = await openApp();
    await expandConnection(page, 'Maria E2E');
    await expandDatabase(page, 'Maria E2E', 'zx_shop');
    const shop = dbNode(page, 'Maria E2E', 'zx_shop');
    await tableRow(shop, 'a1').waitFor();
    // The click that opened the database also opened its Objects tab, whose list refreshes the tree's: the
    // table is dropped only once that list has come, or a list read after the drop takes the row away.
    await new ObjectsTab(page).row('a1').waitFor();
    maria('DROP TABLE zx_shop.a1'); // behind the tree's back: the DELETE in the middle fails
    const explorer = new Explorer(page);
    await explorer.tableMenu(shop, 'a1', 'Empty Table');
    await explorer.confirm('Delete All Rows');
    await explorer.text('Empty Table Failed').waitFor();
    const profile = ((await api('/connections', undefined, 'GET')) as unknown as { name: string }[]).find(
      (c) => c.name === 'Maria E2E',
    );
    for (let i = 0; i < 4; i++) {
      const res = await api('/query', {
        connection: profile,
        database: 'zx_shop',
        sql: 'INSERT INTO zx_shop.orders VALUES (99, 12345, 1)',
      });
      expect(res.success).toBe(false);
    }
    expect(maria('SELECT COUNT(*) FROM zx_shop.orders WHERE id = 99')).toEqual([['0']]);
    await page.close();
  });

  test('the Objects tab lists the database; three selected tables are dropped in one go', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    maria('CREATE TABLE IF NOT EXISTS zx_shop.a1 (id INT)');
    const page = await openApp();
    await expandConnection(page, 'Maria E2E');
    await expandDatabase(page, 'Maria E2E', 'zx_shop');
    await databaseNames(dbNode(page, 'Maria E2E', 'zx_shop')).click();
    const objects = await ObjectsTab.shown(page);
    await expect.poll(() => objects.rows.count()).toBe(5);
    await objects.select('a1');
    await objects.select('a3', { shift: true });
    await page.keyboard.press('Delete');
    await new Explorer(page).confirm('Drop 3 Tables');
    await until(
      () =>
        maria(
          "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='zx_shop' AND TABLE_NAME LIKE 'a_'",
        )[0][0],
      (v) => v === '0',
      'dropped tables',
    );
    // type-ahead and Enter open the table
    await objects.select('customers');
    await page.keyboard.press('o');
    await expect.poll(() => objects.selected()).toBe('orders');
    await page.close();
  });
  test("switching database never lists the previous database's tables while the new list loads", async (ctx) => {
    if (serviceNotReady) ctx.skip();
    maria('CREATE DATABASE IF NOT EXISTS zx_crm; CREATE TABLE IF NOT EXISTS zx_crm.leads (id INT PRIMARY KEY)');
    const page = await openApp();
    // The new database's list is held back, so the moment between the switch and its reply can be seen.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/api/schema/objects', async (route) => {
      const body = route.request().postDataJSON() as { database?: string } | null;
      if (body?.database === 'zx_crm') await held;
      await route.continue();
    });
    await expandConnection(page, 'Maria E2E');
    await databaseNames(dbNode(page, 'Maria E2E', 'zx_shop')).click();
    const objects = new ObjectsTab(page);
    await objects.select('customers');
    await objects.ddlLine('CREATE TABLE `customers`').waitFor();

    // Every table the inspector asks about, with its database.
    const asked: string[] = [];
    page.on('request', (r) => {
      if (!r.url().endsWith('/api/schema/table/structure')) return;
      const body = r.postDataJSON() as { database?: string; tableName?: string } | null;
      asked.push(`${body?.database}.${body?.tableName}`);
    });
    await databaseNames(dbNode(page, 'Maria E2E', 'zx_crm')).click();
    await objects.loading.waitFor();
    expect(await objects.rows.count()).toBe(0);
    await page.waitForTimeout(300);
    expect(await objects.rows.count()).toBe(0);
    // Nor does the inspector ask for the previous database's table under this one.
    expect(asked).toEqual([]);

    release();
    await expect.poll(() => objects.tableNames()).toEqual(['leads']);
    // The inspector follows to a table of this database.
    await objects.ddlLine('CREATE TABLE `leads`').waitFor();
    await expect.poll(() => objects.ddl()).toContain('`leads`');
    expect(asked).toEqual(['zx_crm.leads']);
    await page.close();
    maria('DROP DATABASE zx_crm');
  });
});

describe('a SQLite database of 10,000 tables', () => {
  const bigFile = path.join(tmp, 'many.db');
  const name = (i: number) => `t_${String(i).padStart(5, '0')}`;

  test('expand it, filter it, scroll to the last table with the wheel and open that table', async (ctx) => {
    if (serviceNotReady) ctx.skip();
    const statements = ['BEGIN;'];
    for (let i = 0; i < 10_000; i++) statements.push(`CREATE TABLE ${name(i)} (id INTEGER PRIMARY KEY, note TEXT);`);
    statements.push(`INSERT INTO ${name(9999)} VALUES (1, 'the last one');`, 'COMMIT;');
    execFileSync('sqlite3', ['-batch', bigFile], { input: statements.join('\n') });
    await api('/connections', { name: 'Many Tables', type: 'sqlite', filePath: bigFile, database: bigFile });

    const page = await openApp();
    const explorer = new Explorer(page);
    await expandConnection(page, 'Many Tables');
    const dbName = await databaseNames(connectionNode(page, 'Many Tables')).first().textContent();
    await expandDatabase(page, 'Many Tables', dbName!);
    const db = dbNode(page, 'Many Tables', dbName!);
    await expect.poll(() => folderCount(db, 'tables').textContent(), { timeout: 20_000 }).toBe('10000');
    // only the rows in view are drawn, the first tables in order
    const drawn = () => treeItems(db, 'table').evaluateAll((els) => els.map((e) => e.textContent));
    const first = await drawn();
    expect(first.length).toBeLessThan(100);
    expect(first.slice(0, 3)).toEqual([name(0), name(1), name(2)]);

    // the folder's filter narrows the list; clearing it brings every table back
    await explorer.filterTables(db, 't_0999');
    await expect.poll(() => folderCount(db, 'tables').textContent()).toBe('10/10000');
    expect((await drawn()).slice(0, 2)).toEqual([name(9990), name(9991)]);
    await explorer.filterTables(db, '');
    await expect.poll(() => folderCount(db, 'tables').textContent()).toBe('10000');

    // wheel through the list as a user does until its end; the last table is drawn in view
    await explorer.wheelTablesToEnd(db);
    const last = tableRow(db, name(9999));
    await last.waitFor({ state: 'visible' });
    expect(await last.innerText()).toBe(name(9999));
    expect(await explorer.inTablesWindow(last)).toBe(true);

    // a click selects it, the context menu acts on it, a double click opens its data
    await last.click();
    await expect.poll(() => last.getAttribute('aria-selected')).toBe('true');
    await explorer.tableMenu(db, name(9999), 'Copy Table');
    await last.dblclick();
    await tableDataView(page).waitFor();
    await new TableDataTab(page).value('the last one').first().waitFor();
    await page.close();
  });
});
