// A query tab as a user works it: its text run, the results (tabs of results, paging, sorting, search,
// cell edits), the confirmation before a statement that changes things, the visual EXPLAIN, the history,
// and saved queries with their dialog and list.
import type { Locator, Page } from 'playwright-core';
import {
  cell,
  cellEditor,
  gridPage,
  gridScroller,
  gridShowing,
  resultSearch,
  resultsGrid,
  rowsFillView,
  typeInCell,
} from './grid';
import type { RowCover } from './grid';
import { openQueryTab, queryEditor, runQuery, setEditorText, statementConfirmation } from './query';

/** The drawn rows of a result (the row-number column is cell 0). */
const RESULT_ROWS = 'tr[data-row-position]';

export class QueryTab {
  constructor(
    readonly page: Page,
    readonly editor: Locator,
  ) {}

  /** Opens the front end at `url` on a new query tab holding `sql`, bound to a connection and database. */
  static async open(page: Page, url: string, connection: string, database: string, sql?: string): Promise<QueryTab> {
    return new QueryTab(page, await openQueryTab(page, url, connection, database, sql));
  }

  /** The newest query tab of the page. */
  static newest(page: Page): QueryTab {
    return new QueryTab(page, queryEditor(page));
  }

  /** The database the tab is bound to. */
  database(): Promise<string> {
    return this.editor.getByLabel('Database').inputValue();
  }

  /** Replaces the tab's text the way a user does. */
  async setText(text: string): Promise<void> {
    await setEditorText(this.page, text);
  }

  /** Runs the text with the Run button. */
  async run(): Promise<void> {
    await runQuery(this.editor);
  }

  /** A text of the tab (a result's tab name, a line of the results). */
  text(text: string): Locator {
    return this.editor.getByText(text);
  }

  /** Brings result `n` (counted from 1) to the front. */
  async showResult(n: number): Promise<void> {
    await this.text(`Result ${n}`).click();
  }

  // ---- the result grid ----

  get grid(): Locator {
    return resultsGrid(this.editor);
  }

  /** The result's "Showing n of m rows" line. */
  get showing(): Locator {
    return gridShowing(this.editor);
  }

  /** The result's "page / pages" line. */
  get pageLine(): Locator {
    return gridPage(this.editor);
  }

  /** Goes to a page of the result with its button (`First`, `Last`, `Next`). */
  async goToPage(which: 'First' | 'Last' | 'Next'): Promise<void> {
    await this.editor.getByTitle(`${which} Page`).click();
  }

  /** Sorts by a column with a click on its header; each click turns the order round. */
  async sortBy(column: string): Promise<void> {
    await this.editor.getByTitle(`Sort by ${column}`).click();
  }

  /** Types into the search field over the result. */
  async search(text: string): Promise<void> {
    await resultSearch(this.editor).fill(text);
  }

  /** The drawn rows of the result. */
  get rows(): Locator {
    return this.editor.locator(`tbody ${RESULT_ROWS}`);
  }

  /** The texts of one drawn row's cells, the row number first. */
  cellsOf(row: Locator): Promise<string[]> {
    return row.locator('td').allTextContents();
  }

  /** A cell of one drawn row, by its column (the row number is 0). */
  cellOf(row: Locator, column: number): Locator {
    return row.locator('td').nth(column);
  }

  /** A drawn cell by its row's place and its column. */
  cell(row: number, column: number): Locator {
    return cell(this.editor, row, column);
  }

  /** The body of the result on screen. */
  get body(): Locator {
    return this.editor.locator('tbody');
  }

  /** The texts of every drawn cell of the result, row by row. */
  bodyCells(): Promise<string[]> {
    return this.body.locator('td').allTextContents();
  }

  /** Drags the result's scroll bar to its end. */
  async scrollToEnd(): Promise<void> {
    await gridScroller(this.grid).evaluate((el) => (el.scrollTop = el.scrollHeight));
  }

  /** Waits until the drawn rows fill the grid's visible height. */
  rowsFillView(what: string): Promise<RowCover> {
    return rowsFillView(this.grid, RESULT_ROWS, what);
  }

  /**
   * Runs the text again and clicks a column's sort the moment the new result is drawn, while its sort
   * ranks are still being built in idle time.
   */
  async rerunAndSortAtOnce(column: string): Promise<void> {
    await this.page.evaluate(
      (title) =>
        new Promise<void>((resolve) => {
          const grid = () => document.querySelector('[data-testid=results-grid]');
          let gone = false;
          const tick = () => {
            if (!grid()) gone = true;
            const sort = gone ? grid()?.querySelector<HTMLElement>(`[title="${title}"]`) : null;
            if (sort) {
              sort.click();
              resolve();
            } else requestAnimationFrame(tick);
          };
          document.querySelector<HTMLElement>('[data-testid=run-button]')!.click();
          tick();
        }),
      `Sort by ${column}`,
    );
  }

