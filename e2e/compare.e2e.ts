// Comparison, diagram and documents in Debian's Chromium against the real service: two MariaDB
// databases compared and synchronised (the target read back with the mariadb client), two tables
// compared row by row and the generated statements run on the target from a query tab, the diagram
// of a SQLite database exported as PNG (decoded, not blank) and SVG, and both schema documents.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Download } from 'playwright-core';
import { launchChromium } from './support/browser';
import { expectNoAxeFindings } from './support/pages/axe';
import { serveDist, type StaticServer } from './support/static-server';
import { mariadbClient as runMariadbClient, testMariaProfile } from './support/mariadb';
import { callService, startService, type RunningService } from './support/service';
import { openApp as openAppAt } from './support/pages/app';
import { DataDiffDialog, ErdViewer, exportSchemaDocs, SchemaDiffDialog } from './support/pages/compare';
import { QueryTab, StatementConfirmation } from './support/pages/query-tab';
import { toast } from './support/pages/toasts';
import { databaseNames, selectDatabase } from './support/pages/tree';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-compare-'));
const dbFile = path.join(work, 'shop.db');
const maria = testMariaProfile('Maria compare');
const SRC = 'zorva_cmp_src';
const TGT = 'zorva_cmp_tgt';
const mariadb = (sql: string) => runMariadbClient(maria!, sql);

function sqlite(sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', dbFile, sql], { encoding: 'utf8' });
}

beforeAll(async () => {
  sqlite(
    'CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);' +
      'CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL);' +
      'CREATE TABLE "we<ird>&" (id INTEGER PRIMARY KEY, "<col>" TEXT);',
  );
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  await callService(service, '/connections', { name: 'Shop', type: 'sqlite', filePath: dbFile, database: dbFile });
  if (maria) {
    mariadb(
      `DROP DATABASE IF EXISTS ${SRC}; DROP DATABASE IF EXISTS ${TGT}; CREATE DATABASE ${SRC}; CREATE DATABASE ${TGT};` +
        `CREATE TABLE ${SRC}.users (id INT PRIMARY KEY, name VARCHAR(64) CHARACTER SET utf8mb4 NOT NULL, email VARCHAR(120), KEY users_name (name));` +
        `CREATE TABLE ${SRC}.orders (id INT PRIMARY KEY, user_id INT, total DECIMAL(10,2));` +
        `CREATE TABLE ${TGT}.users (id INT PRIMARY KEY, name VARCHAR(32) CHARACTER SET latin1 NOT NULL, legacy TEXT);` +
        `CREATE TABLE ${TGT}.old_log (id INT);` +
        `INSERT INTO ${TGT}.users VALUES (1, 'ann', 'x'), (2, 'bob', NULL);` +
        `CREATE TABLE ${SRC}.people (id INT PRIMARY KEY, name VARCHAR(64), email VARCHAR(120));` +
        `CREATE TABLE ${TGT}.people (id INT PRIMARY KEY, name VARCHAR(64), email VARCHAR(120));` +
        `INSERT INTO ${TGT}.people VALUES (1, 'ann', 'x'), (2, 'bob', NULL);` +
        `INSERT INTO ${SRC}.people VALUES (1, 'Ann O''Brien', 'C:\\\\dir\\\\'), (3, 'cy', NULL), (0, 'zero', 'z');`,
    );
    await callService(service, '/connections', maria);
  }
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (maria) mariadb(`DROP DATABASE IF EXISTS ${SRC}; DROP DATABASE IF EXISTS ${TGT};`);
  fs.rmSync(work, { recursive: true, force: true });
});

const openApp = () => openAppAt(browser, site.url, { downloads: true, clipboard: true });

async function saved(download: Promise<Download>): Promise<{ name: string; bytes: Buffer }> {
  const d = await download;
  const file = await d.path();
  return { name: d.suggestedFilename(), bytes: fs.readFileSync(file!) };
}

