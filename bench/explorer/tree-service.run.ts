// Expanding a SQLite database of 10,000 tables in the sidebar with the real service answering, in
// Debian's Chromium against the built front end: what a user sees, the service's reading of the
// schema included (tree-10k.run.ts measures the front end alone, against a stand-in that answers at
// once). One of the 10,000 tables holds 200,000 rows, so a reply that counts every table's rows pays
// for them as it would on a real file. The reference of the same run is a file of 100 empty tables.
//
// Each round loads the page afresh and expands a file of 10 tables (it pays for the code a first
// database loads), then the reference, then the big file, and times each from the double click's
// first press to the first frame that draws its first table's row. It checks the first rows are
// the first tables in order and, after scrolling, that the last table's name is drawn.
// ZORVA_BENCH_BASELINE_DIST=path/to/dist measures an earlier build against the same service in the
// same run (its rounds alternate with this build's); ZORVA_BENCH_ROUNDS sets the rounds (3). The
// service is the built one (build/bin); it listens on the service's fixed port, so this takes the
// browser flows' lock.

import { afterAll, beforeAll, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../e2e/support/browser';
import { callService, startService, type RunningService } from '../../e2e/support/service';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { expandInTurn, median, ms, withTreePage, type Expand, type TreeDb } from './treeTiming';

const ROUNDS = Number(process.env.ZORVA_BENCH_ROUNDS ?? 3);
const baselineDir = process.env.ZORVA_BENCH_BASELINE_DIST;
const BIG_ROWS = 200_000;

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-tree-bench-'));
/** A file of `count` tables named `{prefix}_00000` on; returns the database as the tree shows it. */
function sqliteFile(conn: string, prefix: string, count: number, extra = ''): TreeDb & { file: string } {
  const file = path.join(tmp, `${prefix}.db`);
  const name = (i: number) => `${prefix}_${String(i).padStart(5, '0')}`;
  const sql = ['BEGIN;'];
  for (let i = 0; i < count; i++) sql.push(`CREATE TABLE ${name(i)} (id INTEGER PRIMARY KEY, note TEXT);`);
  sql.push(extra, 'COMMIT;');
  execFileSync('sqlite3', ['-batch', file], { input: sql.join('\n') });
  return { conn, db: 'main', count, tableName: name, file };
}

let browser: Browser;
let service: RunningService;
const sites: { label: string; site: StaticServer }[] = [];
let warm: TreeDb, ref: TreeDb, big: TreeDb;

beforeAll(async () => {
  warm = sqliteFile('Warm', 'wrm', 10);
  ref = sqliteFile('Reference', 'ref', 100);
  big = sqliteFile(
    'Big',
    'tbl',
    10_000,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${BIG_ROWS}) ` +
      `INSERT INTO tbl_05000 (note) SELECT printf('row %d of the one table that holds data', i) FROM n;`,
  );
  sites.push({ label: 'this build', site: await serveDist() });
  if (baselineDir) sites.push({ label: 'baseline', site: await serveDist(baselineDir) });
  service = await startService({ allowedOrigins: sites.map((s) => s.site.url.replace(/\/$/, '')) });
  for (const d of [warm, ref, big] as (TreeDb & { file: string })[])
    await callService(service, '/connections', { name: d.conn, type: 'sqlite', filePath: d.file, database: d.file });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  for (const s of sites) await s.site.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function oneRound(url: string): Promise<{ ref: Expand; big: Expand }> {
  return withTreePage(browser, url, [warm.conn, ref.conn, big.conn], (page) => expandInTurn(page, warm, ref, big));
}

test('expand a SQLite file of 10,000 tables with the real service, against one of 100', async () => {
  const byBuild = new Map<string, { ref: Expand; big: Expand }[]>(sites.map((s) => [s.label, []]));
  for (const s of sites) await oneRound(s.site.url);
  for (let r = 0; r < ROUNDS; r++) for (const s of sites) byBuild.get(s.label)!.push(await oneRound(s.site.url));

  const summary: Record<string, { big: number; ref: number }> = {};
  for (const [label, rounds] of byBuild) {
    const b = median(rounds.map((r) => r.big.firstRowMs));
    const rf = median(rounds.map((r) => r.ref.firstRowMs));
    summary[label] = { big: b, ref: rf };
    for (const [i, r] of rounds.entries())
      console.log(
        `[bench] ${label} round ${i + 1}: 100 tables ${ms(r.ref.firstRowMs)}, 10000 tables ${ms(r.big.firstRowMs)} ` +
          `(${r.big.drawn} rows drawn, ${r.big.longCount} long task(s), longest ${ms(r.big.longest)})`,
      );
    console.log(
      `[bench] ${label}: median first drawn row 10000 tables ${ms(b)}, 100 tables ${ms(rf)}, ratio ${(b / rf).toFixed(2)}`,
    );
  }
  if (baselineDir) {
    const a = summary['this build'];
    const b = summary['baseline'];
    console.log(
      `[bench] this build / baseline: first drawn row of 10000 tables ${(a.big / b.big).toFixed(2)}, ` +
        `of 100 tables ${(a.ref / b.ref).toFixed(2)}`,
    );
  }
});
