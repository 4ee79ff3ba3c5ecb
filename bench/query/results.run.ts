// The query tab with large results, in Debian's Chromium against the built front end and the real
// service on a SQLite file. For SELECT * of 1,000 and 100,000 rows (10 columns) it times Run → first grid
// row, in a new tab and again in the same tab, against a reference measured in the same page and run: the
// page itself fetching the same request and JSON.parse-ing the reply; the first row's values are read in
// the frame that draws it. On the 100,000 rows it times a search (after its debounce), sorts on a
// text column with few values, a unique text column and a number column, and Next Page. Every step checks
// the work was done (row counts, first and last row, sorted order, hit counts); long tasks (> 50 ms) are
// counted and the longest reported. The three sorts are timed twice: some seconds after the result
// landed, and clicked in the very frame that draws the whole result of a new run of the query. Prints the figures, their
// ratios and the load average.
// ZORVA_DIST_DIR measures another build of the front end (an earlier one, for before/after figures);
// BENCH_ROUNDS sets the rounds per size (median reported).
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { startService, type RunningService } from '../../e2e/support/service';

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 3;
const BIG = 100_000;

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let tmp: string;

beforeAll(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-query-bench-'));
  const db = path.join(tmp, 'bench.db');
  const fill = (table: string, n: number) =>
    `CREATE TABLE ${table} (id INTEGER PRIMARY KEY, name TEXT, email TEXT, city TEXT, score REAL, created_at TEXT, note TEXT, flag INTEGER, code TEXT, qty INTEGER);` +
    `WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ${n}) ` +
    `INSERT INTO ${table} SELECT i, 'name' || i, 'user' || i || '@example.test', 'city' || (i % 97), (i * 7919) % 1000 / 10.0, ` +
    `'2024-01-' || printf('%02d', i % 28 + 1) || ' 10:00:00', CASE WHEN i % 5 = 0 THEN NULL ELSE 'note ' || (i % 1234) END, i % 2, hex(i), i % 50 FROM s;`;
  execFileSync('sqlite3', [db, fill('small', 1_000) + fill('big', BIG)]);
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  await service.fetch(`/connections`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Bench', type: 'sqlite', filePath: db, database: db }),
  });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function heapMb(cdp: CDPSession): Promise<number> {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const used = metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0;
  return Math.round((used / 1024 / 1024) * 10) / 10;
}

async function openTab(page: Page, sql: string) {
  await page.goto(`${site.url}?sql=${encodeURIComponent(encodeURIComponent(sql))}&db=main`);
  const editor = page.getByTestId('query-editor').last();
  await editor.waitFor();
  await editor.getByLabel('Connection').selectOption({ label: 'Bench' });
  await editor.getByLabel('Database').locator('option', { hasText: 'main' }).first().waitFor({ state: 'attached' });
  await editor.getByLabel('Database').selectOption('main');
}

/** A timed step: its ms, and the long tasks seen from its start until it was done. */
interface Timed {
  ms: number;
  longTasks: number;
  /** The longest long task, ms (0 when none). */
  longest: number;
}

/**
 * Runs `act` in the page and resolves with the ms until `done` holds, checked every frame. With `start`,
 * its `setup` runs first and `act` runs (and the clock starts) in the first frame where `ready` holds.
 */
async function timeInPage(
  page: Page,
  act: string,
  done: string,
  start?: { setup: string; ready: string },
): Promise<Timed> {
  return page.evaluate(
    ({ act, done, start }) =>
      new Promise<Timed>((resolve) => {
        let longTasks = 0;
        let longest = 0;
        const observer = new PerformanceObserver((list) => {
          for (const e of list.getEntries()) {
            longTasks++;
            longest = Math.max(longest, Math.round(e.duration));
          }
        });
        const started = performance.now();
        let t0 = 0;
        const begin = () => {
          observer.observe({ type: 'longtask' });
          t0 = performance.now();
          new Function(act)();
        };
        const check = () => {
          if (performance.now() - started > 120_000) {
            observer.disconnect();
            resolve({ ms: -1, longTasks, longest });
            return;
          }
          if (!t0) {
            if (new Function(`return (${start!.ready})`)()) begin();
          } else if (new Function(`return (${done})`)()) {
            const ms = performance.now() - t0;
            setTimeout(() => {
              observer.disconnect();
              resolve({ ms: Math.round(ms), longTasks, longest });
            }, 100);
            return;
          }
          requestAnimationFrame(check);
        };
        if (start) new Function(start.setup)();
        else begin();
        requestAnimationFrame(check);
      }),
    { act, done, start },
  );
}