describe('schema diff', () => {
  test.skipIf(!maria)('compares two MariaDB databases, synchronises every item and finds nothing left', async () => {
    const { page, errors } = await openApp();
    await selectDatabase(page, maria!.name, SRC);
    const dialog = await SchemaDiffDialog.open(page);
    await dialog.sourceDatabase.selectOption(SRC);
    await dialog.pickTargetConnection(`${maria!.name} (local)`);
    await expect.poll(() => dialog.targetDatabaseOptions(TGT)).toBe(1);
    await dialog.targetDatabase.selectOption(TGT);
    await dialog.compare();
    await toast(page, 'Detected 6 structural differences').waitFor();
    const items = dialog.items;
    await expect.poll(() => items.count()).toBe(6);
    await expectNoAxeFindings(page, 'schema diff');
    // Safe items only at first: the two drops wait to be chosen.
    await dialog.syncButton(4).waitFor();
    await dialog.search('drop');
    await expect.poll(() => items.count()).toBe(2);
    await dialog.chooseAll();
    await dialog.search('');
    const script = await dialog.script();
    expect(script).toContain('-- Statements: 6 selected');
    expect(script).toContain(`ALTER TABLE \`${TGT}\`.\`users\` DROP COLUMN \`legacy\`;`);

    // Changing the target clears the result: the statements belong to the compared pair only.
    await dialog.targetDatabase.selectOption(SRC);
    await dialog.text('Ready to compare database structures').waitFor();
    await dialog.targetDatabase.selectOption(TGT);
    await dialog.compare();
    await expect.poll(() => items.count()).toBe(6);
    await dialog.chooseAll();

    await dialog.synchronize(6);
    await dialog.question(`Are you sure you want to synchronize 6 statements to target database "${TGT}"?`).waitFor();
    await dialog.confirmSync();
    await toast(page, 'Synchronization complete! 6 statements applied successfully.').waitFor({ timeout: 30_000 });
    await toast(page, 'Schemas are identical! No differences found.').waitFor({ timeout: 30_000 });
    await dialog.text('No differences match your search.').waitFor();

    expect(mariadb(`SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '${TGT}' ORDER BY 1`)).toBe(
      'orders\npeople\nusers\n',
    );
    expect(
      mariadb(
        `SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${TGT}' AND TABLE_NAME = 'users' ORDER BY ORDINAL_POSITION`,
      ),
    ).toBe('id\tint(11)\nname\tvarchar(64)\nemail\tvarchar(120)\n');
    expect(mariadb(`SELECT id, name FROM ${TGT}.users ORDER BY id`)).toBe('1\tann\n2\tbob\n');
    // The changed column took the source's character set, and the index came along as an item of its own.
    expect(
      mariadb(
        `SELECT CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '${TGT}' AND TABLE_NAME = 'users' AND COLUMN_NAME = 'name'`,
      ),
    ).toBe('utf8mb4\n');
    expect(
      mariadb(
        `SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '${TGT}' AND TABLE_NAME = 'users' AND INDEX_NAME <> 'PRIMARY'`,
      ),
    ).toBe('users_name\tname\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('the same database on both sides is refused before any request', async () => {
    const { page } = await openApp();
    await selectDatabase(page, 'Shop');
    const dialog = await SchemaDiffDialog.open(page);
    if (maria) await dialog.pickTargetConnection('Shop (local)');
    await expect.poll(() => dialog.targetDatabase.inputValue()).toBe('main');
    await expect.poll(() => dialog.sourceDatabase.inputValue()).toBe('main');
    let diffCalls = 0;
    page.on('request', (r) => {
      if (r.url().includes('/schema/diff')) diffCalls++;
    });
    await dialog.compare();
    await toast(page, 'Source and Target cannot be the exact same database on the same connection').waitFor();
    expect(diffCalls).toBe(0);
    await page.context().close();
  });
});

describe('data diff', () => {
  test.skipIf(!maria)(
    'compares two tables and the statements, run on the target from a query tab, bring it in line',
    async () => {
      const { page, errors } = await openApp();
      await selectDatabase(page, maria!.name, SRC);
      const dialog = await DataDiffDialog.open(page);
      for (const [side, database] of [
        ['Source (Reference)', SRC],
        ['Target (To Sync)', TGT],
      ] as const) {
        await dialog.pickDatabase(side, database);
        await expect.poll(() => dialog.tableOptions(side, 'people')).toBe(1);
        await dialog.pickTable(side, 'people');
      }
      await dialog.compare();
      await toast(page, 'Comparison complete: 4 rows analyzed').waitFor();
      // 1 modified, 0 and 3 only in the source, 2 only in the target.
      const cards = dialog.cards;
      await expect.poll(() => cards.count()).toBe(4);
      await expectNoAxeFindings(page, 'data diff');
      await dialog.toggleRemoved();
      await expect.poll(() => cards.count()).toBe(2);
      await dialog.openInQueryTab();

      const tab = QueryTab.newest(page);
      await tab.editor.waitFor();
      await expect.poll(() => tab.database()).toBe(TGT);
      await tab.run();
      const confirm = new StatementConfirmation(page);
      if (await confirm.root.isVisible().catch(() => false)) await confirm.execute();
      await expect
        .poll(() => mariadb(`SELECT id, name, IFNULL(email, 'NULL') FROM ${TGT}.people ORDER BY id`), {
          timeout: 20_000,
        })
        .toBe("0\tzero\tz\n1\tAnn O'Brien\tC:\\\\dir\\\\\n2\tbob\tNULL\n3\tcy\tNULL\n");
      expect(mariadb(`SELECT email = 'C:\\\\dir\\\\' FROM ${TGT}.people WHERE id = 1`)).toBe('1\n');
      expect(errors).toEqual([]);
      await page.context().close();
    },
  );
});

describe('diagram and documents', () => {
  test('draws the diagram, exports PNG (decodes, not blank) and SVG, and writes the PDF and Word documents', async () => {
    const { page, errors } = await openApp();
    const conn = await selectDatabase(page, 'Shop');
    const dbName = databaseNames(conn).first();
    const viewer = await ErdViewer.open(page, dbName);
    await expect.poll(() => viewer.cards.count()).toBe(3);
    expect(await viewer.counts()).toBe('3 Tables • 1 Relations');
    await expect.poll(() => viewer.relations.count()).toBe(1);
    await expectNoAxeFindings(page, 'ER diagram');

    // Drag a card: it follows the pointer, and the search hides cards but not the counts.
    const before = await viewer.cardHeader('orders').boundingBox();
    await viewer.dragCard('orders', 150, 90);
    const after = await viewer.cardHeader('orders').boundingBox();
    expect(Math.round(after!.x - before!.x)).toBe(150);
    expect(Math.round(after!.y - before!.y)).toBe(90);
    await viewer.search('<col');
    await expect.poll(() => viewer.cards.count()).toBe(1);
    await viewer.search('');

    const png = await saved(viewer.export('Export PNG'));
    expect(png.name).toMatch(/^main_erd_\d+\.png$/);
    const pixels = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(img, 0, 0);
      const data = ctx.getImageData(0, 0, img.width, img.height).data;
      const colours = new Set<number>();
      for (let i = 0; i < data.length; i += 4 * 97) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return { width: img.width, height: img.height, colours: colours.size };
    }, png.bytes.toString('base64'));
    expect(pixels.width).toBe(2400);
    expect(pixels.height).toBe(1800);
    expect(pixels.colours).toBeGreaterThan(3);

    const svg = await saved(viewer.export('SVG', { exact: true }));
    const svgText = svg.bytes.toString('utf8');
    expect(svgText.startsWith('<svg')).toBe(true);
    expect(svgText).not.toContain('foreignObject');
    expect(svgText).toContain('we&lt;ird&gt;&amp;');

    for (const [label, magic, ext] of [
      ['Export to PDF...', '%PDF', 'pdf'],
      ['Export to Word...', 'PK', 'docx'],
    ] as const) {
      const doc = await saved(exportSchemaDocs(page, dbName, label));
      expect(doc.name).toBe(`main_schema.${ext}`);
      expect(doc.bytes.subarray(0, magic.length).toString('latin1')).toBe(magic);
    }
    await toast(page, 'WORD Document Generated Successfully!').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
