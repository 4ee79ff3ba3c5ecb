// The steps and timings the explorer benchmarks share: a page that records its long tasks, a database
// expanded with a real double click and timed inside the page to the first frame that draws its first
// table row, its list scrolled to the end, and a collapse.

import { expect } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { connectionNode, dbNode, expandConnection } from '../../e2e/support/pages/tree';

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

/**
 * Runs `steps` on a fresh page of the front end at `url` that records its long tasks, with the
 * connections named opened in the sidebar; the page is closed after.
 */
export async function withTreePage<T>(
  browser: Browser,
  url: string,
  connections: string[],
  steps: (page: Page) => Promise<T>,
): Promise<T> {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  try {
    await watchPage(page);
    await page.goto(url);
    for (const conn of connections) {
      await connectionNode(page, conn).waitFor({ timeout: 30_000 });
      await expandConnection(page, conn);
    }
    return await steps(page);
  } finally {
    await page.close();
  }
}

export interface Expand {
  /** First press of the double click → first frame with the database's first table row drawn. */
  firstRowMs: number;
  longest: number;
  longCount: number;
  drawn: number;
}

/** A database of the tree: its connection's shown name, its own name, and its tables' names in order. */
export interface TreeDb {
  conn: string;
  db: string;
  count: number;
  tableName: (i: number) => string;
}

const dbSelector = (d: TreeDb) =>
  `[data-testid="tree-connection"][data-conn-name="${d.conn}"] [data-testid="tree-database"][data-db="${d.db}"]`;

/**
 * Expands one database with a real double click and times, inside the page, the first frame
 * in which its first table's row is drawn. Checks the first rows are the first tables in order.
 */
export async function expandAndTime(page: Page, d: TreeDb): Promise<Expand> {
  const node = dbNode(page, d.conn, d.db);
  await node.waitFor();
  const selector = dbSelector(d);
  await page.evaluate(
    ([scopeSelector, firstTable]) => {
      const w = window as unknown as { __expand: Promise<{ clicked: number; drawn: number }> };
      w.__expand = new Promise((resolve) => {
        // The double click's first press: it already makes the database active in the workspace.
        const onPress = (e: Event) => {
          document.removeEventListener('pointerdown', onPress, true);
          const clicked = e.timeStamp;
          const look = () => {
            const scope = document.querySelector(scopeSelector);
            if (scope?.querySelector(`[data-testid="tree-table"][data-table-name="${firstTable}"]`)) {
              // The row is in the page at this frame's start; the frame that draws it ends after this callback.
              setTimeout(() => resolve({ clicked, drawn: performance.now() }), 0);
            } else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        };
        document.addEventListener('pointerdown', onPress, true);
      });
    },
    [selector, d.tableName(0)],
  );
  await node.getByTestId('tree-database-name').dblclick();
  const t = await page.evaluate(async (scopeSelector) => {
    const w = window as unknown as {
      __expand: Promise<{ clicked: number; drawn: number }>;
      __long: { start: number; duration: number }[];
    };
    const r = await w.__expand;
    const long = w.__long.filter((l) => l.start + l.duration >= r.clicked && l.start <= r.drawn);
    const names = [...document.querySelectorAll(`${scopeSelector} [data-testid="tree-table"]`)]
      .slice(0, 5)
      .map((e) => e.getAttribute('data-table-name'));
    return { ...r, long: long.map((l) => l.duration), names };
  }, selector);
  expect(t.names, `first rows drawn of ${d.db}`).toEqual([0, 1, 2, 3, 4].map(d.tableName));
  await node.locator('[data-testid="folder-tables-count"]', { hasText: String(d.count) }).waitFor();
  return {
    firstRowMs: t.drawn - t.clicked,
    longest: t.long.length ? Math.max(...t.long) : 0,
    longCount: t.long.length,
    drawn: await node.locator('[data-testid="tree-table"]').count(),
  };
}

/** Scrolls the database's table list to its end and checks the last table's row is drawn and visible. */
export async function scrollToLast(page: Page, d: TreeDb) {
  const last = d.tableName(d.count - 1);
  await page.evaluate((scopeSelector) => {
    const node = document.querySelector(scopeSelector);
    const win = node?.querySelector<HTMLElement>('[data-testid="tables-window"]');
    // The list scrolls in its own box when it has one, else the sidebar does.
    const box = win ?? document.querySelector<HTMLElement>('[data-testid="sidebar-list"]');
    if (box) box.scrollTop = box.scrollHeight;
  }, dbSelector(d));
  const row = dbNode(page, d.conn, d.db).locator(`[data-testid="tree-table"][data-table-name="${last}"]`);
  await row.waitFor({ state: 'visible' });
  expect(await row.innerText()).toBe(last);
}

/**
 * One round's expands: a small database first (it pays for the code a first database loads), then the
 * reference and the big one, each timed and scrolled to its last table, the page settling in between.
 */
export async function expandInTurn(page: Page, warm: TreeDb, ref: TreeDb, big: TreeDb) {
  await expandAndTime(page, warm);
  await page.waitForTimeout(300);
  const refExpand = await expandAndTime(page, ref);
  await scrollToLast(page, ref);
  // Let the page settle so the reference's tail does not count against the big expand.
  await page.waitForTimeout(300);
  const bigExpand = await expandAndTime(page, big);
  await scrollToLast(page, big);
  return { ref: refExpand, big: bigExpand };
}

/** Collapses an expanded database (a double click on its name) and waits for its table rows to go. */
export async function collapse(page: Page, d: TreeDb) {
  const node = dbNode(page, d.conn, d.db);
  await node.getByTestId('tree-database-name').dblclick();
  await node.getByTestId('folder-tables').waitFor({ state: 'detached' });
  await page.waitForTimeout(300);
}

export const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

export const ms = (x: number) => `${x.toFixed(1)} ms`;