const grid = `document.querySelector('[data-testid=query-editor] [data-testid=results-grid]')`;
const firstRow = `${grid}?.querySelector('tbody tr[data-row-position]')`;
/**
 * Holds once a first row other than `window.__oldRow` is drawn, keeping its cells' texts in
 * `window.__firstCells`.
 */
const newFirstRow = `((r) => !!r && r !== window.__oldRow && !!(window.__firstCells = [...r.children].map((c) => c.textContent)))(${firstRow})`;
const showing = `document.querySelector('[data-testid=grid-showing]')?.textContent ?? ''`;
/** The text of column `col` (1 = id; the row-number column comes first) of every drawn row. */
const drawnColumn = (col: number) =>
  `[...document.querySelectorAll('[data-testid=results-grid] tbody tr[data-row-position]')].map((tr) => tr.children[${col}].textContent)`;
const COL = { id: 1, name: 2, email: 3, city: 4, score: 5 };

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () =>
  os
    .loadavg()
    .map((x) => x.toFixed(1))
    .join(' / ');

/** The bench table's rows as the service holds them, to work out what each step must show. */
function expectedRows(n: number) {
  return Array.from({ length: n }, (_, k) => {
    const i = k + 1;
    return {
      id: i,
      name: `name${i}`,
      email: `user${i}@example.test`,
      city: `city${i % 97}`,
      score: ((i * 7919) % 1000) / 10,
    };
  });
}
/** Ids in the grid's order for a sort on `key` (ascending, ties by position; text in code-unit order). */
function sortedIds(rows: ReturnType<typeof expectedRows>, key: 'city' | 'email' | 'score'): number[] {
  return [...rows]
    .sort((a, b) => {
      const x = a[key];
      const y = b[key];
      return x < y ? -1 : x > y ? 1 : a.id - b.id;
    })
    .map((r) => r.id);
}

/** A fresh context and page (no restored tab), the tab opened on `sql`, heap metrics on. */
async function freshTab(sql: string): Promise<{ page: Page; cdp: CDPSession }> {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', '1'));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await openTab(page, sql);
  return { page, cdp };
}

/** The reference: the page fetches the same request and JSON.parse-s the reply; checks the row count. */
async function fetchAndParse(page: Page, body: string, rows: number): Promise<Timed> {
  await page.evaluate(() => {
    const w = window as unknown as { __refRows?: number | null };
    w.__refRows = null;
  });
  const t = await timeInPage(
    page,
    `const token = window.__ZORVA_SERVICE__?.token;
     fetch('http://127.0.0.1:${service.port}/api/query', {
       method: 'POST',
       body: ${JSON.stringify(body)},
       headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
     })
       .then((r) => r.text())
       .then((text) => { window.__refRows = JSON.parse(text).rows?.length ?? -1; });`,
    `window.__refRows !== null`,
  );
  expect(await page.evaluate(() => (window as unknown as { __refRows?: number }).__refRows)).toBe(rows);
  return t;
}

const fmt = (t: Timed) => `${t.ms} ms (long tasks ${t.longTasks}, longest ${t.longest} ms)`;

/**
 * Runs the tab's query again and clicks "Sort by `column`" in the first frame that draws the whole new
 * result of `rows` rows (before idle time has built anything for it); times that click until the first
 * drawn row's id is `firstId`.
 */
function sortRightAfterRun(page: Page, column: string, firstId: number, rows: number): Promise<Timed> {
  return timeInPage(
    page,
    `document.querySelector('[title="Sort by ${column}"]').click()`,
    `${drawnColumn(COL.id)}[0] === '${firstId}'`,
    {
      setup: `window.__gridGone = false; document.querySelector('[data-testid=run-button]').click();`,
      ready: `(window.__gridGone = window.__gridGone || !${grid}) && !!${firstRow} && (${showing}).includes('of ${rows} rows')`,
    },
  );
}

