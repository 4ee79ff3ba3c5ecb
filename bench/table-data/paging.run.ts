// The table-data tab on a 1,000,000-row table, in Debian's Chromium against the built front end and
// the real service on a SQLite file: time from opening the table to its first page painted (page
// sizes 100 and 5000), to the last page, and a scripted scroll through a 5000-row page with the long
// tasks (> 50 ms) it causes; every scroll step must find the rows it scrolled to drawn, and the
// last row of the page at the end. The first open of a session is also timed inside the page (a fresh page,
// no table opened before, the tab's code preloaded in idle time; double click to the frame after the first
// row is drawn), against the first open of a 1,000-row table and the bare page request (fetch + JSON.parse
// of the same /query) in the same run. Prints the figures.
import { afterAll, beforeAll, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { startService, type RunningService } from '../../e2e/support/service';

let browser: Browser;
let site: StaticServer;
let baselineSite: StaticServer | undefined;
// ZORVA_BENCH_BASELINE_DIST=path/to/dist times an earlier build's first open in the same run, against the
// same service, its opens alternating with this build's.
const baselineDir = process.env.ZORVA_BENCH_BASELINE_DIST;
let service: RunningService;
let tmp: string;

beforeAll(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-table-bench-'));
  const db = path.join(tmp, 'bench.db');
  execFileSync('sqlite3', [
    db,
    'CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, email TEXT, city TEXT, score REAL, created_at TEXT, note TEXT, qty INTEGER);' +
      'WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1000000) ' +
      "INSERT INTO big SELECT i, 'name' || i, 'user' || i || '@example.test', 'city' || (i % 97), (i * 7919) % 1000 / 10.0, " +
      "'2024-01-' || printf('%02d', i % 28 + 1) || ' 10:00:00', CASE WHEN i % 5 = 0 THEN NULL ELSE 'note ' || (i % 1234) END, i % 50 FROM s;" +
      // The reference (1,000 rows, the same columns).
      'CREATE TABLE small AS SELECT * FROM big WHERE id <= 1000;',
  ]);
  site = await serveDist();
  if (baselineDir) baselineSite = await serveDist(path.resolve(baselineDir));
  service = await startService({
    allowedOrigins: [site, baselineSite].flatMap((s) => (s ? [s.url.replace(/\/$/, '')] : [])),
  });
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
  await baselineSite?.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function watchLongTasks(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __long: number[] };
    w.__long = [];
    new PerformanceObserver((list) => list.getEntries().forEach((e) => w.__long.push(Math.round(e.duration)))).observe({
      entryTypes: ['longtask'],
    });
  });
}
const takeLongTasks = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { __long: number[] };
    const out = w.__long.slice();
    w.__long.length = 0;
    return out;
  });

async function openBig(page: Page): Promise<number> {
  await page.goto(site.url);
  const conn = page.locator('[data-testid="tree-connection"][data-conn-name="Bench"]');
  await conn.waitFor();
  await conn.locator('div').first().dblclick();
  await page.getByTestId('tree-database-name').first().click();
  const row = page.locator('[data-testid="objects-row"][data-table-name="big"]');
  await row.waitFor();
  await watchLongTasks(page);
  const t0 = Date.now();
  await row.dblclick();
  await page.locator('[data-testid="table-data-view"]:visible').getByText('name1', { exact: true }).waitFor();
  return Date.now() - t0;
}

interface OpenTiming {
  mounted: number;
  /** Each service call of the open: what it asked, when it was sent and when its reply arrived. */
  calls: { what: string; sent: number; answered: number }[];
  painted: number;
  counted: number;
  firstRow: string[];
  chunkLoaded: boolean;
}

/**
 * Opens `table` from the objects list and times, inside the page, the double click to the frame after
 * its first row (a cell reading `firstText`) is drawn in the new tab, and to its footer reading
 * `countText`. Returns the first row's cells and whether the tab's code was loaded before the click.
 */