  /** The badge of a result that cannot be edited. */
  get readOnlyBadge(): Locator {
    return this.editor.getByTestId('grid-readonly');
  }

  /** The line saying why a result cannot be edited. */
  get gridNotice(): Locator {
    return this.editor.getByTestId('grid-notice');
  }

  /** Opens a cell's editor with a double click. */
  async openCell(row: number, column: number): Promise<void> {
    await this.cell(row, column).dblclick();
  }

  /** Edits a cell: types `value` and keeps it with Enter. */
  async editCell(row: number, column: number, value: string): Promise<void> {
    await this.openCell(row, column);
    await typeInCell(this.editor, value);
  }

  /** The field of a cell being edited. */
  get cellEditor(): Locator {
    return cellEditor(this.editor);
  }

  // ---- explain and history ----

  /** Explains the text with the visual EXPLAIN; the plan's view once it is shown. */
  async explain(): Promise<Locator> {
    await this.editor.getByTitle('Explain Query Execution Plan (Visual EXPLAIN)').click();
    const view = this.editor.getByTestId('visual-explain');
    await view.waitFor();
    return view;
  }

  /** The cards of the plan's steps. */
  explainCards(view: Locator): Locator {
    return view.getByTestId('explain-card');
  }

  /** A step of the plan named `name`. */
  planStep(view: Locator, name: string): Locator {
    return view.getByText(name);
  }

  /** Opens the history of the tab's runs; its newest entry. */
  async openHistory(): Promise<Locator> {
    await this.editor.getByTitle('Query Execution History').click();
    return this.page.getByTestId('history-entry').first();
  }

  // ---- saved queries ----

  /** Saves the text with Ctrl+S; the save dialog. */
  async saveByKey(): Promise<SaveQueryDialog> {
    await this.page.keyboard.press('ControlOrMeta+S');
    return new SaveQueryDialog(this.page);
  }

  /** Saves the text under a new name with Save Query As; the save dialog. */
  async saveAs(): Promise<SaveQueryDialog> {
    await this.editor.getByTitle('Save Query As...').click();
    return new SaveQueryDialog(this.page);
  }

  /** Opens the saved queries of the tab's database (of the newest tab after a reload). */
  async openSavedQueries(): Promise<void> {
    await this.page.getByTitle('Saved Queries for this Database').last().click();
  }

  /** The cards of the saved queries list. */
  get savedQueries(): Locator {
    return this.page.getByTestId('saved-query-card');
  }

  /** Deletes a saved query from its card, confirming. */
  async deleteSavedQuery(name: string): Promise<void> {
    await this.savedQueries.filter({ hasText: name }).getByTitle('Delete Query').click();
    await this.page.getByRole('button', { name: 'Delete Query', exact: true }).last().click();
  }
}

/** The dialog that names a query to save. */
export class SaveQueryDialog {
  constructor(readonly page: Page) {}

  get root(): Locator {
    return this.page.getByTestId('save-query-modal');
  }

  /** The name the dialog proposes. */
  name(): Promise<string> {
    return this.root.getByLabel('Query Name').inputValue();
  }

  /** Saves and waits for the dialog to close. */
  async save(): Promise<void> {
    await this.root.getByText('Save Query', { exact: true }).click();
    await this.root.waitFor({ state: 'detached' });
  }
}

/** The confirmation a query tab shows before it runs a statement that changes data or structure. */
export class StatementConfirmation {
  constructor(readonly page: Page) {}

  get root(): Locator {
    return statementConfirmation(this.page);
  }

  /** A statement's kind as the confirmation names it (DROP, VACUUM INTO …). */
  names(kind: string): Locator {
    return this.root.getByText(kind, { exact: true });
  }

  async execute(): Promise<void> {
    await this.root.getByText('Execute Statement').click();
  }

  async cancel(): Promise<void> {
    await this.root.getByText('Cancel (Esc)').click();
  }

  /** What the PIN prompt over it says after a wrong PIN. */
  get pinAlert(): Locator {
    return this.page.getByRole('alert');
  }

  /** Cancels the PIN prompt over it. */
  async cancelPin(): Promise<void> {
    await this.page.getByRole('button', { name: 'Cancel', exact: true }).click();
  }
}
