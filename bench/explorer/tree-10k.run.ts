// Expanding a database of 10,000 tables in the sidebar and typing in its search box, in
// Debian's Chromium against the built front end. The service is stood in for by a small HTTP
// server on the service's port that answers at once with prepared replies, so only the front end
// is measured, and the page's calls take the road they take in use (request interception would
// add its own cost to every call). It takes the browser flows' lock for that port.
//
// Each round loads the page afresh and expands, in this order, a database of 10 tables (it
// pays for the code a first database loads), one of 100 tables (the reference of the same
// run) and one of 10,000. For each it reports the time from the double click's first press
// (which already makes the database the workspace's active one, so the workspace's own work
// for it counts too) to the first frame that draws its first table's row, and the long tasks
// (> 50 ms) in between. It checks the work was done: the first rows shown are the first
// tables in order, and after scrolling the list to its end the last table's name is drawn
// there. Both are then collapsed and expanded again: that expand finds the objects cached and
// the database already active, so it times the tree's own work.
// ZORVA_BENCH_BASELINE_DIST=path/to/dist measures an earlier build in the same run (its
// rounds alternate with this build's); ZORVA_BENCH_ROUNDS sets the rounds (3).

import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import http from 'node:http';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import {
  collapse,
  expandAndTime,
  expandInTurn,
  median,
  ms,
  scrollToLast,
  withTreePage,
  type Expand,
  type TreeDb,
} from './treeTiming';

const BIG = 10_000;
const REF = 100;
const ROUNDS = Number(process.env.ZORVA_BENCH_ROUNDS ?? 3);
const baselineDir = process.env.ZORVA_BENCH_BASELINE_DIST;
const profile = { id: 'bench', name: 'Bench', type: 'mysql', host: '127.0.0.1', port: 3306, user: 'u' };
// Each database's tables have names of their own, so a row of another database's list drawn under
// this one is never taken for this one's.
const PREFIX: Record<string, string> = { big: 'tbl', ref: 'ref', warm: 'wrm' };
const tableName = (db: string, i: number) => `${PREFIX[db]}_${String(i).padStart(5, '0')}`;
const tablesOf = (db: string, n: number) =>
  Array.from({ length: n }, (_, i) => ({ name: tableName(db, i), rows: i, dataLength: i * 16384, engine: 'InnoDB' }));
const reply = (db: string, n: number) =>
  JSON.stringify({ success: true, tables: tablesOf(db, n), views: [], functions: [], procedures: [] });
const benchDb = (db: string, count: number): TreeDb => ({
  conn: 'Bench',
  db,
  count,
  tableName: (i) => tableName(db, i),
});
const WARM = benchDb('warm', 10);
const REF_DB = benchDb('ref', REF);
const BIG_DB = benchDb('big', BIG);
const replies: Record<string, string> = { big: reply('big', BIG), ref: reply('ref', REF), warm: reply('warm', 10) };
// The tree asks for names only, as the service answers them: each entry its name alone.
const nameReply = (db: string, n: number) =>
  JSON.stringify({
    success: true,
    tables: Array.from({ length: n }, (_, i) => ({ name: tableName(db, i) })),
    views: [],
    functions: [],
    procedures: [],
  });
const nameReplies: Record<string, string> = {
  big: nameReply('big', BIG),
  ref: nameReply('ref', REF),
  warm: nameReply('warm', 10),
};

let browser: Browser;
let service: http.Server;
const sites: { label: string; site: StaticServer }[] = [];

/** The prepared reply to one call of the page. */
function replyTo(method: string, path: string, body: string): string {
  if (path === '/connections' && method === 'GET') return JSON.stringify([profile]);
  if (path === '/databases') return JSON.stringify({ success: true, databases: ['big', 'ref', 'warm'] });
  if (path === '/schema/objects') {
    const { database: db = '', namesOnly } = JSON.parse(body || '{}') as { database?: string; namesOnly?: boolean };
    return (
      (namesOnly ? nameReplies : replies)[db] ??
      JSON.stringify({ success: true, tables: [], views: [], functions: [], procedures: [] })
    );
  }
  if (path.startsWith('/saved-queries')) return JSON.stringify({ success: true, queries: [] });
  return JSON.stringify({ success: false, error: 'not in this benchmark' });
}

beforeAll(async () => {
  service = http.createServer((req, res) => {
    const headers = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': '*',
      'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
      'Access-Control-Max-Age': '600',
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, headers).end();
      return;
    }
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname.replace(/^\/api/, '');
      res
        .writeHead(200, { ...headers, 'Content-Type': 'application/json' })
        .end(replyTo(req.method ?? 'GET', path, Buffer.concat(chunks).toString()));
    });
  });
  await new Promise<void>((resolve, reject) => {
    service.once('error', reject);
    service.listen(39808, '127.0.0.1', resolve);
  });
  sites.push({ label: 'this build', site: await serveDist() });
  if (baselineDir) sites.push({ label: 'baseline', site: await serveDist(baselineDir) });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => service?.close(resolve));
  for (const s of sites) await s.site.close();
});