async function timeOpen(
  page: Page,
  table: string,
  firstText: string,
  countText: string,
  { objectsTabActive = false } = {},
): Promise<OpenTiming> {
  if (!objectsTabActive) await page.locator('[data-testid="tab-bar"] [data-tab-id="tab_objects"]').click();
  const row = page.locator(`[data-testid="objects-row"][data-table-name="${table}"]`);
  await row.waitFor();
  await page.evaluate(
    ({ firstText, countText }) => {
      const before = new Set(document.querySelectorAll('[data-testid="table-data-view"]'));
      const w = window as unknown as { __open: Record<string, unknown> };
      const t = {
        click: 0,
        mounted: 0,
        calls: [] as { what: string; sent: number; answered: number }[],
        painted: 0,
        counted: 0,
        firstRow: [] as string[],
        chunkLoaded: false,
      };
      w.__open = t;
      const fetchBefore = (w as unknown as { __fetch?: typeof fetch }).__fetch ?? window.fetch;
      (w as unknown as { __fetch?: typeof fetch }).__fetch = fetchBefore;
      window.fetch = async (input, init) => {
        const body = typeof init?.body === 'string' ? init.body : '';
        const what = body.includes('COUNT(*)')
          ? 'count'
          : body.includes(' LIMIT ')
            ? 'page'
            : String(input).split('/api')[1];
        const sent = performance.now() - t.click;
        const reply = await fetchBefore(input, init);
        t.calls.push({ what, sent, answered: performance.now() - t.click });
        return reply;
      };
      t.chunkLoaded = performance.getEntriesByType('resource').some((e) => /\/TableDataView-[^/]*\.js$/.test(e.name));
      document.addEventListener('dblclick', () => (t.click = performance.now()), { capture: true, once: true });
      let seen = false;
      const look = () => {
        const view = [...document.querySelectorAll('[data-testid="table-data-view"]')].find((v) => !before.has(v));
        if (!view) return;
        if (!t.mounted) t.mounted = performance.now() - t.click;
        if (!seen) {
          const first = view.querySelector('tbody tr[data-row-index="0"]');
          const cells = first ? [...first.querySelectorAll('td')].map((td) => td.textContent ?? '') : [];
          if (cells.includes(firstText)) {
            seen = true;
            t.firstRow = cells;
            requestAnimationFrame(() => setTimeout(() => (t.painted = performance.now() - t.click)));
          }
        }
        if (!t.counted && view.textContent?.includes(countText)) t.counted = performance.now() - t.click;
        if (seen && t.counted) observer.disconnect();
      };
      const observer = new MutationObserver(look);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    },
    { firstText, countText },
  );
  await row.dblclick();
  await page.waitForFunction(() => {
    const t = (window as unknown as { __open: { painted: number; counted: number } }).__open;
    return t.painted > 0 && t.counted > 0;
  });
  return page.evaluate(() => (window as unknown as { __open: OpenTiming }).__open);
}

