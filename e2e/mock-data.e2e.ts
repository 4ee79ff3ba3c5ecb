// Mock data generator in Debian's Chromium against the real service: 250 invented rows go into a
// SQLite table (opened from the sidebar's table menu) and a MariaDB table (from the table data
// toolbar); the engines' own clients count them and read a value holding a quote back.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { expectNoAxeFindings } from './support/pages/axe';
import { mariadbClient as runMariadbClient, testMariaProfile } from './support/mariadb';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { havePostgres, pgProfile, psql } from './support/postgres';
import { openApp as openAppAt } from './support/pages/app';
import { MockData } from './support/pages/mock-data';
import { selectDatabase } from './support/pages/tree';
import { openTableData } from './support/pages/table-data';
import { toast } from './support/pages/toasts';

const site = siteForFlows({ service: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-mock-data-'));
const dbFile = path.join(work, 'people.db');

const maria = testMariaProfile('Maria mock');
const keysFile = path.join(work, 'keys.db');
const MARIA_DB = 'zorva_mock_data';

function sqlite(sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', dbFile, sql], { encoding: 'utf8' });
}

const mariadbClient = (sql: string) => runMariadbClient(maria!, sql);

beforeAll(async () => {
  sqlite(
    `CREATE TABLE people (id INTEGER PRIMARY KEY, full_name TEXT, email TEXT, "it's" TEXT, harga REAL, tgl_lahir DATE);`,
  );
  await callService(site.service, '/connections', {
    name: 'People',
    type: 'sqlite',
    filePath: dbFile,
    database: dbFile,
  });
});

afterAll(() => {
  fs.rmSync(work, { recursive: true, force: true });
});

const openApp = () => openAppAt(site.browser, site.url);

/** Picks 250 rows in the open generator, runs it and waits for the outcome toast. */
async function generate250(mock: MockData) {
  await mock.waitForText("Sample it's 3");
  await mock.pickCount(250);
  await mock.waitForText('Ready to insert 250 rows into people');
  await expectNoAxeFindings(mock.page, 'mock data');
  await mock.generate(250);
  await toast(mock.page, 'Successfully inserted 250 realistic mock rows into "people"!').waitFor({ timeout: 30_000 });
  await mock.dialog.waitFor({ state: 'detached' });
}

describe('mock data', () => {
  test('fills a SQLite table from the sidebar table menu', async () => {
    const { page, errors } = await openApp();
    const conn = await selectDatabase(page, 'People');
    await generate250(await MockData.fromTree(page, conn, 'people'));

    expect(sqlite('SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id) FROM people')).toBe('250|250|1|250\n');
    expect(sqlite(`SELECT "it's" FROM people WHERE id IN (1, 250) ORDER BY id`)).toBe(
      "Sample it's 1\nSample it's 250\n",
    );
    expect(
      sqlite(
        `SELECT COUNT(*) FROM people WHERE tgl_lahir NOT BETWEEN '1980-01-01' AND '2004-12-28' OR email NOT LIKE '%@%.example%'`,
      ),
    ).toBe('0\n');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test.skipIf(!maria)('fills a MariaDB table from the table data toolbar, enum and set columns included', async () => {
    const setup = await callService<{ success: boolean; error?: string }>(site.service, '/query', {
      connection: maria,
      sql:
        `DROP DATABASE IF EXISTS ${MARIA_DB}; CREATE DATABASE ${MARIA_DB} CHARACTER SET utf8mb4; ` +
        `CREATE TABLE ${MARIA_DB}.people (id INT AUTO_INCREMENT PRIMARY KEY, full_name VARCHAR(100), \`it's\` VARCHAR(60), ` +
        `status ENUM('Active','Banned') NOT NULL, kind SET('x','y') NOT NULL, harga DECIMAL(12,2), created_at DATETIME, uid CHAR(36));`,
    });
    expect(setup.success, setup.error).toBe(true);
    await callService(site.service, '/connections', maria);
    const { page, errors } = await openApp();
    await selectDatabase(page, maria!.name, MARIA_DB);
    const view = await openTableData(page, 'people');
    await generate250(await MockData.fromTableData(page, view));

    expect(mariadbClient(`SELECT COUNT(*), MIN(id), MAX(id) FROM ${MARIA_DB}.people`)).toBe('250\t1\t250\n');
    expect(mariadbClient(`SELECT \`it's\` FROM ${MARIA_DB}.people WHERE id = 201`)).toBe("Sample it's 201\n");
    expect(
      mariadbClient(
        `SELECT COUNT(*) FROM ${MARIA_DB}.people WHERE status IN ('Active','Banned') AND kind IN ('x','y') AND uid LIKE '________-____-4___-____-____________'`,
      ),
    ).toBe('250\n');
    expect(errors).toEqual([]);
    await page.context().close();
    mariadbClient(`DROP DATABASE ${MARIA_DB}`);
  });

  // A child table as people have them: a NOT NULL foreign key, a UNIQUE text column, an INT primary
  // key the server does not number, and one row already there. 250 rows cross the 200-row statement.
  const KEYS = 'zorva_mock_keys';
  type Engine = {
    label: string;
    skip: boolean;
    connName: string;
    database?: string;
    setup: () => Promise<void>;
    read: (sql: string) => string;
    cleanup: () => void;
  };
  const childTable = (intType: string, text: string, fk: string) =>
    `CREATE TABLE customers (id ${intType} PRIMARY KEY, name ${text}); ` +
    `INSERT INTO customers VALUES (10, 'a'), (11, 'b'), (12, 'c'), (13, 'd'), (14, 'e'); ` +
    `CREATE TABLE orders (id ${intType} PRIMARY KEY, customer_id ${intType} NOT NULL${fk}, ` +
    `username ${text} UNIQUE, note ${text}, code VARCHAR(12) UNIQUE); ` +
    `INSERT INTO orders VALUES (1, 12, 'Existing User', 'kept', 'K-1');`;
  const engines: Engine[] = [
    {
      label: 'SQLite',
      skip: false,
      connName: 'Keys',
      setup: async () => {
        execFileSync('sqlite3', [keysFile, childTable('INT', 'TEXT', ' REFERENCES customers')]);
        await callService(site.service, '/connections', {
          name: 'Keys',
          type: 'sqlite',
          filePath: keysFile,
          database: keysFile,
        });
      },
      read: (sql) =>
        execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', keysFile, sql], { encoding: 'utf8' }).trim(),
      cleanup: () => {},
    },
    {
      label: 'MariaDB',
      skip: !maria,
      connName: 'Maria keys',
      database: KEYS,
      setup: async () => {
        mariadbClient(
          `DROP DATABASE IF EXISTS ${KEYS}; CREATE DATABASE ${KEYS}; USE ${KEYS}; ` +
            childTable('INT', 'VARCHAR(80)', ', FOREIGN KEY (customer_id) REFERENCES customers (id)'),
        );
        await callService(site.service, '/connections', { ...maria, name: 'Maria keys' });
      },
      read: (sql) => mariadbClient(`USE ${KEYS}; ${sql}`).trim().replace(/\t/g, '|'),
      cleanup: () => mariadbClient(`DROP DATABASE ${KEYS}`),
    },
    {
      label: 'PostgreSQL',
      skip: !havePostgres,
      connName: 'Pg keys',
      database: KEYS,
      setup: async () => {
        psql(
          `DROP SCHEMA IF EXISTS ${KEYS} CASCADE; CREATE SCHEMA ${KEYS}; SET search_path = ${KEYS}; ` +
            childTable('INT', 'VARCHAR(80)', ' REFERENCES customers (id)'),
        );
        await callService(site.service, '/connections', pgProfile('Pg keys'));
      },
      read: (sql) =>
        psql(`SET search_path = ${KEYS}; ${sql}`)
          .map((r) => r.join('|'))
          .join('\n'),
      cleanup: () => void psql(`DROP SCHEMA ${KEYS} CASCADE`),
    },
  ];

  test.each(engines.map((e) => [e.label, e] as const))(
    '%s: a child table gets parent keys, distinct unique values and counted integer keys',
    async (_label, engine) => {
      if (engine.skip) return;
      await engine.setup();
      const { page, errors } = await openApp();
      try {
        const conn = await selectDatabase(page, engine.connName, engine.database);
        const mock = await MockData.fromTree(page, conn, 'orders');
        // The preview already counts on from the largest key.
        await mock.waitForText('Sample note 3');
        await mock.waitForPreviewCell('4');
        await mock.pickCount(250);
        await mock.generate(250);
        await toast(page, 'Successfully inserted 250 realistic mock rows into "orders"!').waitFor({ timeout: 30_000 });

        expect(engine.read('SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id) FROM orders')).toBe('251|251|1|251');
        expect(
          engine.read('SELECT COUNT(*) FROM orders o LEFT JOIN customers c ON c.id = o.customer_id WHERE c.id IS NULL'),
        ).toBe('0');
        expect(engine.read('SELECT COUNT(DISTINCT customer_id) FROM orders')).not.toBe('1');
        expect(engine.read('SELECT COUNT(DISTINCT LOWER(username)), COUNT(username) FROM orders')).toBe('251|251');
        expect(engine.read('SELECT note FROM orders WHERE id = 1')).toBe('kept');
        // Values fit the column's length (a server refuses longer ones; SQLite would keep them).
        expect(engine.read('SELECT MAX(LENGTH(code)), COUNT(DISTINCT code) FROM orders')).toBe('12|251');
        expect(errors).toEqual([]);
      } finally {
        await page.context().close();
        engine.cleanup();
      }
    },
  );
});
