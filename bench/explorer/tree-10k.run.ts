// Expanding a database of 10,000 tables in the sidebar and typing in its search box, in
// Debian's Chromium against the built front end. The service is answered by the page's
// request interception so only the front end is measured. Prints the long tasks (> 50 ms).

import { afterAll, beforeAll, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../../e2e/support/browser';
import { serveDist, type StaticServer } from '../../e2e/support/static-server';

const TABLES = 10_000;
const profile = { id: 'bench', name: 'Bench', type: 'mysql', host: '127.0.0.1', port: 3306, user: 'u' };

let browser: Browser;
let site: StaticServer;

beforeAll(async () => {
  site = await serveDist();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

async function answerService(page: Page) {
  const tables = Array.from({ length: TABLES }, (_, i) => ({
    name: `tbl_${String(i).padStart(5, '0')}`,
    rows: i,
    dataLength: i * 16384,
    engine: 'InnoDB',
  }));
  await page.route('http://127.0.0.1:39808/api/**', async (route) => {
    const url = new URL(route.request().url());
    const path = url.pathname.replace(/^\/api/, '');
    let body: unknown = { success: false, error: 'not in this benchmark' };
    if (path === '/connections' && route.request().method() === 'GET') body = [profile];
    else if (path === '/databases') body = { success: true, databases: ['big', 'small'] };
    else if (path === '/schema/objects') {
      const db = JSON.parse(route.request().postData() ?? '{}').database;
      body = { success: true, tables: db === 'big' ? tables : [], views: [], functions: [], procedures: [] };
    } else if (path.startsWith('/saved-queries')) body = { success: true, queries: [] };
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify(body),
    });
  });
  await page.addInitScript(() => {
    localStorage.setItem('zorva_onboarding_seen', '1');
    const w = window as unknown as { __long: number[] };
    w.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__long.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
}

const takeLong = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { __long: number[] };
    const l = w.__long;
    w.__long = [];
    return l;
  });
const fmt = (l: number[]) =>
  `${l.length} long task(s)${l.length ? `, longest ${Math.round(Math.max(...l))} ms, total ${Math.round(l.reduce((a, b) => a + b, 0))} ms` : ''}`;

test('expand a database of 10,000 tables and type in the sidebar search', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await answerService(page);
  await page.goto(site.url);
  const conn = page.locator('[data-testid="tree-connection"][data-conn-name="Bench"]');
  await conn.waitFor({ timeout: 30_000 });
  await takeLong(page);

  await conn.getByText('Bench', { exact: true }).dblclick();
  const db = page.locator('[data-testid="tree-database-name"]', { hasText: /^big$/ });
  await db.waitFor();
  const t0 = Date.now();
  await db.dblclick();
  await page
    .locator('[data-testid="folder-tables-count"]', { hasText: String(TABLES) })
    .first()
    .waitFor();
  await page.locator('[data-testid="tree-table"]').first().waitFor();
  const expandMs = Date.now() - t0;
  const expandLong = await takeLong(page);
  const drawn = await page.locator('[data-testid="tree-table"]').count();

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
    .locator('[data-testid="folder-tables-count"]', { hasText: `10/${TABLES}` })
    .first()
    .waitFor();
  const typeLong = await takeLong(page);

  console.log(
    `[bench] expand ${TABLES} tables: ${expandMs} ms to the first drawn row, ${drawn} rows drawn; ${fmt(expandLong)}`,
  );
  console.log(`[bench] search keystrokes (ms, key to second frame): ${perKey.join(', ')}; ${fmt(typeLong)}`);
  await page.close();
});
