// The query tab against the real service: scripts on SQLite, the destructive-statement guard with
// the PIN, cell writes read back from the file, saved queries with the offline cache, EXPLAIN
// of a join on MariaDB, and two PostgreSQL connections that differ only in their database.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { poll as pollFor } from './support/wait';
import { havePostgres, pgProfile, psql } from './support/postgres';
import { newAppPage } from './support/pages/app';
import { resizeWindow } from './support/pages/grid';
import { authorize, pinField } from './support/pages/pin';
import { QueryTab, StatementConfirmation } from './support/pages/query-tab';
import { showTab } from './support/pages/tabs';
import { objectsRow } from './support/pages/table-data';
import { dbNode, folderCount, selectDatabase } from './support/pages/tree';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let tmp: string;
let dbFile: string;

// The service may hold the file's write lock for a moment: wait for it like any second client would.
const sqlite = (sql: string) =>
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', dbFile, sql], { encoding: 'utf8' }).trim();

const api = (pathname: string, body?: unknown, method?: string) => callService(service, pathname, body, method);

async function startOurService(dataDir?: string) {
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')], dataDir });
}

const poll = <T>(read: () => T | Promise<T>, ok: (v: T) => boolean, what: string, ms = 10_000) =>
  pollFor(read, ok, what, ms);

/** Waits until the element's text holds (or, with `exact`, is) the expected text. */
async function hasText(locator: Locator, expected: string, exact = false) {
  await poll(
    () => locator.textContent(),
    (t) => (exact ? t === expected : !!t?.includes(expected)),
    `text ${JSON.stringify(expected)}`,
  );
}

/** Opens the workspace on a new query tab bound to a connection and database. */
const openQueryTab = (page: Page, connectionName: string, database: string, sql = 'SELECT 1') =>
  QueryTab.open(page, site.url, connectionName, database, sql);

