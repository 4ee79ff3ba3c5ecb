// Data transfer flows in Debian's Chromium against the built front end and the real service: a
// database dumped to a file through the Dump SQL File dialog, and that file run into an empty
// database through the Execute SQL File dialog (the file uploaded as it is, read by the service a block at a
// time), checked with the engine's own client; the import and
// export wizard loading a CSV file into a new table (SQLite and MariaDB) and exporting a table to xlsx.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { expectNoAxeFindings } from './support/pages/axe';
import { mariadbClient, testMariaProfile } from './support/mariadb';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { openApp as openAppAt } from './support/pages/app';
import { openTableData } from './support/pages/table-data';
import { ExportWizard, ImportWizard, JobProgress, openDumpSqlFile, openExecuteSqlFile } from './support/pages/transfer';
import { selectDatabase } from './support/pages/tree';

const site = siteForFlows({ service: true });
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-transfer-'));
const source = path.join(tmp, 'source.db');
const target = path.join(tmp, 'target.db');

function sqlite(file: string, sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-cmd', '.timeout 5000', file, sql], { encoding: 'utf8' });
}

beforeAll(async () => {
  sqlite(
    source,
    `
    CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, data BLOB);
    CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), total REAL);
    INSERT INTO customers VALUES (1, 'O''Brien', 'C:\\dir\\', x'00FF'), (2, 'é😀', NULL, NULL), (3, ''');--', 'a
b', x'');
    INSERT INTO orders VALUES (1, 1, 50.25), (2, 3, 1e300);`,
  );
  sqlite(target, 'PRAGMA user_version = 0;');
});

afterAll(() => {
  fs.rmSync(tmp, { recursive: true, force: true });
});

const openApp = async () =>
  (await openAppAt(site.browser, site.url, { viewport: { width: 1400, height: 900 }, downloads: true, sidebar: true }))
    .page;

describe('SQLite', () => {
  test('dump a database to a file, then run the file into an empty database', async () => {
    await callService(site.service, '/connections', {
      name: 'Source',
      type: 'sqlite',
      filePath: source,
      database: source,
    });
    await callService(site.service, '/connections', {
      name: 'Target',
      type: 'sqlite',
      filePath: target,
      database: target,
    });
    const page = await openApp();

    const dump = await openDumpSqlFile(page, 'Source');
    await expect.poll(() => dump.fileName()).toBe('main_dump_full.sql');
    const file = await dump.dump();
    const saved = path.join(tmp, 'dump.sql');
    await file.saveAs(saved);
    await expect.poll(() => dump.log()).toContain('[FILE] Saved to: main_dump_full.sql');
    await expect.poll(() => dump.shows('Rows: 5')).toBe(true);
    await expectNoAxeFindings(page, 'dump SQL file');
    await dump.close();

    const run = await openExecuteSqlFile(page, 'Target');
    await run.pickFile(saved);
    await expect.poll(() => run.pickedFile()).toBe('dump.sql');
    const sent = await run.run();
    // The file went up as it is and the run names the upload; the script's text is not in the call.
    const body = JSON.parse(sent.postData() ?? '{}') as Record<string, unknown>;
    expect(body.uploadId).toMatch(/^up_/);
    expect(body.sqlContent).toBeUndefined();
    await expect.poll(() => run.log(), { timeout: 20_000 }).toContain('[SQL] Finished');
    await expect.poll(() => run.shows('Errors: 0')).toBe(true);
    await expect.poll(() => run.offersRestart()).toBe(true);
    await expectNoAxeFindings(page, 'execute SQL file');

    for (const sql of [
      'SELECT id, name, quote(note), quote(data) FROM customers ORDER BY id',
      'SELECT id, customer_id, quote(total) FROM orders ORDER BY id',
      'SELECT type, name, sql FROM sqlite_master ORDER BY name',
    ]) {
      expect(sqlite(target, sql)).toBe(sqlite(source, sql));
    }
    await page.close();
  });
});

// 1,251 rows with awkward values; the last one is read back.
function salesCsv(): string {
  const lines = ['id,customer,amount,sold_on,note'];
  for (let i = 1; i <= 1250; i++)
    lines.push(
      `${i},"Customer ${i}, ""VIP""",${(i * 1.25).toFixed(2)},2024-02-${String((i % 28) + 1).padStart(2, '0')},`,
    );
  lines.push(`1251,"O'Brien \\ é😀","99999999999.99",1999-12-31,"two\nlines"`);
  return lines.join('\r\n'); // no line break after the last row
}