/** The same /query the tab sends for its first page, fetched and parsed by the page itself (median of 5). */
async function barePageRequest(page: Page, body: string): Promise<number> {
  return page.evaluate(async (body) => {
    const token = (window as unknown as { __ZORVA_SERVICE__: { token: string } }).__ZORVA_SERVICE__.token;
    const times: number[] = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const reply = await fetch('http://127.0.0.1:39808/api/query', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body,
      });
      const parsed = JSON.parse(await reply.text()) as { rows?: unknown[] };
      if (parsed.rows?.length !== 100) throw new Error(`the bare page request read ${parsed.rows?.length} rows`);
      times.push(performance.now() - t0);
    }
    return times.sort((a, b) => a - b)[2];
  }, body);
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${Math.round(x)} ms`;

interface Site {
  label: string;
  site: StaticServer;
}

/**
 * A fresh page (no table opened before in it), the connection and database expanded, waited until the
 * tab's code has been preloaded in idle time (a user's double click comes later than that), then `table`
 * opened from the objects list and timed. Checks the first row painted and, for the big table, the last row
 * of the first page scrolled to; returns the timing and the bare page request measured in the same page.
 */
async function firstOpen(site: StaticServer, table: 'big' | 'small') {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', '1'));
  try {
    const page = await context.newPage();
    let pageQuery = '';
    page.on('request', (r) => {
      const body = r.postData() ?? '';
      if (r.url().endsWith('/api/query') && new RegExp(`\\b${table}\\b[^"]* LIMIT 0, 100;`).test(body))
        pageQuery = body;
    });
    await page.goto(site.url);
    const conn = page.locator('[data-testid="tree-connection"][data-conn-name="Bench"]');
    await conn.waitFor();
    await conn.locator('div').first().dblclick();
    await page.getByTestId('tree-database-name').first().click();
    await page.waitForFunction(
      () => performance.getEntriesByType('resource').some((e) => /\/TableDataView-[^/]*\.js$/.test(e.name)),
      undefined,
      { timeout: 15_000 },
    );
    // Idle time after the preload's request, for the module to be evaluated.
    await page.evaluate(() => new Promise((r) => (window.requestIdleCallback ?? setTimeout)(() => r(null))));
    const count = table === 'big' ? 'Total: 1,000,000 records' : 'Total: 1,000 records';
    const t = await timeOpen(page, table, 'name1', count, { objectsTabActive: true });
    if ((await page.locator('[data-testid="table-data-view"]').count()) !== 1)
      throw new Error('another table-data tab was open before the timed one');
    if (!t.chunkLoaded) throw new Error(`the tab's code was not preloaded before opening ${table}`);
    if (t.firstRow[1] !== '1' || t.firstRow[2] !== 'name1' || t.firstRow[3] !== 'user1@example.test')
      throw new Error(`${table}: wrong first row painted: ${JSON.stringify(t.firstRow)}`);
    if (table === 'big') {
      const last = await page.evaluate(async () => {
        const view = document.querySelector('[data-testid="table-data-view"]')!;
        const box = view.querySelector('[data-testid="table-data-grid"] .overflow-auto') as HTMLElement;
        box.scrollTop = box.scrollHeight;
        for (let i = 0; i < 20 && !box.querySelector('tr[data-row-index="99"]'); i++)
          await new Promise((r) => requestAnimationFrame(r));
        const row = box.querySelector('tr[data-row-index="99"]');
        return row ? [...row.querySelectorAll('td')].map((td) => td.textContent ?? '') : [];
      });
      if (last[1] !== '100' || last[2] !== 'name100') throw new Error(`wrong last row of the first page: ${last}`);
    }
    if (!pageQuery) throw new Error(`the first page request of ${table} was not seen`);
    const bare = table === 'big' ? await barePageRequest(page, pageQuery) : 0;
    return { ...t, bare };
  } finally {
    await context.close();
  }
}

const rounds = Number(process.env.ZORVA_BENCH_ROUNDS ?? 5);

