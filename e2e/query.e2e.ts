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
import {
  cell as gridCell,
  cellEditor,
  gridPage,
  gridScroller,
  gridShowing,
  resizeWindow,
  resultSearch,
  resultsGrid,
  rowsFillView,
  typeInCell,
} from './support/pages/grid';
import { authorize, pinField } from './support/pages/pin';
import {
  openQueryTab as openQueryTabAt,
  queryEditor,
  runQuery,
  setEditorText,
  statementConfirmation,
} from './support/pages/query';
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
  openQueryTabAt(page, site.url, connectionName, database, sql);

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
    const editor = await openQueryTab(page, 'Shop', 'main');
    await setEditorText(page, "SELECT count(*) AS n FROM customers; SELECT * FROM customers; SELECT 'x' AS y");
    await runQuery(editor);
    await editor.getByText('Result 3').waitFor();
    await editor.getByText('Result 2').click();
    await hasText(gridShowing(editor), 'Showing 50 of 120 rows');
    await hasText(gridPage(editor), '1 / 3', true);
    await editor.getByTitle('Last Page').click();
    await hasText(gridShowing(editor), 'Showing 20 of 120 rows');
    await editor.getByText('Result 1').click();
    await hasText(editor.locator('tbody td').nth(1), '120', true);
    await page.close();
  });

  test('a result of 30,000 rows: first and last row, a text and a number sort, a search', async () => {
    sqlite(
      'CREATE TABLE big (id INTEGER PRIMARY KEY, label TEXT, amount INTEGER, note TEXT);' +
        'WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 30000) ' +
        `INSERT INTO big SELECT i, 'row "' || i || '" \\ é😀', (i * 37) % 1000, CASE WHEN i % 4 = 0 THEN NULL ELSE '<' || i || '>' END FROM s;`,
    );
    const { page } = await newAppPage(browser, { viewport: { width: 1400, height: 900 } });
    const editor = await openQueryTab(page, 'Shop', 'main');
    await setEditorText(page, 'SELECT * FROM big');
    await runQuery(editor);
    await hasText(gridShowing(editor), 'Showing 50 of 30000 rows');
    const cellsOf = (row: Locator) => row.locator('td').allTextContents();
    const rows = editor.locator('tbody tr[data-row-position]');
    expect((await cellsOf(rows.first())).slice(1)).toEqual(['1', 'row "1" \\ é😀', '37', '<1>']);

    // The last row: last page, scrolled to its end.
    await editor.getByTitle('Last Page').click();
    await hasText(gridPage(editor), '600 / 600', true);
    await gridScroller(resultsGrid(editor)).evaluate((el) => (el.scrollTop = el.scrollHeight));
    await poll(
      async () => (await cellsOf(rows.last())).slice(1),
      (c) => c[0] === '30000',
      'the last row drawn',
    );
    expect((await cellsOf(rows.last())).slice(1)).toEqual(['30000', 'row "30000" \\ é😀', '0', 'NULL']);

    // The window made smaller, then larger: the page's rows still fill the grid, and its last row is
    // reached again at the end.
    const grid = resultsGrid(editor);
    for (const size of [
      { width: 1000, height: 520 },
      { width: 1600, height: 1300 },
    ]) {
      await resizeWindow(page, size);
      await rowsFillView(grid, 'tr[data-row-position]', `${size.width}×${size.height}`);
      await gridScroller(grid).evaluate((el) => (el.scrollTop = el.scrollHeight));
      await rowsFillView(grid, 'tr[data-row-position]', `${size.width}×${size.height}, at the end`);
      expect((await cellsOf(rows.last())).slice(1)).toEqual(['30000', 'row "30000" \\ é😀', '0', 'NULL']);
    }

    // Text sorts in code-unit order ('"' before digits): descending starts at 9999.
    await editor.getByTitle('First Page').click();
    await hasText(gridPage(editor), '1 / 600', true);
    await editor.getByTitle('Sort by label').click();
    await editor.getByTitle('Sort by label').click();
    await hasText(rows.first().locator('td').nth(1), '9999', true);
    await hasText(rows.nth(1).locator('td').nth(1), '9998', true);
    // Numbers sort as numbers: 0 first (every 1000th id), ties by position.
    await editor.getByTitle('Sort by amount').click();
    await hasText(rows.first().locator('td').nth(1), '1000', true);
    await hasText(rows.nth(1).locator('td').nth(1), '2000', true);

    await resultSearch(editor).fill('ROW "2999"');
    await hasText(gridShowing(editor), 'Showing 1 of 1 rows');
    await hasText(rows.first().locator('td').nth(1), '2999', true);
    await resultSearch(editor).fill('<2999');
    await hasText(gridShowing(editor), 'of 9 rows'); // <2999> and <29990>–<29999> but the NULLs

    // A sort clicked the moment a new result is drawn, while its sort ranks are still being built in idle time.
    await page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          const grid = () => document.querySelector('[data-testid=results-grid]');
          let gone = false;
          const tick = () => {
            if (!grid()) gone = true;
            const sort = gone ? grid()?.querySelector<HTMLElement>('[title="Sort by amount"]') : null;
            if (sort) {
              sort.click();
              resolve();
            } else requestAnimationFrame(tick);
          };
          document.querySelector<HTMLElement>('[data-testid=run-button]')!.click();
          tick();
        }),
    );
    await hasText(gridShowing(editor), 'Showing 50 of 30000 rows');
    await hasText(rows.first().locator('td').nth(1), '1000', true);
    await hasText(rows.nth(1).locator('td').nth(1), '2000', true);
    await editor.getByTitle('Next Page').click();
    await hasText(gridPage(editor), '2 / 600', true);
    // The second page goes on in the same order: by amount, ties by id.
    const want = Array.from({ length: 30000 }, (_, k) => k + 1)
      .sort((a, b) => ((a * 37) % 1000) - ((b * 37) % 1000) || a - b)
      .slice(50, 52)
      .map(String);
    await hasText(rows.first().locator('td').nth(1), want[0], true);
    await hasText(rows.nth(1).locator('td').nth(1), want[1], true);
    await page.close();
  });

  test('DELETE asks to confirm, and with the PIN on: cancel, wrong PIN and right PIN', async () => {
    const { page } = await newAppPage(browser, { pin: '2468' });
    const editor = await openQueryTab(page, 'Shop', 'main');
    await setEditorText(page, 'DELETE FROM customers WHERE id = 7');
    const exists = () => sqlite('SELECT count(*) FROM customers WHERE id = 7');

    await runQuery(editor);
    const modal = statementConfirmation(page);
    await modal.waitFor();
    await modal.getByText('Cancel (Esc)').click();
    await modal.waitFor({ state: 'detached' });
    expect(exists()).toBe('1');

    await runQuery(editor);
    await modal.getByText('Execute Statement').click();
    await authorize(page, '1111');
    await page.getByRole('alert').waitFor();
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await expect(modal.isVisible()).resolves.toBe(true);
    expect(exists()).toBe('1');

    await modal.getByText('Execute Statement').click();
    await authorize(page, '2468');
    await poll(exists, (v) => v === '0', 'the row to go');

    // A statement hidden behind a SQLite bracket name still asks.
    await setEditorText(page, 'SELECT [a -- ] FROM customers; DROP TABLE orders');
    await runQuery(editor);
    await modal.getByText('DROP', { exact: true }).waitFor();
    await modal.getByText('Cancel (Esc)').click();
    expect(sqlite("SELECT count(*) FROM sqlite_master WHERE name = 'orders'")).toBe('1');

    // Statements that write data under other words ask for the PIN too: VACUUM INTO writes a copy of the
    // database anywhere the user can write.
    const copy = path.join(tmp, 'copy-of-shop.db');
    await setEditorText(page, `VACUUM INTO '${copy}'`);
    await runQuery(editor);
    await modal.getByText('VACUUM INTO', { exact: true }).waitFor();
    await modal.getByText('Execute Statement').click();
    await pinField(page).waitFor();
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await modal.getByText('Cancel (Esc)').click();
    expect(fs.existsSync(copy)).toBe(false);

    await editor.getByTitle('Query Execution History').click();
    await hasText(page.getByTestId('history-entry').first(), 'DELETE FROM customers WHERE id = 7');
    await page.close();
  });

  test('a cell edit is written to its row; a join stays read-only', async () => {
    const { page } = await newAppPage(browser);
    const editor = await openQueryTab(page, 'Shop', 'main');
    await setEditorText(page, 'SELECT * FROM customers');
    await runQuery(editor);
    await resultsGrid(editor).waitFor();
    await poll(
      () => editor.getByTestId('grid-readonly').count(),
      (n) => n === 0,
      'the edit check',
    );
    await resultSearch(editor).fill('name1');
    await poll(
      () => gridShowing(editor).textContent(),
      (t) => !!t?.includes('of 32 rows'),
      'search',
    );
    await editor.getByTitle('Sort by id').click();
    await editor.getByTitle('Sort by id').click(); // descending: 120, 119, 118, …
    const cell = gridCell(editor, 2, 2);
    await hasText(cell, 'name118', true);
    await cell.dblclick();
    await typeInCell(editor, "O'Brien \\ 😀");
    await poll(
      () => sqlite('SELECT name FROM customers WHERE id = 118'),
      (v) => v === "O'Brien \\ 😀",
      'the new value',
    );
    expect(sqlite("SELECT count(*) FROM customers WHERE name = 'O''Brien \\ 😀'")).toBe('1');

    await setEditorText(page, 'SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id');
    await runQuery(editor);
    await editor.getByTestId('grid-readonly').waitFor();
    await gridCell(editor, 0, 1).dblclick();
    await expect(cellEditor(editor).count()).resolves.toBe(0);
    await hasText(editor.getByTestId('grid-notice'), 'single table');
    await page.close();
  });

  test('saved queries: save, save as, delete, and the cached list while the service is down', async () => {
    const { page } = await newAppPage(browser);
    const editor = await openQueryTab(page, 'Shop', 'main');
    await setEditorText(page, 'select * from orders');
    await page.keyboard.press('ControlOrMeta+S');
    const dialog = page.getByTestId('save-query-modal');
    await expect(dialog.getByLabel('Query Name').inputValue()).resolves.toBe('orders_query');
    await dialog.getByText('Save Query', { exact: true }).click();
    await dialog.waitFor({ state: 'detached' });

    await editor.getByTitle('Save Query As...').click();
    await expect(dialog.getByLabel('Query Name').inputValue()).resolves.toBe('orders_query_copy');
    await dialog.getByText('Save Query', { exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    const listed = await api('/saved-queries?database=main');
    expect((listed.queries as { name: string }[]).map((q) => q.name).sort()).toEqual([
      'orders_query',
      'orders_query_copy',
    ]);

    await editor.getByTitle('Saved Queries for this Database').click();
    const cards = page.getByTestId('saved-query-card');
    await poll(
      () => cards.count(),
      (n) => n === 2,
      'two saved queries',
    );
    await cards.filter({ hasText: 'orders_query_copy' }).getByTitle('Delete Query').click();
    await page.getByRole('button', { name: 'Delete Query', exact: true }).last().click();
    await poll(
      () => cards.count(),
      (n) => n === 1,
      'one saved query',
    );

    const dataDir = service.dataDir;
    await service.stop();
    await page.reload();
    await queryEditor(page).waitFor();
    await page.getByTitle('Saved Queries for this Database').last().click();
    await poll(
      () => page.getByTestId('saved-query-card').count(),
      (n) => n === 1,
      'the cached list',
    );
    await hasText(page.getByTestId('saved-query-card'), 'orders_query');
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
      const editor = await openQueryTab(page, 'Maria', db);
      await setEditorText(page, 'SELECT * FROM a JOIN b ON b.a_id = a.id WHERE a.v > 0;');
      await editor.getByTitle('Explain Query Execution Plan (Visual EXPLAIN)').click();
      const view = editor.getByTestId('visual-explain');
      await view.waitFor();
      await hasText(view, '2 Tables');
      await expect(view.getByTestId('explain-card').count()).resolves.toBe(2);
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
      const editor = await openQueryTab(page, 'Maria DDL', db);
      await selectDatabase(page, 'Maria DDL', db);
      const node = dbNode(page, 'Maria DDL', db);
      await hasText(folderCount(node, 'functions'), '0', true);
      await hasText(folderCount(node, 'tables'), '1', true);

      await setEditorText(
        page,
        'CREATE FUNCTION add_tax(x INT) RETURNS INT DETERMINISTIC RETURN x + 1;\nCREATE TABLE b (id INT PRIMARY KEY);',
      );
      await runQuery(editor);
      const confirm = statementConfirmation(page);
      if (await confirm.isVisible().catch(() => false)) await confirm.getByText('Execute Statement').click();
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
      const editor = await openQueryTab(page, 'Pg sales', 'zq_sales');
      await setEditorText(page, `SELECT * FROM ${artist} ORDER BY id`);
      await runQuery(editor);
      await resultsGrid(editor).waitFor();
      await poll(
        () => editor.getByTestId('grid-readonly').count(),
        (n) => n === 0,
        'the edit check',
      );
      const cell = gridCell(editor, 1, 2);
      await hasText(cell, 'two', true);
      await cell.dblclick();
      await typeInCell(editor, "it's two");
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
      const editor = await openQueryTab(page, 'Pg query', 'zq_pg');
      await setEditorText(
        page,
        "INSERT INTO `a` (`id`, `v`) VALUES (5001, 7) ;\nSELECT `id`, `v`, 'it''s' AS note FROM `a` WHERE `id` > 4999 ORDER BY `id`;",
      );
      await runQuery(editor);
      await statementConfirmation(page).getByText('Execute Statement').click();
      await editor.getByText('Result 2').waitFor();
      await editor.getByText('Result 2').click();
      await hasText(editor.locator('tbody'), "it's");
      await hasText(editor.locator('tbody'), '5001');
      expect(psql('SELECT v FROM zq_pg.a WHERE id = 5001')).toEqual([['7']]);

      await setEditorText(page, 'SELECT * FROM a JOIN b ON b.a_id = a.id WHERE b.a_id = 42;');
      await editor.getByTitle('Explain Query Execution Plan (Visual EXPLAIN)').click();
      const view = editor.getByTestId('visual-explain');
      await view.waitFor();
      await hasText(view, '2 Tables');
      await expect(view.getByTestId('explain-card').count()).resolves.toBe(2);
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
        const editor = queryEditor(page);
        await runQuery(editor);
        await hasText(editor.locator('tbody'), expected);
        const cells = await editor.locator('tbody td').allTextContents();
        expect(cells, name).toEqual(expect.arrayContaining([expected, '2.50', '0.10']));
      };
      await openQueryTab(first, 'Pg one', 'public', sql);
      await run(first, 'Pg one', one);
      const editor = await openQueryTab(second, 'Pg two', 'public', sql);
      await run(second, 'Pg two', two);
      await run(first, 'Pg one again', one);

      await setEditorText(second, 'SELECT * FROM ha JOIN hb ON hb.k = ha.k;');
      await editor.getByTitle('Explain Query Execution Plan (Visual EXPLAIN)').click();
      const view = editor.getByTestId('visual-explain');
      await view.waitFor();
      await hasText(view, 'Hash Join');
      expect(await view.getByText('Nested Loop Join').count()).toBe(0);
    } finally {
      await first.close();
      await second.close();
      psql(`DROP DATABASE ${one} WITH (FORCE)`);
      psql(`DROP DATABASE ${two} WITH (FORCE)`);
    }
  });
});