/** Imports the sales file into a new table through the wizard opened from the toolbar. */
async function importSales(page: Page, file: string) {
  const wizard = await ImportWizard.open(page);
  await wizard.pickFile(file);
  await expect.poll(() => wizard.newTableName()).toBe('sales_report_2024');
  await expect.poll(() => wizard.formatPicked('CSV (.csv)')).toBe(true);
  await expectNoAxeFindings(page, 'import wizard');
  const progress = await wizard.start('Importing into `sales_report_2024` (Sales Report 2024.csv)');
  await progress.waitForCompletion(30_000);
  await expect.poll(() => progress.shows('Processed: 1,251 / 1,251 rows')).toBe(true);
  await expectNoAxeFindings(page, 'import progress');
  await progress.done();
  await wizard.dialog.waitFor({ state: 'detached' });
}

describe('import and export wizard', () => {
  const csvFile = path.join(tmp, 'Sales Report 2024.csv');
  const total = ((1250 * 1251) / 2) * 1.25 + 99999999999.99;
  beforeAll(() => fs.writeFileSync(csvFile, salesCsv()));

  test('imports a CSV file into a new SQLite table', async () => {
    const file = path.join(tmp, 'wizard.db');
    sqlite(file, 'CREATE TABLE existing (id INTEGER);');
    await callService(site.service, '/connections', { name: 'Wizard', type: 'sqlite', filePath: file, database: file });
    const page = await openApp();
    await selectDatabase(page, 'Wizard');
    await importSales(page, csvFile);
    expect(sqlite(file, 'SELECT count(*), count(note), printf("%.2f", sum(amount)) FROM sales_report_2024')).toBe(
      `1251|1|${total.toFixed(2)}\n`,
    );
    expect(
      sqlite(file, 'SELECT id, customer, amount, sold_on, note FROM sales_report_2024 ORDER BY id DESC LIMIT 1'),
    ).toBe("1251|O'Brien \\ é😀|99999999999.99|1999-12-31|two\nlines\n");
    expect(sqlite(file, 'SELECT customer FROM sales_report_2024 WHERE id = 1250')).toBe('Customer 1250, "VIP"\n');
    await page.context().close();
  });

  const maria = testMariaProfile('Maria wizard');
  test.skipIf(!maria)('imports a CSV file into a new MariaDB table and exports a table to xlsx', async () => {
    mariadbClient(
      maria!,
      'DROP DATABASE IF EXISTS zorva_wizard; CREATE DATABASE zorva_wizard CHARACTER SET utf8mb4; ' +
        'CREATE TABLE zorva_wizard.items (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(10,2)); ' +
        "INSERT INTO zorva_wizard.items SELECT seq, CONCAT('item ', seq, ' <&>'), seq / 4 FROM zorva_wizard.seq_1_to_300;",
    );
    await callService(site.service, '/connections', maria);
    const page = await openApp();
    await selectDatabase(page, maria!.name, 'zorva_wizard');
    await importSales(page, csvFile);
    expect(mariadbClient(maria!, 'SELECT COUNT(*), COUNT(note), SUM(amount) FROM zorva_wizard.sales_report_2024')).toBe(
      `1251\t1\t${total.toFixed(2)}\n`,
    );
    // The text as bytes: the client's own character set would show the emoji as '?'.
    expect(
      mariadbClient(
        maria!,
        'SELECT id, HEX(customer), amount, sold_on, note FROM zorva_wizard.sales_report_2024 ORDER BY id DESC LIMIT 1',
      ),
    ).toBe(
      `1251\t${Buffer.from("O'Brien \\ é😀").toString('hex').toUpperCase()}\t99999999999.99\t1999-12-31\ttwo\\nlines\n`,
    );

    // Export of the table open in the active tab, to xlsx, as a job; the file is read back with unzip.
    await openTableData(page, 'items');
    const wizard = await ExportWizard.open(page);
    await wizard.pickFormat('Excel (.xlsx)');
    await expect.poll(() => wizard.table()).toBe('items');
    await expectNoAxeFindings(page, 'export wizard');
    const file = await wizard.exportNow();
    expect(file.suggestedFilename()).toBe('items_export.xlsx');
    const saved = path.join(tmp, 'items.xlsx');
    await file.saveAs(saved);
    const progress = new JobProgress(page, 'Exporting `items` (XLSX)');
    await progress.waitForCompletion();
    const sheet = execFileSync('unzip', ['-p', saved, 'xl/worksheets/sheet1.xml'], { encoding: 'utf8' });
    expect(sheet.match(/<row /g)?.length).toBe(301);
    expect(sheet).toContain('item 300 &lt;&amp;&gt;');
    await progress.done();
    mariadbClient(maria!, 'DROP DATABASE zorva_wizard');
    await page.context().close();
  });
});
