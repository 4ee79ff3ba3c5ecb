// The mock data generator: opened from a table's menu in the sidebar or from the table data toolbar,
// its preview, the row count picked, and the run.
import type { Locator, Page } from 'playwright-core';
import { tableRow } from './tree';

export class MockData {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Generate Mock Data (Data Faker)' });
  }

  /** Opens the generator from a table's menu in the tree (`scope` holds the table's row). */
  static async fromTree(page: Page, scope: Locator, table: string): Promise<MockData> {
    await tableRow(scope, table).click({ button: 'right' });
    await page.getByRole('menuitem', { name: /Generate Mock Data/ }).click();
    return new MockData(page);
  }

  /** Opens the generator with the Mock Data button of a table's data view. */
  static async fromTableData(page: Page, view: Locator): Promise<MockData> {
    await view.getByRole('button', { name: 'Mock Data' }).click();
    return new MockData(page);
  }

  /** Waits until the dialog says `text` (in its preview, or its summary). */
  async waitForText(text: string): Promise<void> {
    await this.dialog.getByText(text).waitFor();
  }

  /** Waits until a cell of the preview holds exactly `text`. */
  async waitForPreviewCell(text: string): Promise<void> {
    await this.dialog.getByRole('cell', { name: text, exact: true }).waitFor();
  }

  /** Picks how many rows to make with its button. */
  pickCount(rows: number): Promise<void> {
    return this.dialog.getByRole('button', { name: String(rows), exact: true }).click();
  }

  /** Makes the picked rows with the Generate button. */
  generate(rows: number): Promise<void> {
    return this.dialog.getByRole('button', { name: `Generate ${rows} Rows` }).click();
  }
}