beforeAll(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-query-e2e-'));
  dbFile = path.join(tmp, 'shop.db');
  const rows = Array.from(
    { length: 120 },
    (_, i) => `(${i + 1}, 'name${i + 1}', ${i % 3 === 0 ? 'NULL' : `'city${i % 5}'`})`,
  ).join(',');
  sqlite(
    `CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT); INSERT INTO customers VALUES ${rows};` +
      `CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total REAL); INSERT INTO orders VALUES (1, 1, 9.5), (2, 2, 3);`,
  );
  site = await serveDist();
  await startOurService();
  browser = await launchChromium();
  const probe = await api('/query', {
    connection: { type: 'sqlite', filePath: dbFile, database: dbFile },
    database: 'main',
    sql: 'SELECT 1 AS one',
  });
  expect(probe.success).toBe(true);
  const saved = await api('/connections', {
    name: 'Shop',
    type: 'sqlite',
    filePath: dbFile,
    database: dbFile,
    environment: 'local',
  });
  expect(saved.success).not.toBe(false);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

describe('query tab on SQLite', () => {
  test('a script shows one result per statement; a SELECT of 120 rows pages by 50', async () => {
    const { page } = await newAppPage(browser);
    const tab = await openQueryTab(page, 'Shop', 'main');
    await tab.setText("SELECT count(*) AS n FROM customers; SELECT * FROM customers; SELECT 'x' AS y");
    await tab.run();
    await tab.text('Result 3').waitFor();
    await tab.showResult(2);
    await hasText(tab.showing, 'Showing 50 of 120 rows');
    await hasText(tab.pageLine, '1 / 3', true);
    await tab.goToPage('Last');
    await hasText(tab.showing, 'Showing 20 of 120 rows');
    await tab.showResult(1);
    await hasText(tab.cell(0, 1), '120', true);
    await page.close();
  });

  test('a result of 30,000 rows: first and last row, a text and a number sort, a search', async () => {
    sqlite(
      'CREATE TABLE big (id INTEGER PRIMARY KEY, label TEXT, amount INTEGER, note TEXT);' +
        'WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 30000) ' +
        `INSERT INTO big SELECT i, 'row "' || i || '" \\ é😀', (i * 37) % 1000, CASE WHEN i % 4 = 0 THEN NULL ELSE '<' || i || '>' END FROM s;`,
    );
    const { page } = await newAppPage(browser, { viewport: { width: 1400, height: 900 } });
    const tab = await openQueryTab(page, 'Shop', 'main');
    await tab.setText('SELECT * FROM big');
    await tab.run();
    await hasText(tab.showing, 'Showing 50 of 30000 rows');
    const rows = tab.rows;
    /** The id shown in a drawn row. */
    const idOf = (row: Locator) => tab.cellOf(row, 1);
    expect((await tab.cellsOf(rows.first())).slice(1)).toEqual(['1', 'row "1" \\ é😀', '37', '<1>']);

    // The last row: last page, scrolled to its end.
    await tab.goToPage('Last');
    await hasText(tab.pageLine, '600 / 600', true);
    await tab.scrollToEnd();
    await poll(
      async () => (await tab.cellsOf(rows.last())).slice(1),
      (c) => c[0] === '30000',
      'the last row drawn',
    );
    expect((await tab.cellsOf(rows.last())).slice(1)).toEqual(['30000', 'row "30000" \\ é😀', '0', 'NULL']);

    // The window made smaller, then larger: the page's rows still fill the grid, and its last row is
    // reached again at the end.
    for (const size of [
      { width: 1000, height: 520 },
      { width: 1600, height: 1300 },
    ]) {
      await resizeWindow(page, size);
      await tab.rowsFillView(`${size.width}×${size.height}`);
      await tab.scrollToEnd();
      await tab.rowsFillView(`${size.width}×${size.height}, at the end`);
      expect((await tab.cellsOf(rows.last())).slice(1)).toEqual(['30000', 'row "30000" \\ é😀', '0', 'NULL']);
    }

    // Text sorts in code-unit order ('"' before digits): descending starts at 9999.
    await tab.goToPage('First');
    await hasText(tab.pageLine, '1 / 600', true);
    await tab.sortBy('label');
    await tab.sortBy('label');
    await hasText(idOf(rows.first()), '9999', true);
    await hasText(idOf(rows.nth(1)), '9998', true);
    // Numbers sort as numbers: 0 first (every 1000th id), ties by position.
    await tab.sortBy('amount');
    await hasText(idOf(rows.first()), '1000', true);
    await hasText(idOf(rows.nth(1)), '2000', true);

    await tab.search('ROW "2999"');
    await hasText(tab.showing, 'Showing 1 of 1 rows');
    await hasText(idOf(rows.first()), '2999', true);
    await tab.search('<2999');
    await hasText(tab.showing, 'of 9 rows'); // <2999> and <29990>–<29999> but the NULLs

    // A sort clicked the moment a new result is drawn, while its sort ranks are still being built in idle time.
    await tab.rerunAndSortAtOnce('amount');
    await hasText(tab.showing, 'Showing 50 of 30000 rows');
    await hasText(idOf(rows.first()), '1000', true);
    await hasText(idOf(rows.nth(1)), '2000', true);
    await tab.goToPage('Next');
    await hasText(tab.pageLine, '2 / 600', true);
    // The second page goes on in the same order: by amount, ties by id.
    const want = Array.from({ length: 30000 }, (_, k) => k + 1)
      .sort((a, b) => ((a * 37) % 1000) - ((b * 37) % 1000) || a - b)
      .slice(50, 52)
      .map(String);
    await hasText(idOf(rows.first()), want[0], true);
    await hasText(idOf(rows.nth(1)), want[1], true);
    await page.close();
  });

  test('DELETE asks to confirm, and with the PIN on: cancel, wrong PIN and right PIN', async () => {
    const { page } = await newAppPage(browser, { pin: '2468' });
    const tab = await openQueryTab(page, 'Shop', 'main');
    await tab.setText('DELETE FROM customers WHERE id = 7');
    const exists = () => sqlite('SELECT count(*) FROM customers WHERE id = 7');

    await tab.run();
    const confirm = new StatementConfirmation(page);
    await confirm.root.waitFor();
    await confirm.cancel();
    await confirm.root.waitFor({ state: 'detached' });
    expect(exists()).toBe('1');

    await tab.run();
    await confirm.execute();
    await authorize(page, '1111');
    await confirm.pinAlert.waitFor();
    await confirm.cancelPin();
    await expect(confirm.root.isVisible()).resolves.toBe(true);
    expect(exists()).toBe('1');

    await confirm.execute();
    await authorize(page, '2468');
    await poll(exists, (v) => v === '0', 'the row to go');

    // A statement hidden behind a SQLite bracket name still asks.
    await tab.setText('SELECT [a -- ] FROM customers; DROP TABLE orders');
    await tab.run();
    await confirm.names('DROP').waitFor();
    await confirm.cancel();
    expect(sqlite("SELECT count(*) FROM sqlite_master WHERE name = 'orders'")).toBe('1');

    // Statements that write data under other words ask for the PIN too: VACUUM INTO writes a copy of the
    // database anywhere the user can write.
    const copy = path.join(tmp, 'copy-of-shop.db');
    await tab.setText(`VACUUM INTO '${copy}'`);
    await tab.run();
    await confirm.names('VACUUM INTO').waitFor();
    await confirm.execute();
    await pinField(page).waitFor();
    await confirm.cancelPin();
    await confirm.cancel();
    expect(fs.existsSync(copy)).toBe(false);

    await hasText(await tab.openHistory(), 'DELETE FROM customers WHERE id = 7');
    await page.close();
  });

  test('a cell edit is written to its row; a join stays read-only', async () => {
    const { page } = await newAppPage(browser);
    const tab = await openQueryTab(page, 'Shop', 'main');
    await tab.setText('SELECT * FROM customers');
    await tab.run();
    await tab.grid.waitFor();
    await poll(
      () => tab.readOnlyBadge.count(),
      (n) => n === 0,
      'the edit check',
    );
    await tab.search('name1');
    await poll(
      () => tab.showing.textContent(),
      (t) => !!t?.includes('of 32 rows'),
      'search',
    );
    await tab.sortBy('id');
    await tab.sortBy('id'); // descending: 120, 119, 118, …
    await hasText(tab.cell(2, 2), 'name118', true);
    await tab.editCell(2, 2, "O'Brien \\ 😀");
    await poll(
      () => sqlite('SELECT name FROM customers WHERE id = 118'),
      (v) => v === "O'Brien \\ 😀",
      'the new value',
    );
    expect(sqlite("SELECT count(*) FROM customers WHERE name = 'O''Brien \\ 😀'")).toBe('1');

    await tab.setText('SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id');
    await tab.run();
    await tab.readOnlyBadge.waitFor();
    await tab.openCell(0, 1);
    await expect(tab.cellEditor.count()).resolves.toBe(0);
    await hasText(tab.gridNotice, 'single table');
    await page.close();
  });

  test('saved queries: save, save as, delete, and the cached list while the service is down', async () => {
    const { page } = await newAppPage(browser);
    const tab = await openQueryTab(page, 'Shop', 'main');
    await tab.setText('select * from orders');
    const dialog = await tab.saveByKey();
    await expect(dialog.name()).resolves.toBe('orders_query');
    await dialog.save();

    await tab.saveAs();
    await expect(dialog.name()).resolves.toBe('orders_query_copy');
    await dialog.save();
    const listed = await api('/saved-queries?database=main');
    expect((listed.queries as { name: string }[]).map((q) => q.name).sort()).toEqual([
      'orders_query',
      'orders_query_copy',
    ]);

    await tab.openSavedQueries();
    const cards = tab.savedQueries;
    await poll(
      () => cards.count(),
      (n) => n === 2,
      'two saved queries',
    );
    await tab.deleteSavedQuery('orders_query_copy');
    await poll(
      () => cards.count(),
      (n) => n === 1,
      'one saved query',
    );

    const dataDir = service.dataDir;
    await service.stop();
    await page.reload();
    const reloaded = QueryTab.newest(page);
    await reloaded.editor.waitFor();
    await reloaded.openSavedQueries();
    await poll(
      () => reloaded.savedQueries.count(),
      (n) => n === 1,
      'the cached list',
    );
    await hasText(reloaded.savedQueries, 'orders_query');
    await startOurService(dataDir);
    await page.close();
  });
});

const mysql = process.env.ZORVA_TEST_MYSQL_PORT
  ? {
      host: process.env.ZORVA_TEST_MYSQL_HOST ?? '127.0.0.1',
      port: Number(process.env.ZORVA_TEST_MYSQL_PORT),
      user: process.env.ZORVA_TEST_MYSQL_USER ?? 'root',
      password: process.env.ZORVA_TEST_MYSQL_PASSWORD ?? '',
    }
  : null;

describe.skipIf(!mysql)('query tab on MariaDB', () => {
  test('EXPLAIN of a join shows both tables and the full scan', async () => {
    const m = mysql!;
    const db = `zq_explain_${process.pid}`;
    const setup = await api('/query', {
      connection: { type: 'mysql', host: m.host, port: m.port, user: m.user, password: m.password },
      database: '',
      sql:
        `CREATE DATABASE IF NOT EXISTS \`${db}\`; CREATE TABLE \`${db}\`.a (id INT PRIMARY KEY, v INT);` +
        `CREATE TABLE \`${db}\`.b (id INT PRIMARY KEY, a_id INT, KEY ix_a (a_id));` +
        `INSERT INTO \`${db}\`.a VALUES (1,1),(2,2),(3,3); INSERT INTO \`${db}\`.b VALUES (1,1),(2,1),(3,2);`,
    });
    expect(setup.success).toBe(true);
    await api('/connections', {
      name: 'Maria',
      type: 'mysql',
      host: m.host,
      port: m.port,
      user: m.user,
      password: m.password,
      environment: 'development',
    });
    const { page } = await newAppPage(browser);
    try {
      const tab = await openQueryTab(page, 'Maria', db);
      await tab.setText('SELECT * FROM a JOIN b ON b.a_id = a.id WHERE a.v > 0;');
      const view = await tab.explain();
      await hasText(view, '2 Tables');
      await expect(tab.explainCards(view).count()).resolves.toBe(2);
      await hasText(view, 'ix_a');
    } finally {
      await page.close();
      await api('/query', {
        connection: { type: 'mysql', host: m.host, port: m.port, user: m.user, password: m.password },
        database: '',
        sql: `DROP DATABASE \`${db}\``,
      });
    }
  });
});

describe.skipIf(!mysql)('query tab DDL and the sidebar', () => {
  test('CREATE FUNCTION and CREATE TABLE run from a query tab show up in the tree and the Objects list', async () => {
    const m = mysql!;
    const db = `zq_ddl_${process.pid}`;
    const server = { type: 'mysql', host: m.host, port: m.port, user: m.user, password: m.password };
    const setup = await api('/query', {
      connection: server,
      database: '',
      sql: `CREATE DATABASE IF NOT EXISTS \`${db}\`; CREATE TABLE \`${db}\`.a (id INT PRIMARY KEY);`,
    });
    expect(setup.success).toBe(true);
    await api('/connections', { name: 'Maria DDL', ...server, environment: 'development' });
    const { page } = await newAppPage(browser);
    try {
      const tab = await openQueryTab(page, 'Maria DDL', db);
      await selectDatabase(page, 'Maria DDL', db);
      const node = dbNode(page, 'Maria DDL', db);
      await hasText(folderCount(node, 'functions'), '0', true);
      await hasText(folderCount(node, 'tables'), '1', true);

      await tab.setText(
        'CREATE FUNCTION add_tax(x INT) RETURNS INT DETERMINISTIC RETURN x + 1;\nCREATE TABLE b (id INT PRIMARY KEY);',
      );
      await tab.run();
      const confirm = new StatementConfirmation(page);
      if (await confirm.root.isVisible().catch(() => false)) await confirm.execute();
      // The server holds both; the tree's counts and the Objects list follow without a manual refresh.
      await poll(
        async () =>
          (
            await api('/query', {
              connection: server,
              database: '',
              sql: `SELECT COUNT(*) AS n FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '${db}' AND ROUTINE_NAME = 'add_tax'`,
            })
          ).rows as { n: number | string }[],
        (rows) => Number(rows?.[0]?.n) === 1,
        'the function on the server',
      );
      await hasText(folderCount(node, 'functions'), '1', true);
      await hasText(folderCount(node, 'tables'), '2', true);
      await showTab(page, 'Objects');
      await objectsRow(page, 'b').waitFor();
    } finally {
      await page.close();
      await api('/query', { connection: server, database: '', sql: `DROP DATABASE \`${db}\`` });
    }
  });
});

describe.skipIf(!havePostgres)('query tab on PostgreSQL', () => {
  test('a table found through the search path (public, from a tab on another schema) is editable', async () => {
    const artist = `zq_artist_${process.pid}`;
    psql(
      `DROP SCHEMA IF EXISTS zq_sales CASCADE; CREATE SCHEMA zq_sales; DROP TABLE IF EXISTS public.${artist}; ` +
        `CREATE TABLE public.${artist} (id INT PRIMARY KEY, name TEXT); INSERT INTO public.${artist} VALUES (1, 'one'), (2, 'two');`,
    );
    await api('/connections', { ...pgProfile('Pg sales'), environment: 'development' });
    const { page } = await newAppPage(browser);
    try {
      const tab = await openQueryTab(page, 'Pg sales', 'zq_sales');
      await tab.setText(`SELECT * FROM ${artist} ORDER BY id`);
      await tab.run();
      await tab.grid.waitFor();
      await poll(
        () => tab.readOnlyBadge.count(),
        (n) => n === 0,
        'the edit check',
      );
      await hasText(tab.cell(1, 2), 'two', true);
      await tab.editCell(1, 2, "it's two");
      await poll(
        () => psql(`SELECT id, name FROM public.${artist} ORDER BY id`),
        (rows) => rows[1]?.[1] === "it's two",
        'the new value',
      );
      expect(psql(`SELECT id, name FROM public.${artist} ORDER BY id`)).toEqual([
        ['1', 'one'],
        ['2', "it's two"],
      ]);
    } finally {
      await page.close();
      psql(`DROP TABLE public.${artist}; DROP SCHEMA zq_sales CASCADE`);
    }
  });

  test('a two-statement script writes and reads a schema; EXPLAIN of a join shows both tables', async () => {
    psql(
      'DROP SCHEMA IF EXISTS zq_pg CASCADE; CREATE SCHEMA zq_pg; CREATE TABLE zq_pg.a (id INT PRIMARY KEY, v INT); ' +
        'CREATE TABLE zq_pg.b (id INT PRIMARY KEY, a_id INT); CREATE INDEX ix_a ON zq_pg.b (a_id); ' +
        'INSERT INTO zq_pg.a SELECT g, g FROM generate_series(1, 3000) g; INSERT INTO zq_pg.b SELECT g, g % 3000 + 1 FROM generate_series(1, 3000) g; ' +
        'ANALYZE zq_pg.a; ANALYZE zq_pg.b;',
    );
    await api('/connections', { ...pgProfile('Pg query'), environment: 'development' });
    const { page } = await newAppPage(browser);
    try {
      const tab = await openQueryTab(page, 'Pg query', 'zq_pg');
      await tab.setText(
        "INSERT INTO `a` (`id`, `v`) VALUES (5001, 7) ;\nSELECT `id`, `v`, 'it''s' AS note FROM `a` WHERE `id` > 4999 ORDER BY `id`;",
      );
      await tab.run();
      await new StatementConfirmation(page).execute();
      await tab.text('Result 2').waitFor();
      await tab.showResult(2);
      await hasText(tab.body, "it's");
      await hasText(tab.body, '5001');
      expect(psql('SELECT v FROM zq_pg.a WHERE id = 5001')).toEqual([['7']]);

      await tab.setText('SELECT * FROM a JOIN b ON b.a_id = a.id WHERE b.a_id = 42;');
      const view = await tab.explain();
      await hasText(view, '2 Tables');
      await expect(tab.explainCards(view).count()).resolves.toBe(2);
      await hasText(view, 'ix_a');
    } finally {
      await page.close();
      psql('DROP SCHEMA zq_pg CASCADE');
    }
  });

  test('two connections that differ only in their database each run in their own; numeric keeps its scale; a hash join is drawn as one', async () => {
    const suffix = String(Date.now() % 1_000_000);
    const [one, two] = [`zq_one_${suffix}`, `zq_two_${suffix}`];
    psql(`CREATE DATABASE ${one}`);
    psql(`CREATE DATABASE ${two}`);
    await api('/connections', { ...pgProfile('Pg one'), database: one, environment: 'development' });
    await api('/connections', { ...pgProfile('Pg two'), database: two, environment: 'development' });
    const made = await api('/query', {
      connection: { ...pgProfile('Pg two'), database: two },
      database: 'public',
      sql:
        'CREATE TABLE ha AS SELECT g AS k FROM generate_series(1, 5000) g; ' +
        'CREATE TABLE hb AS SELECT g AS k FROM generate_series(1, 5000) g; ANALYZE ha; ANALYZE hb;',
    });
    expect(made.success, JSON.stringify(made)).toBe(true);
    const sql = 'SELECT current_database() AS db, 2.50::numeric AS price, 0.10::numeric AS small;';
    const { page: first } = await newAppPage(browser);
    const { page: second } = await newAppPage(browser);
    try {
      const run = async (page: Page, name: string, expected: string) => {
        const tab = QueryTab.newest(page);
        await tab.run();
        await hasText(tab.body, expected);
        expect(await tab.bodyCells(), name).toEqual(expect.arrayContaining([expected, '2.50', '0.10']));
      };
      await openQueryTab(first, 'Pg one', 'public', sql);
      await run(first, 'Pg one', one);
      const tab = await openQueryTab(second, 'Pg two', 'public', sql);
      await run(second, 'Pg two', two);
      await run(first, 'Pg one again', one);

      await tab.setText('SELECT * FROM ha JOIN hb ON hb.k = ha.k;');
      const view = await tab.explain();
      await hasText(view, 'Hash Join');
      expect(await tab.planStep(view, 'Nested Loop Join').count()).toBe(0);
    } finally {
      await first.close();
      await second.close();
      psql(`DROP DATABASE ${one} WITH (FORCE)`);
      psql(`DROP DATABASE ${two} WITH (FORCE)`);
    }
  });
});
