// The schema designers against the real service: a new table is created, then altered with a
// rename that keeps its data, on SQLite and MariaDB; a MariaDB view and procedure are edited and
// saved, including a failing save that restores the old procedure. Every write is read back with
// the engine's own client.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { openApp } from './support/pages/app';
import { CodeDesigner, TableDesigner } from './support/pages/designers';
import { showTab } from './support/pages/tabs';
import { selectDatabase } from './support/pages/tree';
import { expectNoAxeFindings } from './support/pages/axe';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { havePostgres, pgProfile, psql } from './support/postgres';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let dbFile: string;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-designers-'));
const MARIA_DB = 'zorva_designers';
const PG_SCHEMA = 'zorva_designers';

const maria = process.env.ZORVA_TEST_MYSQL_PORT
  ? {
      name: 'Maria',
      type: 'mysql',
      host: process.env.ZORVA_TEST_MYSQL_HOST ?? '127.0.0.1',
      port: Number(process.env.ZORVA_TEST_MYSQL_PORT),
      user: process.env.ZORVA_TEST_MYSQL_USER,
      password: process.env.ZORVA_TEST_MYSQL_PASSWORD,
    }
  : null;

function sqlite(sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', dbFile, sql], { encoding: 'utf8' });
}

function mariadbClient(sql: string): string {
  return execFileSync(
    'mariadb',
    ['--no-defaults', '-h', maria!.host, '-P', String(maria!.port), '-u', String(maria!.user), '-N', '-B', '-e', sql],
    { encoding: 'utf8', env: { ...process.env, MYSQL_PWD: String(maria!.password ?? '') } },
  );
}

beforeAll(async () => {
  dbFile = path.join(work, 'design.db');
  sqlite('CREATE TABLE seed (x INTEGER);');
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  await callService(service, '/connections', { name: 'Lite', type: 'sqlite', filePath: dbFile, database: 'main' });
  if (maria) {
    mariadbClient(
      `DROP DATABASE IF EXISTS ${MARIA_DB}; CREATE DATABASE ${MARIA_DB} CHARACTER SET utf8mb4; ` +
        `CREATE TABLE ${MARIA_DB}.base (id INT PRIMARY KEY, label VARCHAR(40)); ` +
        `INSERT INTO ${MARIA_DB}.base VALUES (1, 'one'), (2, 'two'), (3, 'three'); ` +
        `CREATE VIEW ${MARIA_DB}.small AS SELECT id, label FROM ${MARIA_DB}.base WHERE id < 3; ` +
        `CREATE PROCEDURE ${MARIA_DB}.bump(IN a INT) SELECT a + 1 AS r`,
    );
    await callService(service, '/connections', maria);
  }
  if (havePostgres) {
    psql(`DROP SCHEMA IF EXISTS ${PG_SCHEMA} CASCADE; CREATE SCHEMA ${PG_SCHEMA}`);
    await callService(service, '/connections', pgProfile('Pg'));
  }
  browser = await launchChromium();
});