interface Round {
  ref: Expand;
  big: Expand;
  /** Collapsed and expanded again: the objects are cached and the database already active. */
  refAgain: Expand;
  bigAgain: Expand;
}

async function oneRound(url: string): Promise<Round> {
  return withTreePage(browser, url, ['Bench'], async (page) => {
    const { ref, big } = await expandInTurn(page, WARM, REF_DB, BIG_DB);
    await collapse(page, REF_DB);
    const refAgain = await expandAndTime(page, REF_DB);
    await collapse(page, BIG_DB);
    const bigAgain = await expandAndTime(page, BIG_DB);
    await scrollToLast(page, BIG_DB);
    return { ref, big, refAgain, bigAgain };
  });
}

test('expand a database of 10,000 tables against one of 100', async () => {
  const byBuild = new Map<string, Round[]>(sites.map((s) => [s.label, []]));
  // One warm-up load per build (code cache, fonts), then alternating rounds.
  for (const s of sites) await oneRound(s.site.url);
  for (let r = 0; r < ROUNDS; r++) for (const s of sites) byBuild.get(s.label)!.push(await oneRound(s.site.url));

  const summary: Record<string, { big: number; ref: number; longest: number; again: number; againRef: number }> = {};
  for (const [label, rounds] of byBuild) {
    const big = median(rounds.map((r) => r.big.firstRowMs));
    const ref = median(rounds.map((r) => r.ref.firstRowMs));
    const longest = Math.max(...rounds.map((r) => r.big.longest));
    const again = median(rounds.map((r) => r.bigAgain.firstRowMs));
    const againRef = median(rounds.map((r) => r.refAgain.firstRowMs));
    summary[label] = { big, ref, longest, again, againRef };
    for (const [i, r] of rounds.entries())
      console.log(
        `[bench] ${label} round ${i + 1}: ${REF} tables ${ms(r.ref.firstRowMs)} (longest task ${ms(r.ref.longest)}), ` +
          `${BIG} tables ${ms(r.big.firstRowMs)} (${r.big.drawn} rows drawn, ${r.big.longCount} long task(s), ` +
          `longest ${ms(r.big.longest)}); expanded again ${REF} tables ${ms(r.refAgain.firstRowMs)}, ${BIG} tables ` +
          `${ms(r.bigAgain.firstRowMs)} (longest task ${ms(r.bigAgain.longest)})`,
      );
    console.log(
      `[bench] ${label}: median first drawn row ${BIG} tables ${ms(big)}, ${REF} tables ${ms(ref)}, ` +
        `ratio ${(big / ref).toFixed(2)}; longest task while expanding ${BIG} tables ${ms(longest)}; ` +
        `expanded again ${ms(again)} vs ${ms(againRef)}, ratio ${(again / againRef).toFixed(2)}`,
    );
  }
  if (baselineDir) {
    const a = summary['this build'];
    const b = summary['baseline'];
    console.log(
      `[bench] this build / baseline: first drawn row of ${BIG} tables ${(a.big / b.big).toFixed(2)}, of ${REF} ` +
        `tables ${(a.ref / b.ref).toFixed(2)}, expanded again ${(a.again / b.again).toFixed(2)}; longest task ` +
        `${ms(a.longest)} vs ${ms(b.longest)}`,
    );
  }
});

test('type in the sidebar search over 10,000 loaded tables', async () => {
  await withTreePage(browser, sites[0].site.url, ['Bench'], async (page) => {
    await expandAndTime(page, BIG_DB);
    await page.evaluate(() => ((window as unknown as { __long: unknown[] }).__long = []));

    const search = page.getByTestId('sidebar-search');
    await search.click();
    const perKey: number[] = [];
    for (const ch of 'tbl_0999') {
      const k0 = Date.now();
      await search.press(ch === '_' ? 'Shift+Minus' : ch);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      perKey.push(Date.now() - k0);
    }
    await page
      .locator('[data-testid="folder-tables-count"]', { hasText: `10/${BIG}` })
      .first()
      .waitFor();
    const rows = page.locator('[data-testid="tree-database"][data-db="big"] [data-testid="tree-table"]');
    expect(await rows.first().getAttribute('data-table-name')).toBe('tbl_09990');
    const long = await page.evaluate(() => (window as unknown as { __long: { duration: number }[] }).__long);
    const longest = long.length ? Math.max(...long.map((l) => l.duration)) : 0;
    console.log(
      `[bench] search keystrokes (ms, key to second frame): ${perKey.join(', ')}; ${long.length} long task(s), longest ${ms(longest)}`,
    );
  });
});
