// A table's data tab as a user works it: paging, filter and sort, the grid scrolled and edited, rows
// added, duplicated and deleted, the record editor, pending changes saved or refreshed away, exports.
import { expect } from 'vitest';
import type { Download, Locator, Page } from 'playwright-core';
import {
  bodyRow,
  cell,
  cellEditor,
  gridScroller,
  openDatePicker,
  pickDay,
  rowAt,
  rowsFillView,
  typeInCell,
  type RowCover,
} from './grid';
import { openTableData, tableDataView } from './table-data';

/** One condition of the filter bar; `logic` joins it to the condition before. */
export interface FilterCondition {
  column: string;
  value: string;
  operator?: string;
  logic?: 'AND' | 'OR';
}

/** The record editor dialog of one row. */
export class RecordEditor {
  constructor(readonly dialog: Locator) {}

  /** A field's input, by its column. */
  field(column: string): Locator {
    return this.dialog.locator(`[data-field="${column}"] input`);
  }

  /** What a field holds. */
  value(column: string): Promise<string> {
    return this.field(column).inputValue();
  }

  async set(column: string, value: string): Promise<void> {
    await this.field(column).fill(value);
  }

  async apply(): Promise<void> {
    await this.dialog.getByRole('button', { name: 'Apply Changes' }).click();
  }
}

export class TableDataTab {
  constructor(readonly page: Page) {}

  /** Opens a table's data tab from the Objects tab of the selected database and waits for `firstText` in it. */
  static async open(page: Page, table: string, firstText: string): Promise<TableDataTab> {
    await openTableData(page, table);
    const tab = new TableDataTab(page);
    await tab.value(firstText).first().waitFor();
    return tab;
  }

  /** The tab's data view (the one on screen). */
  get view(): Locator {
    return tableDataView(this.page);
  }

  get grid(): Locator {
    return this.view.getByTestId('table-data-grid');
  }

  /** A text shown in the view (a cell's value, a line of the toolbar or footer). */
  value(text: string, { exact = true }: { exact?: boolean } = {}): Locator {
    return this.view.getByText(text, { exact });
  }

  /** A text anywhere on the page (a dialog's or toast's). */
  notice(text: string | RegExp): Locator {
    return this.page.getByText(text);
  }

  // ---- paging ----

  /** Waits for the footer's "Page n / m". */
  async showsPage(n: number, of: number): Promise<void> {
    await this.view.getByText(`Page ${n} / ${of}`).waitFor();
  }

  /** Waits for the footer's "Total: n records". */
  async showsTotal(n: number | string): Promise<void> {
    await this.view.getByText(`Total: ${n} records`).waitFor();
  }

  async lastPage(): Promise<void> {
    await this.view.getByTitle('Last Page').click();
  }

  async firstPage(): Promise<void> {
    await this.view.getByTitle('First Page').click();
  }

  /** Picks how many rows a page holds. */
  async pageSize(rows: number): Promise<void> {
    await this.view.locator('select').last().selectOption(String(rows));
  }

  // ---- filter and sort ----

  /** Opens the filter bar, fills in the conditions in order and applies them. */
  async filter(conditions: FilterCondition[]): Promise<void> {
    await this.view.getByTitle('Multi-Condition Filter (WHERE)').click();
    const bar = this.view.getByTestId('filter-bar');
    for (const [i, c] of conditions.entries()) {
      if (i > 0) {
        await bar.getByRole('button', { name: 'Add Condition' }).click();
        if (c.logic)
          await bar
            .getByLabel('Logic')
            .nth(i - 1)
            .selectOption(c.logic);
      }
      await bar.getByLabel('Column').nth(i).selectOption(c.column);
      if (c.operator) await bar.getByLabel('Operator').nth(i).selectOption(c.operator);
      await bar.getByLabel('Value').nth(i).fill(c.value);
    }
    await bar.getByRole('button', { name: 'Apply Filter' }).click();
  }

  /** Sorts by a column with a click on its header. */
  async sortBy(column: string): Promise<void> {
    await this.view.getByTitle(`Click to sort by ${column}`).click();
  }

  /** Turns an ascending sort round with a click on the sorted header. */
  async reverseSort(): Promise<void> {
    await this.view.getByTitle('Sorted ASC. Click to toggle.').click();
  }

  /** A column's header. */
  columnHeader(name: string): Locator {
    return this.view.locator('thead').getByText(name, { exact: true });
  }

  // ---- reading and scrolling the grid ----

  /** The text of a drawn cell, by its row's place among the drawn rows and its column (0 is the row number). */
  cellText(row: number, column: number): Promise<string> {
    return cell(this.view, row, column).innerText();
  }