afterAll(async () => {
  if (maria) mariadbClient(`DROP DATABASE IF EXISTS ${MARIA_DB}`);
  if (havePostgres) psql(`DROP SCHEMA IF EXISTS ${PG_SCHEMA} CASCADE`);
  await browser?.close();
  await service?.stop();
  await site?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openDatabase(connName: string, database: string): Promise<{ page: Page; errors: string[] }> {
  const opened = await openApp(browser, site.url, { clipboard: true });
  await selectDatabase(opened.page, connName, database, { open: false });
  return opened;
}

/** New Table → name it, add a text field, save; then Design Table → rename that field, save. */
async function createThenRename(page: Page) {
  const d = await TableDesigner.create(page);
  await d.name('gadgets ü');
  await d.addField();
  await d.renameField(3, 'label');
  await expectNoAxeFindings(page, 'table designer');
  await d.previewSql();
  await d.previewLine(/CREATE TABLE .*gadgets ü/).waitFor();
  await d.save();
  await d.saved.waitFor();
}

async function renameField(page: Page, from: string, to: string) {
  // The designer's tab is in front after the save: the table's row is on the Objects tab.
  await showTab(page, 'Objects');
  const d = await TableDesigner.design(page, 'gadgets ü');
  await expect.poll(() => d.fieldName(3).inputValue()).toBe(from);
  await d.renameField(3, to);
  await d.previewSql({ alter: true });
  await d.previewLine(new RegExp(`${to}`)).waitFor();
  await d.save();
  await d.saved.waitFor();
}

describe('table designer', () => {
  test("creates and alters a table on SQLite, keeping the renamed column's data", async () => {
    const { page, errors } = await openDatabase('Lite', 'main');
    await createThenRename(page);
    expect(sqlite("SELECT name FROM pragma_table_info('gadgets ü') ORDER BY cid;")).toBe('id\ncreated_at\nlabel\n');
    sqlite('INSERT INTO "gadgets ü" (label) VALUES (\'keep me\');');
    await renameField(page, 'label', 'title');
    expect(sqlite("SELECT name FROM pragma_table_info('gadgets ü') ORDER BY cid;")).toBe('id\ncreated_at\ntitle\n');
    expect(sqlite('SELECT title FROM "gadgets ü";')).toBe('keep me\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('SQLite: renaming an indexed column among other edits keeps the index on the renamed column', async () => {
    sqlite(
      'CREATE TABLE towns (id INTEGER PRIMARY KEY, name TEXT, city TEXT); CREATE INDEX "idx city" ON towns (city); ' +
        "INSERT INTO towns VALUES (1, 'Ayu', 'Medan');",
    );
    const { page, errors } = await openDatabase('Lite', 'main');
    const d = await TableDesigner.design(page, 'towns');
    await expect.poll(() => d.fieldName(3).inputValue()).toBe('city');
    await d.renameField(3, 'town');
    // Another edit of the same session, which SQLite makes by rebuilding the table.
    await d.fieldType(2, 'varchar');
    await d.previewSql({ alter: true });
    await d.previewLine(/CREATE INDEX .*idx city.* \(`?"?town/).waitFor();
    await d.previewLine(/varchar\(255\)/).waitFor();
    await d.save();
    await d.saved.waitFor();
    expect(sqlite("SELECT name FROM pragma_index_info('idx city');")).toBe('town\n');
    expect(sqlite('SELECT id, name, town FROM towns;')).toBe('1|Ayu|Medan\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test.skipIf(!maria)("creates and alters a table on MariaDB, keeping the renamed column's data", async () => {
    const { page, errors } = await openDatabase('Maria', MARIA_DB);
    await createThenRename(page);
    expect(
      mariadbClient(
        `SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${MARIA_DB}' AND TABLE_NAME = 'gadgets ü' ORDER BY ORDINAL_POSITION`,
      ),
    ).toBe('id\ncreated_at\nlabel\n');
    mariadbClient(`INSERT INTO ${MARIA_DB}.\`gadgets ü\` (label) VALUES ('keep me')`);
    await renameField(page, 'label', 'title');
    expect(mariadbClient(`SELECT title FROM ${MARIA_DB}.\`gadgets ü\``)).toBe('keep me\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test.skipIf(!havePostgres)(
    "creates and alters a table on PostgreSQL, keeping the renamed column's data",
    async () => {
      const { page, errors } = await openDatabase('Pg', PG_SCHEMA);
      const columns = () =>
        psql(
          `SELECT column_name FROM information_schema.columns WHERE table_schema = '${PG_SCHEMA}' ` +
            `AND table_name = 'gadgets ü' ORDER BY ordinal_position`,
        ).map((r) => r[0]);
      await createThenRename(page);
      expect(columns()).toEqual(['id', 'created_at', 'label']);
      psql(`INSERT INTO ${PG_SCHEMA}."gadgets ü" (label) VALUES ('keep me')`);
      await renameField(page, 'label', 'title');
      expect(columns()).toEqual(['id', 'created_at', 'title']);
      expect(psql(`SELECT title, id FROM ${PG_SCHEMA}."gadgets ü"`)).toEqual([['keep me', '1']]);
      expect(errors).toEqual([]);
      await page.context().close();
    },
  );
});

/** Design Table on an existing table → a new index over one column (not id), type and method set in the panel below the grid. */
async function addIndexFromPanel(page: Page, table: string, column: string, type: string, method: string) {
  const d = await TableDesigner.design(page, table);
  await d.fieldName(1).waitFor();
  await d.addIndex();
  await expectNoAxeFindings(page, 'table designer indexes');
  // A new index starts on the first column: move it to the one wanted.
  await d.setIndex('id', column, type, method);
  await d.previewSql({ alter: true });
  await d.previewLine(/KEY|INDEX/).waitFor();
  await d.save();
  await d.saved.waitFor();
}

describe('index panel', () => {
  test.skipIf(!maria)('MariaDB: "Index Type:" UNIQUE in the panel makes a unique index', async () => {
    mariadbClient(`CREATE TABLE ${MARIA_DB}.tags (id INT PRIMARY KEY, label VARCHAR(40))`);
    const { page, errors } = await openDatabase('Maria', MARIA_DB);
    await addIndexFromPanel(page, 'tags', 'label', 'UNIQUE', 'BTREE');
    expect(
      mariadbClient(
        `SELECT NON_UNIQUE, INDEX_TYPE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '${MARIA_DB}' ` +
          `AND TABLE_NAME = 'tags' AND COLUMN_NAME = 'label'`,
      ),
    ).toBe('0\tBTREE\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test.skipIf(!havePostgres)('PostgreSQL: "Index Method:" HASH in the panel makes a hash index', async () => {
    psql(`CREATE TABLE ${PG_SCHEMA}.tags (id INT PRIMARY KEY, label TEXT)`);
    const { page, errors } = await openDatabase('Pg', PG_SCHEMA);
    await addIndexFromPanel(page, 'tags', 'label', 'NORMAL', 'HASH');
    expect(
      psql(
        `SELECT indexdef FROM pg_indexes WHERE schemaname = '${PG_SCHEMA}' AND tablename = 'tags' AND indexdef LIKE '%(label)%'`,
      ),
    ).toEqual([[expect.stringMatching(/USING hash \(label\)$/)]]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe.skipIf(!maria)('view and routine designers on MariaDB', () => {
  test('edits a view and saves it in its own database', async () => {
    const { page, errors } = await openDatabase('Maria', MARIA_DB);
    const v = await CodeDesigner.openFromTree(page, 'Maria', MARIA_DB, {
      folder: 'views',
      label: 'Views',
      kind: 'view',
      name: 'small',
    });
    await v.sqlLine(/CREATE OR REPLACE/).waitFor();
    await expectNoAxeFindings(page, 'view designer');
    // A syntax error: the red banner, and the view is unchanged.
    await v.replaceText('CREATE OR REPLACE VIEW small AS SELEC id FROM base');
    await v.save('Save View');
    await v.error.waitFor();
    expect(mariadbClient(`SELECT COUNT(*) FROM ${MARIA_DB}.small`)).toBe('2\n');
    // An unqualified text lands in the view's database.
    await v.replaceText('CREATE OR REPLACE VIEW small AS SELECT id, label FROM base WHERE id > 1');
    await v.save('Save View');
    await v.message('View definition saved successfully!').waitFor();
    expect(mariadbClient(`SELECT label FROM ${MARIA_DB}.small ORDER BY id`)).toBe('two\nthree\n');
    await v.previewData();
    await v.previewValue('three').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('saves a procedure; a failing save restores the old one', async () => {
    const { page, errors } = await openDatabase('Maria', MARIA_DB);
    const r = await CodeDesigner.openFromTree(page, 'Maria', MARIA_DB, {
      folder: 'procedures',
      label: 'Procedures',
      kind: 'procedure',
      name: 'bump',
    });
    await r.sqlLine(/CREATE/).waitFor();
    await expectNoAxeFindings(page, 'routine designer');
    await r.replaceText('CREATE PROCEDURE bump(IN a INT)\nBEGIN\n  SELEC a;\nEND');
    await r.save('Save PROCEDURE');
    await r.errorSaying(/was restored/).waitFor();
    expect(mariadbClient(`CALL ${MARIA_DB}.bump(1)`)).toBe('2\n');
    await r.replaceText('CREATE PROCEDURE bump(IN a INT)\nBEGIN\n  SELECT a * 10 AS r;\n  SELECT a * 20 AS s;\nEND');
    await r.save('Save PROCEDURE');
    await r.message('PROCEDURE compiled and saved successfully!').waitFor();
    expect(mariadbClient(`CALL ${MARIA_DB}.bump(2)`)).toBe('20\n40\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
