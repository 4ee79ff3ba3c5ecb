// The table-data tab against the real service: paging, filter and sort, edits with awkward text,
// added and deleted rows, each read back from the database itself; and exports through the job.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import * as XLSX from 'xlsx';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { mariadbClient as runMariadbClient, testMariaProfile } from './support/mariadb';
import { callService, startService, type RunningService } from './support/service';
import { havePostgres, pgProfile, psql } from './support/postgres';
import { openApp } from './support/pages/app';
import { resizeWindow } from './support/pages/grid';
import { TableDataTab } from './support/pages/table-data-tab';
import { toast } from './support/pages/toasts';
import { selectDatabase } from './support/pages/tree';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let dbFile: string;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-table-data-'));

function sqlite(sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', dbFile, sql], { encoding: 'utf8' });
}

beforeAll(async () => {
  dbFile = path.join(work, 'shop.db');
  sqlite(
    'CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, qty INTEGER);' +
      'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) ' +
      "INSERT INTO items SELECT i, printf('item %03d', i), NULL, i % 7 FROM n;",
  );
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  const saved = await service.fetch(`/connections`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Shop', type: 'sqlite', filePath: dbFile, database: dbFile }),
  });
  expect(saved.ok).toBe(true);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

interface OpenedTable {
  page: Page;
  errors: string[];
  v: TableDataTab;
}

async function openItems(connName = 'Shop', database?: string): Promise<OpenedTable> {
  return openTable('items', 'item 001', connName, database);
}

/** Opens a table's data tab and waits for a text of its first page. */
async function openTable(table: string, firstText: string, connName = 'Shop', database?: string): Promise<OpenedTable> {
  const opened = await openApp(browser, site.url, { downloads: true, clipboard: true });
  // Selecting the database lists its tables in the Objects tab; a double-click opens one.
  await selectDatabase(opened.page, connName, database, { open: false });
  return { ...opened, v: await TableDataTab.open(opened.page, table, firstText) };
}

describe('table data against SQLite', () => {
  test('pages, filters and sorts the table', async () => {
    const { page, errors, v } = await openItems();
    await v.showsPage(1, 3);
    await v.showsTotal(250);
    await v.lastPage();
    await v.value('item 201', { exact: false }).waitFor();
    await v.showsPage(3, 3);

    // Filter: qty = 3 OR name ends with 99 → 36 + 2 rows (the two "…99" rows have qty 99 % 7 = 1 and 199 % 7 = 3).
    await v.filter([
      { column: 'qty', value: '3' },
      { logic: 'OR', column: 'name', operator: 'ENDS WITH', value: '99' },
    ]);
    const expected = Number(sqlite("SELECT COUNT(*) FROM items WHERE qty = '3' OR name LIKE '%99';").trim());
    await v.showsTotal(expected);
    await v.showsPage(1, 1);

    // Header sort: ascending, then descending on name.
    await v.sortBy('name');
    await v.reverseSort();
    const topByName = sqlite(
      "SELECT name FROM items WHERE qty = '3' OR name LIKE '%99' ORDER BY name DESC LIMIT 1;",
    ).trim();
    // The sorted page arrives after the click: read the first row once it has been drawn again.
    await expect.poll(() => v.cellText(0, 2), { timeout: 10_000 }).toBe(topByName);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('a 250-row page scrolled with the wheel to its end draws its last row', async () => {
    const { page, errors, v } = await openItems();
    await v.pageSize(500);
    await v.showsPage(1, 1);
    await v.wheelToEnd();
    const last = await v.drawnRow(249);
    expect(last[0]).toBe('250');
    expect(last[2]).toBe('item 250');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('the last page of 100-row pages scrolls to its last row; page 1 and a resized window still draw rows', async () => {
    const { page, errors, v } = await openItems();
    await v.showsPage(1, 3);
    await v.lastPage();
    await v.showsPage(3, 3);
    await v.value('item 201').waitFor();
    await v.wheelToEnd();
    // The row number counts within the page; the id is the table's.
    const last = await v.drawnRow(49);
    expect(last.slice(0, 3)).toEqual(['50', '250', 'item 250']);

    // Back to page 1: its first row is drawn at the top, not a window left from the last page.
    await v.firstPage();
    await v.showsPage(1, 3);
    expect((await v.drawnRow(0))[2]).toBe('item 001');

    // A taller window shows more rows at once; they are all drawn, down to the end.
    await page.setViewportSize({ width: 1000, height: 1400 });
    await v.wheelToEnd();
    expect((await v.drawnRow(99))[2]).toBe('item 100');
    await page.setViewportSize({ width: 900, height: 500 });
    await v.wheelToEnd();
    expect((await v.drawnRow(99))[2]).toBe('item 100');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('3,000 rows in one page: the window made smaller, then larger, the rows still fill the grid down to the last row', async () => {
    sqlite(
      'CREATE TABLE events (id INTEGER PRIMARY KEY, label TEXT, qty INTEGER);' +
        'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ' +
        "INSERT INTO events SELECT i, printf('event %04d', i), i % 13 FROM n;",
    );
    const { page, errors, v } = await openTable('events', 'event 0001');
    await v.pageSize(5000);
    await v.showsPage(1, 1);
    await v.rowsFillView('1440×900, at the top');
    // Half way down, the window made smaller, then larger than at the start.
    await v.scrollTo(0.5);
    await v.rowsFillView('half way');
    for (const size of [
      { width: 900, height: 480 },
      { width: 1600, height: 1400 },
    ]) {
      await resizeWindow(page, size);
      await v.rowsFillView(`${size.width}×${size.height}, half way`);
    }
    // The scroll bar dragged to its end: the last row is drawn, in view, with the table's values.
    const [id, label, qty] = sqlite('SELECT id, label, qty FROM events ORDER BY id DESC LIMIT 1').trim().split('|');
    await v.scrollTo(1);
    expect((await v.drawnRow(2999)).slice(0, 4)).toEqual(['3000', id, label, qty]);
    await v.rowsFillView('1600×1400, at the end');
    // At the end, smaller and larger again: the rows fill the grid, the last row is still reached.
    for (const size of [
      { width: 900, height: 480 },
      { width: 1440, height: 1000 },
    ]) {
      await resizeWindow(page, size);
      await v.rowsFillView(`${size.width}×${size.height}, at the end`);
      await v.wheelToEnd();
      expect((await v.drawnRow(2999)).slice(0, 4)).toEqual(['3000', id, label, qty]);
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('an edit still open when Add Row is clicked is saved to its own row, and the new row beside it', async () => {
    sqlite(
      "DROP TABLE IF EXISTS notes; CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'note 1'), (2, 'note 2'), (3, 'note 3');",
    );
    const { page, errors, v } = await openTable('notes', 'note 1');
    await v.typeInto('note 2', 'edited 2');
    // The click blurs the editor; its commit lands 150 ms later, after the draft moved every row down.
    await v.addRow();
    await v.showsPending(2);
    await v.editCell(0, 2, 'fresh');
    await v.save();
    await toast(page, 'Changes saved successfully').waitFor();
    expect(sqlite('SELECT id, body FROM notes ORDER BY id;')).toBe('1|note 1\n2|edited 2\n3|note 3\n4|fresh\n');
    await v.value('edited 2').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('an update that reaches no row shows an error and stays pending; Refresh Data shows columns added meanwhile', async () => {
    sqlite(
      "DROP TABLE IF EXISTS gone; CREATE TABLE gone (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO gone VALUES (1, 'keep 1'), (2, 'lost 2');",
    );
    const { errors, page, v } = await openTable('gone', 'keep 1');
    sqlite('DELETE FROM gone WHERE id = 2;');
    await v.edit('lost 2', 'changed');
    await v.save();
    await v.showsUpdateFailure(/No row was updated: no row of the table matches this row's key/);
    await v.dismiss();
    await v.showsPending(1);
    expect(await v.notice('Changes saved successfully').count()).toBe(0);
    expect(sqlite('SELECT id, body FROM gone ORDER BY id;')).toBe('1|keep 1\n');

    sqlite("ALTER TABLE gone ADD COLUMN city TEXT NOT NULL DEFAULT 'Medan';");
    await v.refreshDiscarding();
    await v.columnHeader('city').waitFor();
    await v.value('Medan').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('edits with quotes and backslashes, a new row and a deleted row are written exactly', async () => {
    const { page, errors, v } = await openItems();
    const awkward = "O'Brien \\ C:\\dir\\ '); DROP TABLE items; --";

    await v.edit('item 002', awkward);
    await v.showsPending(1);

    // Trailing blanks are a value too.
    await v.editCell(2, 3, '  spaced  ', 'Escape');
    await v.editCell(2, 3, '  spaced  ', 'Tab');

    await v.addRow();
    await v.editDraft(2, 'brand new');
    await v.showsPending(3);

    await v.save();
    await toast(page, 'Changes saved successfully').waitFor();
    expect(sqlite('SELECT name FROM items WHERE id = 2;')).toBe(`${awkward}\n`);
    expect(sqlite("SELECT '[' || note || ']' FROM items WHERE id = 3;")).toBe('[  spaced  ]\n');
    expect(sqlite("SELECT id, note IS NULL FROM items WHERE name = 'brand new';")).toBe('251|1\n');
    expect(sqlite('SELECT COUNT(*) FROM items;')).toBe('251\n');

    // Delete item 005 through the toolbar.
    await v.deleteRow('item 005');
    await toast(page, 'Row deleted').waitFor();
    expect(sqlite('SELECT COUNT(*) FROM items WHERE id = 5;')).toBe('0\n');
    expect(sqlite('SELECT COUNT(*) FROM items;')).toBe('250\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('exports the whole table to xlsx and csv through the job, ignoring the filter', async () => {
    const { page, errors, v } = await openItems();
    for (const format of ['xlsx', 'csv'] as const) {
      const file = await v.export(format);
      const saved = path.join(work, `export.${format}`);
      await file.saveAs(saved);
      const rows = Number(sqlite('SELECT COUNT(*) FROM items;').trim());
      if (format === 'xlsx') {
        const wb = XLSX.read(fs.readFileSync(saved));
        const data = XLSX.utils.sheet_to_json<unknown[]>(wb.Sheets[wb.SheetNames[0]], { header: 1 });
        expect(data).toHaveLength(rows + 1);
        expect(data[0]).toEqual(['id', 'name', 'note', 'qty']);
        expect(data[1].slice(0, 2)).toEqual([1, 'item 001']);
      } else {
        const lines = fs.readFileSync(saved, 'utf8').trimEnd().split('\r\n');
        expect(lines[0]).toBe('"id","name","note","qty"');
        expect(lines).toHaveLength(rows + 1);
      }
      await v.closeJob();
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

const maria = testMariaProfile('Maria');

async function mariaQuery(sql: string): Promise<Record<string, unknown>[]> {
  const reply = await service
    .fetch(`/query`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ connection: maria, database: 'zorva_table_data', sql }),
    })
    .then((r) => r.json());
  if (!reply.success) throw new Error(reply.error);
  return reply.rows ?? [];
}

describe.skipIf(!maria)('table data against MariaDB', () => {
  test('an edit with quotes and backslashes is written exactly and the table exports', async () => {
    await service.fetch(`/query`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        connection: maria,
        sql:
          'DROP DATABASE IF EXISTS zorva_table_data; CREATE DATABASE zorva_table_data CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci; ' +
          'CREATE TABLE zorva_table_data.items (id INT PRIMARY KEY, name VARCHAR(200) NOT NULL, qty INT); ' +
          "INSERT INTO zorva_table_data.items VALUES (1, 'item 001', 1), (2, 'item 002', 2), (3, 'item 003', 3);",
      }),
    });
    await service.fetch(`/connections`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(maria),
    });
    const { page, errors, v } = await openItems('Maria', 'zorva_table_data');
    const awkward = "O'Brien \\ C:\\dir\\ \\'); DROP TABLE items; -- é😀";
    await v.edit('item 002', awkward);
    await v.save();
    await toast(page, 'Changes saved successfully').waitFor();
    expect(await mariaQuery('SELECT name FROM items WHERE id = 2')).toEqual([{ name: awkward }]);
    expect(await mariaQuery('SELECT COUNT(*) AS n FROM items')).toEqual([{ n: 3 }]);

    const download = await v.export('csv');
    const saved = path.join(work, 'maria.csv');
    await download.saveAs(saved);
    expect(fs.readFileSync(saved, 'utf8')).toContain(`"2","${awkward.replace(/"/g, '""')}","2"`);
    await v.closeJob();
    expect(errors).toEqual([]);
    await page.context().close();
    await mariaQuery('DROP DATABASE zorva_table_data');
  });

  test('an edit of a row keyed by a FLOAT column says float keys cannot be matched exactly; the row is unchanged', async () => {
    const db = 'zorva_float_key';
    const setup = await callService<{ success: boolean; error?: string }>(service, '/query', {
      connection: maria,
      sql:
        `DROP DATABASE IF EXISTS ${db}; CREATE DATABASE ${db}; ` +
        `CREATE TABLE ${db}.prices (price FLOAT PRIMARY KEY, label VARCHAR(20)); ` +
        `INSERT INTO ${db}.prices VALUES (1.1, 'price a');`,
    });
    expect(setup.success, setup.error).toBe(true);
    await callService(service, '/connections', { ...maria, name: 'Maria float' });
    const { page, errors, v } = await openTable('prices', 'price a', 'Maria float', db);
    await v.edit('price a', 'price b');
    await v.save();
    await v.showsUpdateFailure(/floating-point column `price`.*can't be matched exactly/);
    expect(await v.notice(/changed or deleted meanwhile/).count()).toBe(0);
    expect(mariadbClient(`SELECT label FROM ${db}.prices`)).toBe('price a\n');
    expect(errors).toEqual([]);
    await page.context().close();
    mariadbClient(`DROP DATABASE ${db}`);
  });

  test('the record editor and Duplicate Row keep DATETIME(6), long TIME, BIT and BINARY(16) keys exact', async () => {
    const db = 'zorva_grid_exact';
    const setup = await callService<{ success: boolean; error?: string }>(service, '/query', {
      connection: maria,
      sql:
        `DROP DATABASE IF EXISTS ${db}; CREATE DATABASE ${db}; ` +
        `CREATE TABLE ${db}.moments (id INT AUTO_INCREMENT PRIMARY KEY, at DATETIME(6), span TIME, name VARCHAR(20), flag BIT(1)); ` +
        `INSERT INTO ${db}.moments VALUES (1, '2024-05-01 10:11:12.500000', '838:59:59', 'Ann', b'1'); ` +
        `CREATE TABLE ${db}.tokens (id BINARY(16) PRIMARY KEY, label VARCHAR(20)); ` +
        `INSERT INTO ${db}.tokens VALUES (UNHEX('00112233445566778899AABBCCDDEEFF'), 'token a');`,
    });
    expect(setup.success, setup.error).toBe(true);
    await callService(service, '/connections', { ...maria, name: 'Maria exact' });
    const { page, errors, v } = await openTable('moments', 'Ann', 'Maria exact', db);
    await v.value('838:59:59').waitFor();

    // Record editor: the values show whole; changing one field writes that field only.
    const record = await v.openRecord(0, 'Record #1');
    expect(await record.value('at')).toBe('2024-05-01 10:11:12.500000');
    expect(await record.value('span')).toBe('838:59:59');
    await record.set('name', 'Bea');
    await record.apply();
    await v.save();
    await toast(page, 'Changes saved successfully').waitFor();
    expect(mariadbClient(`SELECT id, at, span, name, flag + 0 FROM ${db}.moments ORDER BY id`)).toBe(
      '1\t2024-05-01 10:11:12.500000\t838:59:59\tBea\t1\n',
    );

    // Duplicate Row reads the BIT value as sent ("0x01") and inserts 1.
    await v.duplicateRow('Bea');
    await v.save();
    await v.showsTotal(2);
    expect(mariadbClient(`SELECT id, at, span, name, flag + 0 FROM ${db}.moments ORDER BY id`)).toBe(
      '1\t2024-05-01 10:11:12.500000\t838:59:59\tBea\t1\n2\t2024-05-01 10:11:12.500000\t838:59:59\tBea\t1\n',
    );
    await page.context().close();

    // A row keyed by BINARY(16) is found by its bytes.
    const tokens = await openTable('tokens', 'token a', 'Maria exact', db);
    await tokens.v.edit('token a', 'token b');
    await tokens.v.save();
    await toast(tokens.page, 'Changes saved successfully').waitFor();
    expect(mariadbClient(`SELECT HEX(id), label FROM ${db}.tokens`)).toBe(
      '00112233445566778899AABBCCDDEEFF\ttoken b\n',
    );
    expect([...errors, ...tokens.errors]).toEqual([]);
    await tokens.page.context().close();
    mariadbClient(`DROP DATABASE ${db}`);
  });

  test('a day picked in the calendar of a year below 1000 is saved in that year', async () => {
    const db = 'zorva_old_dates';
    const setup = await callService<{ success: boolean; error?: string }>(service, '/query', {
      connection: maria,
      sql:
        `DROP DATABASE IF EXISTS ${db}; CREATE DATABASE ${db}; ` +
        `CREATE TABLE ${db}.events (id INT PRIMARY KEY, label VARCHAR(20), day DATE); ` +
        `INSERT INTO ${db}.events VALUES (1, 'Ides', '0044-03-15');`,
    });
    expect(setup.success, setup.error).toBe(true);
    await callService(service, '/connections', { ...maria, name: 'Maria dates' });
    const { page, errors, v } = await openTable('events', 'Ides', 'Maria dates', db);
    await v.pickDate('0044-03-15', 'March 44', 16);
    await v.save();
    await toast(page, 'Changes saved successfully').waitFor();
    expect(mariadbClient(`SELECT day FROM ${db}.events`)).toBe('0044-03-16\n');
    expect(errors).toEqual([]);
    await page.context().close();
    mariadbClient(`DROP DATABASE ${db}`);
  });
});

describe.skipIf(!havePostgres)('table data against PostgreSQL', () => {
  test('pages to the last row, filters, and an awkward edit is written byte for byte', async () => {
    psql(
      'DROP SCHEMA IF EXISTS zt_pg CASCADE; CREATE SCHEMA zt_pg; ' +
        'CREATE TABLE zt_pg.items (id INT PRIMARY KEY, name TEXT NOT NULL, qty INT); ' +
        "INSERT INTO zt_pg.items SELECT g, 'item ' || lpad(g::text, 3, '0'), g % 7 FROM generate_series(1, 250) g;",
    );
    const saved = await callService<{ success?: boolean; id?: string }>(service, '/connections', pgProfile('Pg data'));
    expect(saved.success ?? !!saved.id).toBe(true);
    const { page, errors, v } = await openItems('Pg data', 'zt_pg');
    try {
      await v.showsTotal(250);
      await v.lastPage();
      await v.showsPage(3, 3);
      await v.wheelToEnd();
      const last = await v.drawnRow(49);
      expect(last.slice(0, 4)).toEqual(['50', '250', 'item 250', String(250 % 7)]);

      await v.filter([{ column: 'qty', value: '3' }]);
      const [[count]] = psql('SELECT COUNT(*) FROM zt_pg.items WHERE qty = 3');
      await v.showsTotal(count);
      await v.showsPage(1, 1);

      const awkward = 'O\'Brien \\ 😀 C:\\dir\\ \\\'); DROP TABLE items; -- é"x"';
      await v.edit('item 010', awkward);
      await v.save();
      await toast(page, 'Changes saved successfully').waitFor();
      expect(psql("SELECT name, encode(convert_to(name, 'UTF8'), 'hex') FROM zt_pg.items WHERE id = 10")).toEqual([
        [awkward, Buffer.from(awkward, 'utf8').toString('hex')],
      ]);
      expect(psql("SELECT COUNT(*), COUNT(*) FILTER (WHERE name LIKE 'item %') FROM zt_pg.items")).toEqual([
        ['250', '249'],
      ]);
      // The grid shows the value as the database now holds it.
      await v.value(awkward).waitFor();
      expect(errors).toEqual([]);
    } finally {
      await page.context().close();
      psql('DROP SCHEMA zt_pg CASCADE');
    }
  });
});
const mariadbClient = (sql: string) => runMariadbClient(maria!, sql);