/** Clicks Run and times it until a new first row is drawn; checks that row's values are the table's first. */
async function runToFirstRow(page: Page): Promise<Timed> {
  await page.evaluate(`window.__oldRow = ${firstRow}; window.__firstCells = null;`);
  const run = await timeInPage(page, `document.querySelector('[data-testid=run-button]').click()`, newFirstRow);
  expect(run.ms).toBeGreaterThan(0);
  const cells = (await page.evaluate(`window.__firstCells`)) as string[];
  expect(cells.slice(COL.id, COL.email + 1)).toEqual(['1', 'name1', 'user1@example.test']);
  return run;
}

test('query results benchmark', async () => {
  const lines: string[] = [];
  const say = (k: string, v: string) => lines.push(`  ${k.padEnd(62)} ${v}`);
  const loadBefore = load();
  const listed = (await (await service.fetch('/connections')).json()) as { name: string }[];
  const profile = listed.find((c) => c.name === 'Bench');
  expect(profile).toBeTruthy();

  let page!: Page;
  let cdp!: CDPSession;
  for (const [label, table, n] of [
    ['1,000 rows', 'small', 1_000],
    ['100,000 rows', 'big', BIG],
  ] as const) {
    const sql = `SELECT * FROM ${table}`;
    const body = JSON.stringify({ connection: profile, database: 'main', sql });
    const refs: number[] = [];
    const runs: number[] = [];
    const ratios: number[] = [];
    const again: number[] = [];
    const againRatios: number[] = [];
    let worstLongest = 0;
    let worstCount = 0;
    // One unmeasured round warms the service, the file cache and the browser's code cache.
    for (let round = 0; round <= ROUNDS; round++) {
      if (page) await page.context().close();
      ({ page, cdp } = await freshTab(sql));
      const baseline = round === ROUNDS ? await heapMb(cdp) : 0;
      const ref = await fetchAndParse(page, body, n);
      const run = await runToFirstRow(page);
      await page.waitForFunction(`(${showing}).includes('of ${n} rows')`);
      expect(await page.evaluate(drawnColumn(COL.id))).toContain('1');
      // The same tab runs it again, a result already on screen.
      const ref2 = await fetchAndParse(page, body, n);
      const run2 = await runToFirstRow(page);
      await page.waitForFunction(`(${showing}).includes('of ${n} rows')`);
      if (round === 0) continue;
      refs.push(ref.ms);
      runs.push(run.ms);
      ratios.push(run.ms / ref.ms);
      again.push(run2.ms);
      againRatios.push(run2.ms / ref2.ms);
      worstLongest = Math.max(worstLongest, run.longest, run2.longest);
      worstCount = Math.max(worstCount, run.longTasks, run2.longTasks);
      say(`round ${round}, ${label}: fetch + JSON.parse / Run → first row`, `${fmt(ref)} / ${fmt(run)}`);
      say(`round ${round}, ${label}, same tab again: reference / Run`, `${fmt(ref2)} / ${fmt(run2)}`);
      if (round === ROUNDS) say(`heap before / after the result, ${label}`, `${baseline} MB / ${await heapMb(cdp)} MB`);
    }
    // The first rows are drawn before the whole reply has come: at 100,000 rows, half the reference.
    const goal = n === BIG ? 0.5 : 2;
    say(
      `Run → first row, ${label}: median`,
      `${median(runs)} ms vs reference ${median(refs)} ms: ratio ${median(ratios).toFixed(2)} (goal ≤ ${goal}); ` +
        `same tab ${median(again)} ms, ratio ${median(againRatios).toFixed(2)}; ` +
        `longest long task ${worstLongest} ms (goal ≤ 200), up to ${worstCount} long tasks`,
    );
  }

  // The 100,000-row result: its first and last rows are the table's.
  const rows = expectedRows(BIG);
  expect(((await page.evaluate(drawnColumn(COL.name))) as string[])[0]).toBe('name1');
  await page.getByTitle('Last Page').click();
  await page.waitForFunction(`document.querySelector('[data-testid=grid-page]').textContent.startsWith('2000 /')`);
  await page.evaluate(`${grid}.querySelector('.overflow-auto').scrollTop = 1e9`);
  await page.waitForFunction(`${drawnColumn(COL.name)}.includes('name${BIG}')`);
  await page.getByTitle('First Page').click();

  const searchTimes: number[] = [];
  const searchInput = `const i = document.querySelector('[data-testid=results-grid] input'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;`;
  let before = await page.evaluate(`(${showing})`);
  for (const [needle, hits] of [
    ['name9', 11_111],
    ['name99', 1_111],
  ] as const) {
    const t = await timeInPage(
      page,
      `${searchInput} set.call(i, '${needle}'); i.dispatchEvent(new Event('input', { bubbles: true }));`,
      `(${showing}) !== ${JSON.stringify(before)}`,
    );
    before = await page.evaluate(`(${showing})`);
    expect(before).toContain(`of ${hits} rows`);
    searchTimes.push(t.ms - 150);
    say(`search "${needle}" → ${hits} rows filtered, after the 150 ms debounce`, `${t.ms - 150} ms (${fmt(t)} in all)`);
  }
  await page.getByTestId('results-grid').getByPlaceholder('Search in results...').fill('');
  await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`);

  const echo = await timeInPage(
    page,
    `${searchInput} set.call(i, 'x'); i.dispatchEvent(new Event('input', { bubbles: true })); window.__echoed = false; requestAnimationFrame(() => { window.__echoed = true; });`,
    `window.__echoed`,
  );
  say('search keystroke → next frame', `${echo.ms} ms`);
  await page.getByTestId('results-grid').getByPlaceholder('Search in results...').fill('');
  await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`);

  const sortColumns = [
    ['city', 'text, 97 values'],
    ['email', 'text, every value distinct'],
    ['score', 'numbers, 1,000 values'],
  ] as const;
  const sortTimes: number[] = [];
  for (const [column, kind] of sortColumns) {
    const want = sortedIds(rows, column);
    const t = await timeInPage(
      page,
      `document.querySelector('[title="Sort by ${column}"]').click()`,
      `${drawnColumn(COL.id)}[0] === '${want[0]}'`,
    );
    const ids = (await page.evaluate(drawnColumn(COL.id))) as string[];
    expect(ids).toEqual(want.slice(0, ids.length).map(String));
    sortTimes.push(t.ms);
    say(`sort by ${column} (${kind}) → first page in order`, fmt(t));
  }

  const want = sortedIds(rows, 'score');
  const next = await timeInPage(
    page,
    `document.querySelector('[title="Next Page"]').click()`,
    `document.querySelector('[data-testid=grid-page]').textContent.startsWith('2 /')`,
  );
  const ids = (await page.evaluate(drawnColumn(COL.id))) as string[];
  expect(ids).toEqual(want.slice(50, 50 + ids.length).map(String));
  say('Next Page (sorted by score) → rows 51– in order', fmt(next));

  // A sort clicked the moment a result is drawn: nothing is built for it yet, the sort builds its key.
  const coldTimes: number[] = [];
  for (const [column, kind] of sortColumns) {
    const want = sortedIds(rows, column);
    const t = await sortRightAfterRun(page, column, want[0], BIG);
    expect(t.ms).toBeGreaterThan(0);
    await page.waitForFunction(`(${showing}).includes('of ${BIG} rows')`);
    const ids = (await page.evaluate(drawnColumn(COL.id))) as string[];
    expect(ids.length).toBeGreaterThan(10);
    expect(ids).toEqual(want.slice(0, ids.length).map(String));
    coldTimes.push(t.ms);
    say(`sort by ${column} (${kind}) right after Run → first page in order`, fmt(t));
  }
  say(
    'worst of sort / sort right after Run / search / next page',
    `${Math.max(...sortTimes)} / ${Math.max(...coldTimes)} / ${Math.max(...searchTimes)} / ${next.ms} ms (goal ≤ 50 each)`,
  );

  const withResult = await heapMb(cdp);
  // The tab's close mark (hidden from the accessibility tree: the keyboard closes a tab with Delete).
  await page.locator('[role=tab] [aria-label^="Close "]').last().click();
  await page.waitForFunction(`!document.querySelector('[data-testid=results-grid]')`);
  say('heap with the 100,000-row tab / after closing it', `${withResult} MB / ${await heapMb(cdp)} MB`);

  console.log(
    `\nQuery results benchmark (Chromium, real service on SQLite, 10 columns; ${ROUNDS} rounds a size)\n` +
      `  load average (1 / 5 / 15 min) before ${loadBefore}, after ${load()} on ${os.cpus().length} cores\n` +
      lines.join('\n'),
  );
  await page.context().close();
});
