// A table's data tab: reached from the Objects tab of the selected database.
import type { Locator, Page } from 'playwright-core';

/** A table's row in the Objects tab of the selected database. */
export const objectsRow = (page: Page, table: string): Locator =>
  page.locator(`[data-testid="objects-row"][data-table-name="${table}"]`);

/** The data view of the tab on screen (tabs in the background keep theirs, hidden). */
export const tableDataView = (page: Page): Locator => page.locator('[data-testid="table-data-view"]:visible');

/** Opens a table's data tab with a double click on its row in the Objects tab; the tab's data view. */
export async function openTableData(page: Page, table: string): Promise<Locator> {
  await objectsRow(page, table).dblclick();
  await page.getByTestId('table-data-view').waitFor();
  return tableDataView(page);
}
