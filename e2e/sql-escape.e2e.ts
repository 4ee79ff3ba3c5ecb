// Text values written with escapeSqlText read back byte for byte through the real service, on SQLite
// and on the MariaDB the test script starts: a quote or a backslash can never end a literal early.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, type RunningService } from './support/service';
import { escapeSqlText, quoteIdent } from '../frontend/core/sql/escape';
import type { ConnectionProfile } from '../frontend/core/types';

const AWKWARD = [
  "O'Brien",
  'C:\\dir\\',
  'ends with a backslash \\',
  "'); DROP TABLE t; --",
  "\\'; DROP TABLE t; --",
  'emoji 🐬 and ü',
  "two '' quotes and \\\\ two backslashes",
  'line\nbreak\ttab',
  '%_ like wildcards \\%',
];

let service: RunningService;
let tmp: string;

beforeAll(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-escape-'));
  service = await startService();
});
afterAll(async () => {
  await service?.stop();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function run(connection: ConnectionProfile, database: string, sql: string) {
  const res = await service.fetch(`/query`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ connection, database, sql }),
  });
  const reply = (await res.json()) as { success?: boolean; error?: string; rows?: Record<string, unknown>[] };
  if (!reply.success) throw new Error(`${sql}\n→ ${reply.error}`);
  return reply;
}

async function roundTrip(connection: ConnectionProfile, database: string, engine: string, table: string) {
  await run(connection, database, `DROP TABLE IF EXISTS ${quoteIdent(table)}`);
  await run(connection, database, `CREATE TABLE ${quoteIdent(table)} (id INT PRIMARY KEY, v TEXT)`);
  for (const [i, value] of AWKWARD.entries()) {
    await run(
      connection,
      database,
      `INSERT INTO ${quoteIdent(table)} (id, v) VALUES (${i}, ${escapeSqlText(value, engine)})`,
    );
  }
  const reply = await run(connection, database, `SELECT id, v FROM ${quoteIdent(table)} ORDER BY id`);
  expect((reply.rows ?? []).map((r) => r.v)).toEqual(AWKWARD);
  // The same literals also find their rows again in a WHERE clause.
  for (const value of AWKWARD) {
    const hit = await run(
      connection,
      database,
      `SELECT COUNT(*) AS n FROM ${quoteIdent(table)} WHERE v = ${escapeSqlText(value, engine)}`,
    );
    expect(Number(hit.rows?.[0]?.n)).toBe(1);
  }
}

describe('escapeSqlText through the real service', () => {
  test('SQLite', async () => {
    const file = path.join(tmp, 'escape.sqlite');
    fs.writeFileSync(file, ''); // an empty file is an empty SQLite database
    await roundTrip({ type: 'sqlite', name: 'escape', filePath: file, database: 'main' }, 'main', 'sqlite', 'esc`aped');
  });

  test.skipIf(!process.env.ZORVA_TEST_MYSQL_PORT)('MariaDB', async () => {
    const conn: ConnectionProfile = {
      type: 'mysql',
      name: 'escape',
      host: process.env.ZORVA_TEST_MYSQL_HOST,
      port: Number(process.env.ZORVA_TEST_MYSQL_PORT),
      user: process.env.ZORVA_TEST_MYSQL_USER,
      password: process.env.ZORVA_TEST_MYSQL_PASSWORD,
    };
    await run(conn, '', 'CREATE DATABASE IF NOT EXISTS `zorva_escape` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin');
    await roundTrip(conn, 'zorva_escape', 'mysql', 'esc`aped');
  });
});
