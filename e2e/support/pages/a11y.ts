// What a screen reader is told of the workspace: rows of the schema tree by their accessible names (as
// Chromium computes them) and their places, and the controls whose names the keyboard flow checks.
import type { Locator, Page } from 'playwright-core';

/** A row of the schema tree by its whole accessible name. */
export const treeRowNamed = (page: Page, name: string | RegExp): Locator =>
  page.getByRole('treeitem', { name, exact: typeof name === 'string' });

/** The drawn table rows of a windowed Tables folder. */
export const drawnTableRows = (page: Page): Locator => page.getByTestId('tree-table');

/** The scroll box of a long Tables folder (only the rows in view are drawn). */
export const tablesWindow = (page: Page): Locator => page.getByTestId('tables-window');

/** Where a row says it stands: "position/size", from aria-posinset and aria-setsize. */
export const placeOf = (row: Locator): Promise<string> =>
  row.evaluate((el) => `${el.getAttribute('aria-posinset')}/${el.getAttribute('aria-setsize')}`);

/** Name and place of each drawn table row ("t005 6/300"). */
export const drawnTablePlaces = (page: Page): Promise<string[]> =>
  drawnTableRows(page).evaluateAll((rows) =>
    rows.map(
      (r) =>
        `${r.getAttribute('data-table-name')} ${r.getAttribute('aria-posinset')}/${r.getAttribute('aria-setsize')}`,
    ),
  );

/** Scrolls a box to its end, the way a wheel would (its scroll event redraws a windowed list). */
export const scrollToEnd = (box: Locator): Promise<void> =>
  box.evaluate((el) => {
    el.scrollTop = el.scrollHeight;
  });

/** The visible result grid and its column heading by its whole name. */
export const resultGrid = (page: Page): Locator => page.locator('[data-testid="results-table"]:visible');
export const resultHeading = (page: Page, name: string): Locator =>
  resultGrid(page).getByRole('columnheader', { name, exact: true });

/** The description a reader hears for an element: its aria-describedby texts, else its title. */
export const descriptionOf = (el: Locator): Promise<string> =>
  el.evaluate((node) => {
    const ids = node.getAttribute('aria-describedby');
    if (ids)
      return ids
        .split(/\s+/)
        .map((id) => document.getElementById(id)?.textContent ?? '')
        .join(' ')
        .trim();
    return node.getAttribute('title') ?? '';
  });

/** A status-bar hint that acts, by its whole accessible name. */
export const statusButton = (page: Page, name: string): Locator =>
  page.getByTestId('status-bar').getByRole('button', { name, exact: true });

/** The Redis key manager that is shown. */
export const redisManager = (page: Page): Locator => page.getByTestId('redis-manager').filter({ visible: true });
