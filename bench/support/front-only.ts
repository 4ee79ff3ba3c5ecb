// What the benchmarks of the front end alone share: the built front end served to Debian's Chromium,
// the service answered by the page's request interception (so only the front end is measured), a saved
// connection "Bench" to open, and the page's long tasks (over 50 ms) collected as they happen.
import type { Browser, Locator, Page, Request } from 'playwright-core';
import { siteForFlows } from '../../e2e/support/site';
import { skipTour } from '../../e2e/support/pages/app';
import { connectionNode, databaseNames, expandConnection } from '../../e2e/support/pages/tree';

const profile = { id: 'bench', name: 'Bench', type: 'mysql', host: '127.0.0.1', port: 3306, user: 'u' };

/** Serves the built front end and starts Chromium before the file's tests; both end after them. */
export function frontEndBench(): { browser: () => Browser; url: () => string } {
  const site = siteForFlows();
  return { browser: () => site.browser, url: () => site.url };
}

/**
 * Answers the page's service calls: the saved connection "Bench" and no saved queries, then what `reply`
 * gives for the path (without /api); anything else fails as "not in this benchmark". Also starts
 * collecting the page's long tasks for `takeLong`.
 */
export async function answerService(page: Page, reply: (path: string, request: Request) => unknown): Promise<void> {
  await page.route('http://127.0.0.1:39808/api/**', async (route) => {
    const request = route.request();
    const path = new URL(request.url()).pathname.replace(/^\/api/, '');
    let body: unknown;
    if (path === '/connections' && request.method() === 'GET') body = [profile];
    else if (path.startsWith('/saved-queries')) body = { success: true, queries: [] };
    else body = reply(path, request) ?? { success: false, error: 'not in this benchmark' };
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify(body),
    });
  });
  await skipTour(page);
  await page.addInitScript(() => {
    const w = window as unknown as { __long: number[] };
    w.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) w.__long.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
}

/** The durations of the long tasks since the last call (or the page's start). */
export const takeLong = (page: Page): Promise<number[]> =>
  page.evaluate(() => {
    const w = window as unknown as { __long: number[] };
    const l = w.__long;
    w.__long = [];
    return l;
  });

/** Opens the front end and waits for the "Bench" connection's node in the sidebar. */
export async function openBench(page: Page, url: string): Promise<Locator> {
  await page.goto(url);
  const conn = connectionNode(page, 'Bench');
  await conn.waitFor({ timeout: 30_000 });
  return conn;
}

/** Opens the "Bench" connection and waits for its database `big`; its name's node. */
export async function showBigDatabase(page: Page, conn: Locator): Promise<Locator> {
  await expandConnection(page, 'Bench');
  const db = databaseNames(conn).filter({ hasText: /^big$/ });
  await db.waitFor();
  return db;
}
