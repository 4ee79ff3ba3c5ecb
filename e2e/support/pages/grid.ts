// A grid that draws only the rows in view: its scrolling area, and what of that area the drawn rows cover.
import type { Locator, Page } from 'playwright-core';
import { poll } from '../wait';

/** The scrolling area of a grid (the results grid or the table-data grid). */
export const gridScroller = (grid: Locator): Locator => grid.locator('.overflow-auto').first();

export interface RowCover {
  /** Drawn rows in the scrolling area. */
  drawn: number;
  /** Pixels of the area's visible height, below its sticky header and above the rows' end, that no drawn row covers. */
  blank: number;
  /** The visible height the rows should fill, px. */
  height: number;
}

/**
 * How the drawn rows (`rowSelector`, inside the grid's table body) cover the scrolling area as the user sees
 * it: the band from under the sticky header to the area's bottom edge (or the table's end when it is
 * shorter), less every stretch of that band no drawn row overlaps.
 */
export function rowCover(grid: Locator, rowSelector: string): Promise<RowCover> {
  return gridScroller(grid).evaluate((el, selector) => {
    const box = el.getBoundingClientRect();
    const head = el.querySelector('thead')?.getBoundingClientRect();
    const table = el.querySelector('table')!.getBoundingClientRect();
    const top = Math.max(box.top + el.clientTop, head ? head.bottom : -Infinity);
    const bottom = Math.min(box.top + el.clientTop + el.clientHeight, table.bottom);
    const rows = [...el.querySelectorAll(`tbody ${selector}`)]
      .map((r) => r.getBoundingClientRect())
      .filter((r) => r.height > 0)
      .sort((a, b) => a.top - b.top);
    let blank = 0;
    let at = top;
    for (const r of rows) {
      if (r.top > at) blank += Math.min(r.top, bottom) - at;
      at = Math.max(at, r.bottom);
      if (at >= bottom) break;
    }
    if (at < bottom) blank += bottom - at;
    return { drawn: rows.length, blank: Math.max(0, Math.round(blank)), height: Math.round(bottom - top) };
  }, rowSelector);
}

/** Waits until the drawn rows fill the visible height of the grid's scrolling area (a row's pixel of slack). */
export async function rowsFillView(grid: Locator, rowSelector: string, what: string): Promise<RowCover> {
  return poll(
    () => rowCover(grid, rowSelector),
    (c) => c.drawn > 0 && c.height > 0 && c.blank <= 1,
    `drawn rows filling the grid (${what})`,
  );
}

/** Resizes the window and waits until the page has laid itself out at the new size. */
export async function resizeWindow(page: Page, size: { width: number; height: number }): Promise<void> {
  await page.setViewportSize(size);
  await page.waitForFunction(({ width, height }) => window.innerWidth === width && window.innerHeight === height, size);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** A body row of a grid (the results grid or the table-data grid), by its place among the drawn rows. */
export const bodyRow = (grid: Locator, row: number): Locator => grid.locator('tbody tr').nth(row);

/** A body cell of a grid, by the places of its drawn row and its column (the row-number column is 0). */
export const cell = (grid: Locator, row: number, column: number): Locator =>
  bodyRow(grid, row).locator('td').nth(column);

/** A drawn row of a grid by the index of its record in the whole result. */
export const rowAt = (grid: Locator, index: number): Locator => grid.locator(`tbody tr[data-row-index="${index}"]`);

/** The field a cell opens for typing while it is edited. */
export const cellEditor = (grid: Locator): Locator => grid.locator('tbody input');

/** The calendar of the cell being edited, opened from its editor's button. */
export async function openDatePicker(grid: Locator): Promise<Locator> {
  await grid.getByTitle('Open Calendar / Time Picker').click();
  const picker = grid.getByTestId('date-time-picker');
  await picker.waitFor();
  return picker;
}

/** Picks a day of the month the calendar shows (`title`, e.g. "March 44") and applies it. */
export async function pickDay(picker: Locator, title: string, day: number): Promise<void> {
  await picker.getByText(title, { exact: true }).waitFor();
  await picker.getByRole('button', { name: String(day), exact: true }).click();
  await picker.getByTitle('Apply Date').click();
}

/** Types `value` into the cell being edited and leaves it with `key` (Enter keeps it, Escape drops it). */
export async function typeInCell(grid: Locator, value: string, key = 'Enter'): Promise<void> {
  await cellEditor(grid).fill(value);
  await cellEditor(grid).press(key);
}

/** A query result's grid inside a query tab's editor area. */
export const resultsGrid = (editor: Locator): Locator => editor.getByTestId('results-grid');

/** The result's "Showing n of m rows" line. */
export const gridShowing = (scope: Locator): Locator => scope.getByTestId('grid-showing');

/** The result's "page / pages" line. */
export const gridPage = (scope: Locator): Locator => scope.getByTestId('grid-page');

/** The search field over a query result. */
export const resultSearch = (scope: Locator): Locator => scope.getByPlaceholder('Search in results...');
