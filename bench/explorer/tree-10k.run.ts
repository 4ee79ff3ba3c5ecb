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
import type { Browser, Page } from 'playwright-core';
import http from 'node:http';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { connectionNode, dbNode, expandConnection } from '../../e2e/support/pages/tree';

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

/** Marks the onboarding as seen and records long tasks from the start. */
async function watchPage(page: Page) {
  await page.addInitScript(() => {
    localStorage.setItem('zorva_onboarding_seen', '1');
    const w = window as unknown as { __long: { start: number; duration: number }[] };
    w.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__long.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
}

interface Expand {
  /** First press of the double click → first frame with the database's first table row drawn. */
  firstRowMs: number;
  longest: number;
  longCount: number;
  drawn: number;
}

/**
 * Expands one database with a real double click and times, inside the page, the first frame
 * in which its first table's row is drawn. Checks the first rows are the first tables in order.
 */
async function expandAndTime(page: Page, db: string, count: number): Promise<Expand> {
  const node = dbNode(page, 'Bench', db);
  await node.waitFor();
  await page.evaluate(
    ([dbName, firstTable]) => {
      const w = window as unknown as { __expand: Promise<{ clicked: number; drawn: number }> };
      w.__expand = new Promise((resolve) => {
        // The double click's first press: it already makes the database active in the workspace.
        const onPress = (e: Event) => {
          document.removeEventListener('pointerdown', onPress, true);
          const clicked = e.timeStamp;
          const scope = () => document.querySelector(`[data-testid="tree-database"][data-db="${dbName}"]`);
          const look = () => {
            if (scope()?.querySelector(`[data-testid="tree-table"][data-table-name="${firstTable}"]`)) {
              // The row is in the page at this frame's start; the frame that draws it ends after this callback.
              setTimeout(() => resolve({ clicked, drawn: performance.now() }), 0);
            } else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        };
        document.addEventListener('pointerdown', onPress, true);
      });
    },
    [db, tableName(db, 0)],
  );
  await node.getByTestId('tree-database-name').dblclick();
  const t = await page.evaluate(async (dbName) => {
    const w = window as unknown as {
      __expand: Promise<{ clicked: number; drawn: number }>;
      __long: { start: number; duration: number }[];
    };
    const r = await w.__expand;
    const long = w.__long.filter((l) => l.start + l.duration >= r.clicked && l.start <= r.drawn);
    const names = [
      ...document.querySelectorAll(`[data-testid="tree-database"][data-db="${dbName}"] [data-testid="tree-table"]`),
    ]
      .slice(0, 5)
      .map((e) => e.getAttribute('data-table-name'));
    return { ...r, long: long.map((l) => l.duration), names };
  }, db);
  expect(t.names, `first rows drawn of ${db}`).toEqual([0, 1, 2, 3, 4].map((i) => tableName(db, i)));
  const scope = dbNode(page, 'Bench', db);
  await scope.locator('[data-testid="folder-tables-count"]', { hasText: String(count) }).waitFor();
  return {
    firstRowMs: t.drawn - t.clicked,
    longest: t.long.length ? Math.max(...t.long) : 0,
    longCount: t.long.length,
    drawn: await scope.locator('[data-testid="tree-table"]').count(),
  };
}

/** Scrolls the database's table list to its end and checks the last table's row is drawn and visible. */
async function scrollToLast(page: Page, db: string, count: number) {
  const scope = dbNode(page, 'Bench', db);
  const last = tableName(db, count - 1);
  await page.evaluate((dbName) => {
    const node = document.querySelector(`[data-testid="tree-database"][data-db="${dbName}"]`);
    const win = node?.querySelector<HTMLElement>('[data-testid="tables-window"]');
    // The list scrolls in its own box when it has one, else the sidebar does.
    const box = win ?? document.querySelector<HTMLElement>('[data-testid="sidebar-list"]');
    if (box) box.scrollTop = box.scrollHeight;
  }, db);
  const row = scope.locator(`[data-testid="tree-table"][data-table-name="${last}"]`);
  await row.waitFor({ state: 'visible' });
  expect(await row.innerText()).toBe(last);
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

interface Round {
  ref: Expand;
  big: Expand;
  /** Collapsed and expanded again: the objects are cached and the database already active. */
  refAgain: Expand;
  bigAgain: Expand;
}

/** Collapses an expanded database (a double click on its name) and waits for its table rows to go. */
async function collapse(page: Page, db: string) {
  const node = dbNode(page, 'Bench', db);
  await node.getByTestId('tree-database-name').dblclick();
  await node.getByTestId('folder-tables').waitFor({ state: 'detached' });
  await page.waitForTimeout(300);
}

async function oneRound(url: string): Promise<Round> {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  try {
    await watchPage(page);
    await page.goto(url);
    await connectionNode(page, 'Bench').waitFor({ timeout: 30_000 });
    await expandConnection(page, 'Bench');
    // The first database opened loads the workspace's code for a database; a small one pays for that.
    await expandAndTime(page, 'warm', 10);
    await page.waitForTimeout(300);
    const ref = await expandAndTime(page, 'ref', REF);
    await scrollToLast(page, 'ref', REF);
    // Let the page settle so the reference's tail does not count against the big expand.
    await page.waitForTimeout(300);
    const big = await expandAndTime(page, 'big', BIG);
    await scrollToLast(page, 'big', BIG);
    await collapse(page, 'ref');
    const refAgain = await expandAndTime(page, 'ref', REF);
    await collapse(page, 'big');
    const bigAgain = await expandAndTime(page, 'big', BIG);
    await scrollToLast(page, 'big', BIG);
    return { ref, big, refAgain, bigAgain };
  } finally {
    await page.close();
  }
}

const ms = (x: number) => `${x.toFixed(1)} ms`;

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
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await watchPage(page);
  await page.goto(sites[0].site.url);
  await connectionNode(page, 'Bench').waitFor({ timeout: 30_000 });
  await expandConnection(page, 'Bench');
  await expandAndTime(page, 'big', BIG);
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
  await page.close();
});