  /** Wheel steps as a user scrolls, until the grid's scrolling area is at its end. */
  async wheelToEnd(): Promise<void> {
    await this.grid.hover();
    const scroller = gridScroller(this.grid);
    for (let i = 0; i < 40; i++) {
      await this.page.mouse.wheel(0, 600);
      const atEnd = await scroller.evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1);
      if (atEnd) break;
    }
  }

  /** Drags the scroll bar to a point of its track (0 the top, 1 the end). */
  async scrollTo(fraction: number): Promise<void> {
    await gridScroller(this.grid).evaluate((el, f) => (el.scrollTop = el.scrollHeight * f), fraction);
  }

  /** The text of each cell of the row of record `index`, read once it is drawn inside the visible area. */
  async drawnRow(index: number): Promise<string[]> {
    const row = rowAt(this.view, index);
    await row.waitFor();
    await expect
      .poll(() =>
        row.evaluate((el) => {
          const r = el.getBoundingClientRect();
          const box = el.closest('.overflow-auto')!.getBoundingClientRect();
          return r.bottom <= box.bottom + 1 && r.top >= box.top;
        }),
      )
      .toBe(true);
    return row.locator('td').allInnerTexts();
  }

  /** Waits until the drawn rows fill the grid's visible height. */
  rowsFillView(what: string): Promise<RowCover> {
    return rowsFillView(this.grid, 'tr[data-row-index]', what);
  }

  // ---- editing ----

  /** Opens the editor of the cell showing `text` and types `value`, leaving the editor open. */
  async typeInto(text: string, value: string): Promise<void> {
    await this.value(text).dblclick();
    await cellEditor(this.view).fill(value);
  }

  /** Edits the cell showing `text`: types `value` and leaves with `key` (Enter keeps it, Escape drops it). */
  async edit(text: string, value: string, key = 'Enter'): Promise<void> {
    await this.value(text).dblclick();
    await typeInCell(this.view, value, key);
  }

  /** Edits a drawn cell by its row's place and its column. */
  async editCell(row: number, column: number, value: string, key = 'Enter'): Promise<void> {
    await cell(this.view, row, column).dblclick();
    await typeInCell(this.view, value, key);
  }

  /** Picks a day in the calendar of the date cell showing `text` (the calendar shows month `title`). */
  async pickDate(text: string, title: string, day: number): Promise<void> {
    await this.value(text).dblclick();
    await pickDay(await openDatePicker(this.view), title, day);
  }

  /** Adds a draft row at the top with the toolbar. */
  async addRow(): Promise<void> {
    await this.view.getByTitle('Insert New Record (Add Row)').click();
  }

  /** Edits a column of the draft row at the top. */
  async editDraft(column: number, value: string): Promise<void> {
    await bodyRow(this.view, 0).locator('td').nth(column).dblclick();
    await typeInCell(this.view, value);
  }

  /** Waits for the toolbar's "n pending change(s)". */
  async showsPending(n: number): Promise<void> {
    await this.view.getByText(`${n} pending change(s)`).waitFor();
  }

  /** Saves the pending changes with Ctrl+S. */
  async save(): Promise<void> {
    await this.page.keyboard.press('Control+s');
  }

  /** Waits for the "Update Row Failed" dialog saying `message`. */
  async showsUpdateFailure(message: RegExp): Promise<void> {
    await this.page.getByText('Update Row Failed').waitFor();
    await this.page.getByText(message).waitFor();
  }

  /** Closes the dialog on top with Escape. */
  async dismiss(): Promise<void> {
    await this.page.keyboard.press('Escape');
  }

  /** Reloads the table with the toolbar's Refresh Data, discarding what is pending. */
  async refreshDiscarding(): Promise<void> {
    await this.view.getByTitle('Refresh Data').click();
    await this.page.getByRole('button', { name: 'Discard', exact: true }).click();
  }

  /** Selects the row showing `text` and deletes it with the toolbar, confirming. */
  async deleteRow(text: string): Promise<void> {
    await this.value(text).click();
    await this.view.getByTitle('Delete Selected Row').click();
    await this.page.getByRole('button', { name: 'Delete Row' }).last().click();
  }

  /** Duplicates the row showing `text` from its context menu. */
  async duplicateRow(text: string): Promise<void> {
    await this.value(text).click({ button: 'right' });
    await this.page.getByText('Duplicate Row', { exact: true }).click();
  }

  /** Opens the record editor of the row of record `index` with a double click on its row number; the dialog `title`. */
  async openRecord(index: number, title: string): Promise<RecordEditor> {
    await rowAt(this.view, index).locator('td').first().dblclick();
    return new RecordEditor(this.page.getByRole('dialog', { name: title }));
  }

  // ---- export ----

  /** Exports the table with the toolbar (`xlsx` or `csv`); the file the job hands over. */
  async export(format: 'xlsx' | 'csv'): Promise<Download> {
    const download = this.page.waitForEvent('download');
    await this.view.getByTitle(format === 'xlsx' ? 'Export to Excel (.xlsx)' : 'Export to CSV').click();
    return download;
  }

  /** Closes the export job's dialog with Done. */
  async closeJob(): Promise<void> {
    await this.page.getByRole('button', { name: 'Done' }).click();
  }
}
