// The schema explorer: the tree's menus on connections, databases and tables and the dialogs they open
// (paste, rename, empty, drop, new database, maintenance results, dump and execute-file), the tree's own
// table filter and long table lists, and the Objects tab with its inspector.
import type { Locator, Page } from 'playwright-core';
import { menuItem } from './menus';
import { connectionNode, databaseNames, tableRow } from './tree';

export class Explorer {
  constructor(readonly page: Page) {}

  // ---- menus ----

  /** Picks `item` (inside the submenu `sub`) from a table row's menu in `db`. */
  async tableMenu(db: Locator, table: string, item: string, sub?: string): Promise<void> {
    await tableRow(db, table).click({ button: 'right' });
    await menuItem(this.page, item, sub);
  }

  /** Picks `item` (inside the submenu `sub`) from a database node's menu. */
  async databaseMenu(db: Locator, item: string, sub?: string): Promise<void> {
    await databaseNames(db).click({ button: 'right' });
    await menuItem(this.page, item, sub);
  }

  /** Picks `item` from a connection's menu. */
  async connectionMenu(conn: string, item: string): Promise<void> {
    await connectionNode(this.page, conn).getByText(conn, { exact: true }).click({ button: 'right' });
    await menuItem(this.page, item);
  }

  /** Clicks a button of the confirmation on screen (Drop Table, Delete All Rows, Confirm …). */
  async confirm(button: string): Promise<void> {
    await this.page.getByRole('button', { name: button }).click();
  }

  // ---- the dialogs the menus open ----

  /** The table name the paste dialog proposes. */
  pasteName(): Promise<string> {
    return this.page.getByTestId('paste-table-name').inputValue();
  }

  /** Types the new name into the rename dialog and renames. */
  async rename(name: string): Promise<void> {
    await this.page.getByTestId('rename-table-name').fill(name);
    await this.confirm('Rename');
  }

  /** Names the new database in its dialog and creates it. */
  async createDatabase(name: string): Promise<void> {
    await this.page.getByTestId('new-database-name').fill(name);
    await this.confirm('Create Database');
  }

  /** The maintenance results dialog. */
  get maintainResults(): Locator {
    return this.page.getByTestId('maintain-results-dialog');
  }

  /** The maintenance dialog's state line. */
  maintainStatus(): Promise<string | null> {
    return this.page.getByTestId('maintain-status').textContent();
  }

  /** The result rows of the maintenance dialog. */
  get maintainRows(): Locator {
    return this.page.getByTestId('maintain-row');
  }

  /** A data transfer dialog (Dump SQL File, Execute SQL File) by its title. */
  transferDialog(title: string): Locator {
    return this.page.getByRole('dialog', { name: title });
  }

  /** The file name a transfer dialog proposes. */
  transferFile(dialog: Locator): Promise<string> {
    return dialog.getByLabel('File').inputValue();
  }

  /** Closes a transfer dialog with its Close button. */
  async closeTransfer(dialog: Locator): Promise<void> {
    await dialog.getByTitle('Close').click();
  }

  /** A text shown anywhere (an error dialog's title, a tab's name). */
  text(text: string): Locator {
    return this.page.getByText(text).first();
  }

  // ---- the tree ----

  /** Every connection the tree shows. */
  get connections(): Locator {
    return this.page.getByTestId('tree-connection');
  }

  /** Types into the filter of a database's Tables folder. */
  async filterTables(db: Locator, text: string): Promise<void> {
    await db.getByTestId('table-filter').fill(text);
  }

  /** Wheel steps over a database's table list, as a user scrolls, until it is at its end. */
  async wheelTablesToEnd(db: Locator): Promise<void> {
    const list = db.getByTestId('tables-window');
    await list.hover();
    for (let i = 0; i < 400; i++) {
      await this.page.mouse.wheel(0, 2000);
      const atEnd = await list.evaluate((el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1);
      if (atEnd) break;
    }
  }

  /** Whether a row of a table list lies inside the list's visible area. */
  inTablesWindow(row: Locator): Promise<boolean> {
    return row.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const box = el.closest('[data-testid="tables-window"]')!.getBoundingClientRect();
      return r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
    });
  }

  /** Brings the Objects tab to the front with a click on its name. */
  async showObjects(): Promise<void> {
    await this.page.getByText('Objects', { exact: true }).first().click();
  }
}

/** The Objects tab: the selected database's tables, and the inspector beside them. */
export class ObjectsTab {
  constructor(readonly page: Page) {}

  /** The tab once it is shown. */
  static async shown(page: Page): Promise<ObjectsTab> {
    const tab = new ObjectsTab(page);
    await tab.root.waitFor();
    return tab;
  }

  get root(): Locator {
    return this.page.getByTestId('objects-view');
  }

  /** A table's row. */
  row(table: string): Locator {
    return this.root.locator(`[data-table-name="${table}"]`);
  }

  /** Every table row of the list. */
  get rows(): Locator {
    return this.root.getByTestId('objects-row');
  }

  /** The tables the list shows, in order. */
  tableNames(): Promise<(string | null)[]> {
    return this.rows.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-table-name')));
  }

  /** The selected table's name. */
  selected(): Promise<string | null> {
    return this.root.locator('[aria-selected="true"]').getAttribute('data-table-name');
  }

  /** Selects a table with a click; with Shift, everything from the selected one to it. */
  async select(table: string, { shift = false }: { shift?: boolean } = {}): Promise<void> {
    await this.row(table).click(shift ? { modifiers: ['Shift'] } : {});
  }

  /** Picks `item` (inside the submenu `sub`) from a table row's menu. */
  async tableMenu(table: string, item: string, sub?: string): Promise<void> {
    await this.row(table).click({ button: 'right' });
    await menuItem(this.page, item, sub);
  }

  /** The line shown while the list loads. */
  get loading(): Locator {
    return this.root.getByText('Loading tables…');
  }

  /** A line of the inspector's DDL. */
  ddlLine(text: string): Locator {
    return this.page.getByText(text).first();
  }

  /** The whole DDL the inspector shows. */
  ddl(): Promise<string | null> {
    return this.page.getByTestId('ddl-text').getAttribute('data-ddl');
  }
}