test('the first table opened in a session (tab code preloaded): 1,000,000 rows against 1,000 rows and the bare request', async () => {
  const sites: Site[] = [{ label: 'this build', site }];
  if (baselineSite) sites.push({ label: 'baseline', site: baselineSite });
  const figures = sites.map(() => ({
    big: [] as number[],
    small: [] as number[],
    count: [] as number[],
    bare: [] as number[],
    mounted: [] as number[],
    steps: {} as Record<string, number[]>,
  }));
  // One unmeasured warm-up open; then the sites alternate within each round.
  await firstOpen(site, 'small');
  for (let round = 0; round < rounds; round++) {
    for (const [i, { site: s }] of sites.entries()) {
      const f = figures[i];
      const b = await firstOpen(s, 'big');
      const small = await firstOpen(s, 'small');
      f.big.push(b.painted);
      f.small.push(small.painted);
      f.count.push(b.counted);
      f.bare.push(b.bare);
      f.mounted.push(b.mounted);
      for (const c of b.calls.filter((call) => call.sent < b.painted)) {
        (f.steps[`${c.what} sent`] ??= []).push(c.sent);
        (f.steps[`${c.what} answered`] ??= []).push(c.answered);
      }
    }
  }
  console.log(
    `\nTable data, the first table opened in a fresh page (medians of ${rounds} rounds, each open its own page):`,
  );
  for (const [i, { label }] of sites.entries()) {
    const f = figures[i];
    console.log(`  ${label}:`);
    console.log(
      `    1,000,000 rows: double click → first row painted   ${ms(median(f.big))}  (${f.big.map(ms).join(', ')})`,
    );
    console.log(
      `    1,000 rows (reference), first open → painted       ${ms(median(f.small))}  (${f.small.map(ms).join(', ')})`,
    );
    console.log(`    1,000,000 rows: double click → total in the footer ${ms(median(f.count))}`);
    console.log(`    bare page request (fetch + JSON.parse, 100 rows)    ${ms(median(f.bare))}`);
    console.log(`    tab shown (view mounted)                            ${ms(median(f.mounted))}`);
    for (const [name, xs] of Object.entries(f.steps)) console.log(`    ${name.padEnd(52)}${ms(median(xs))}`);
    console.log(
      `    ratio 1,000,000 rows / 1,000-row reference          ${(median(f.big) / median(f.small)).toFixed(2)}`,
    );
    console.log(
      `    ratio 1,000,000 rows / bare page request            ${(median(f.big) / median(f.bare)).toFixed(2)}`,
    );
  }
  if (sites.length > 1)
    console.log(
      `  this build / baseline, 1,000,000 rows                ${(median(figures[0].big) / median(figures[1].big)).toFixed(2)}`,
    );
  console.log(
    `  load average                                         ${os
      .loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
});

test('opening, paging and scrolling a 1,000,000-row table', async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', '1'));
  const page = await context.newPage();
  const figures: Record<string, string> = {};

  figures['open → first page (100 rows)'] = `${await openBig(page)} ms`;
  const v = page.locator('[data-testid="table-data-view"]:visible');
  await v.getByText('Total: 1,000,000 records').waitFor();
  figures['long tasks while opening'] = JSON.stringify(await takeLongTasks(page));

  let t0 = Date.now();
  await v.getByTitle('Last Page').click();
  await v.getByText('name999901', { exact: true }).waitFor();
  figures['last page (100 rows)'] = `${Date.now() - t0} ms`;

  t0 = Date.now();
  await v.locator('select').last().selectOption('5000');
  await v.getByText('name1', { exact: true }).waitFor();
  figures['page size 5000 → first page'] = `${Date.now() - t0} ms`;
  await takeLongTasks(page);

  t0 = Date.now();
  await v.getByTitle('Last Page').click();
  await v.getByText('Page 200 / 200').waitFor();
  await v.getByText('name995001', { exact: true }).waitFor();
  figures['last page (5000 rows)'] = `${Date.now() - t0} ms`;
  figures['long tasks while paging'] = JSON.stringify(await takeLongTasks(page));

  // Each step checks that the row now at the top of the view is drawn (waiting at most 10 more
  // frames for it), so a grid that leaves the rows it scrolled to blank cannot pass as fast.
  const scroll = await page.evaluate(async () => {
    const box = document.querySelector('[data-testid="table-data-grid"] .overflow-auto') as HTMLElement;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
    const drawn = (index: number) => !!box.querySelector(`tr[data-row-index="${index}"]`);
    const missed: number[] = [];
    let steps = 0;
    let lateFrames = 0;
    const start = performance.now();
    for (let top = 0; top < box.scrollHeight; top += 600) {
      box.scrollTop = top;
      steps += 1;
      await frame();
      const want = Math.floor(box.scrollTop / 28);
      for (let i = 0; i < 10 && !drawn(want); i++) {
        lateFrames += 1;
        await frame();
      }
      if (!drawn(want)) missed.push(want);
    }
    const ms = Math.round(performance.now() - start);
    const rows = box.querySelectorAll('tbody tr[data-row-index]');
    const last = rows[rows.length - 1] as HTMLElement | undefined;
    return { ms, steps, lateFrames, missed, lastIndex: last?.dataset.rowIndex, lastText: last?.innerText ?? '' };
  });
  const scrollTasks = await takeLongTasks(page);
  if (scroll.missed.length > 0)
    throw new Error(`rows not drawn after scrolling to them: ${scroll.missed.slice(0, 10).join(', ')}`);
  if (scroll.lastIndex !== '4999' || !scroll.lastText.includes('name1000000')) {
    throw new Error(
      `the last row of the page is not drawn at the end (row ${scroll.lastIndex}: ${scroll.lastText.slice(0, 60)})`,
    );
  }
  figures['scroll through 5000 rows (600 px steps, one frame each)'] = `${scroll.ms} ms`;
  figures['steps / steps whose rows were drawn'] =
    `${scroll.steps} / ${scroll.steps - scroll.missed.length} (${scroll.lateFrames} frames waited beyond one)`;
  figures['long tasks while scrolling'] = `${scrollTasks.length} (${JSON.stringify(scrollTasks)})`;

  figures['load average'] = os
    .loadavg()
    .map((x) => x.toFixed(1))
    .join(' ');
  console.log('\nTable data, 1,000,000 rows (SQLite):');
  for (const [k, val] of Object.entries(figures)) console.log(`  ${k.padEnd(58)} ${val}`);
  await context.close();
});
