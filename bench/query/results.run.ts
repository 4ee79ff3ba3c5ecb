// The query tab with large results, in Debian's Chromium against the built front end and the real
// service on a SQLite file: Run → first grid row for SELECT * of 1,000 and 100,000 rows; a search
// keystroke, a sort click and Next Page on 100,000 rows; heap after the result and after closing
// its tab. Prints the figures; long tasks (> 50 ms) are counted while each step runs.
import { afterAll, beforeAll, test } from 'vitest';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';
import { startService, type RunningService } from '../../e2e/support/service';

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
  execFileSync('sqlite3', [db, fill('small', 1_000) + fill('big', 100_000)]);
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

/** Runs `act` in the page and resolves with the ms until `done` holds, checked every frame. */
async function timeInPage(page: Page, act: string, done: string): Promise<{ ms: number; longTasks: number }> {
  return page.evaluate(
    ({ act, done }) =>
      new Promise<{ ms: number; longTasks: number }>((resolve) => {
        let longTasks = 0;
        const observer = new PerformanceObserver((list) => {
          longTasks += list.getEntries().length;
        });
        observer.observe({ type: 'longtask' });
        const t0 = performance.now();
        new Function(act)();
        const check = () => {
          if (performance.now() - t0 > 120_000) {
            observer.disconnect();
            resolve({ ms: -1, longTasks });
            return;
          }
          if (new Function(`return (${done})`)()) {
            const ms = performance.now() - t0;
            setTimeout(() => {
              observer.disconnect();
              resolve({ ms: Math.round(ms), longTasks });
            }, 100);
          } else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    { act, done },
  );
}

const firstRow = `document.querySelector('[data-testid=query-editor] [data-testid=results-grid] tbody tr[data-row-position]')`;
const showing = `document.querySelector('[data-testid=grid-showing]')?.textContent ?? ''`;

test('query results benchmark', async () => {
  const figures: Record<string, string> = {};
  let page!: Page;
  let cdp!: CDPSession;
  // A fresh browser context per size, so no restored tab holds an earlier result.
  for (const [label, table] of [
    ['1,000 rows', 'small'],
    ['100,000 rows', 'big'],
  ] as const) {
    if (page) await page.context().close();
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', '1'));
    cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await openTab(page, `SELECT * FROM ${table}`);
    const baseline = await heapMb(cdp);
    const r = await timeInPage(page, `document.querySelector('[data-testid=run-button]').click()`, firstRow);
    figures[`Run → first row, ${label}`] = `${r.ms} ms (long tasks ${r.longTasks})`;
    figures[`heap before / after the result, ${label}`] = `${baseline} MB / ${await heapMb(cdp)} MB`;
  }

  // Interactions on the 100,000-row result.
  const before = await page.evaluate(`(${showing})`);
  const search = await timeInPage(
    page,
    `const i = document.querySelector('[data-testid=results-grid] input'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(i, 'name9'); i.dispatchEvent(new Event('input', { bubbles: true }));`,
    `(${showing}) !== ${JSON.stringify(before)}`,
  );
  figures['first search keystroke → rows filtered (150 ms debounce)'] =
    `${search.ms} ms (long tasks ${search.longTasks})`;
  const afterFirst = await page.evaluate(`(${showing})`);
  const search2 = await timeInPage(
    page,
    `const i = document.querySelector('[data-testid=results-grid] input'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(i, 'name99'); i.dispatchEvent(new Event('input', { bubbles: true }));`,
    `(${showing}) !== ${JSON.stringify(afterFirst)}`,
  );
  figures['next search keystroke → rows filtered (150 ms debounce)'] =
    `${search2.ms} ms (long tasks ${search2.longTasks})`;
  await page.getByTestId('results-grid').getByPlaceholder('Search in results...').fill('');
  await page.waitForFunction(`(${showing}).includes('of 100000 rows')`);

  const echo = await timeInPage(
    page,
    `const i = document.querySelector('[data-testid=results-grid] input'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(i, 'x'); i.dispatchEvent(new Event('input', { bubbles: true })); window.__echoed = false; requestAnimationFrame(() => { window.__echoed = true; });`,
    `window.__echoed`,
  );
  figures['search keystroke → next frame'] = `${echo.ms} ms`;
  await page.getByTestId('results-grid').getByPlaceholder('Search in results...').fill('');
  await page.waitForFunction(`(${showing}).includes('of 100000 rows')`);

  const firstCell = `document.querySelector('[data-testid=results-grid] tbody tr[data-row-position] td:nth-child(5)')?.textContent`;
  const cellBefore = await page.evaluate(firstCell);
  const sort = await timeInPage(
    page,
    `document.querySelector('[title="Sort by city"]').click()`,
    `${firstCell} !== ${JSON.stringify(cellBefore)}`,
  );
  figures['sort click (text column) → first row changed'] = `${sort.ms} ms (long tasks ${sort.longTasks})`;

  const next = await timeInPage(
    page,
    `document.querySelector('[title="Next Page"]').click()`,
    `document.querySelector('[data-testid=grid-page]').textContent.startsWith('2 /')`,
  );
  figures['Next Page'] = `${next.ms} ms (long tasks ${next.longTasks})`;

  const withResult = await heapMb(cdp);
  await page
    .getByRole('button', { name: /^Close / })
    .last()
    .click();
  await page.waitForFunction(`!document.querySelector('[data-testid=results-grid]')`);
  figures['heap with the 100,000-row tab / after closing it'] = `${withResult} MB / ${await heapMb(cdp)} MB`;

  console.log('\nQuery results benchmark (Chromium, real service on SQLite, 10 columns)');
  for (const [k, v] of Object.entries(figures)) console.log(`  ${k.padEnd(58)} ${v}`);
  await page.context().close();
});
