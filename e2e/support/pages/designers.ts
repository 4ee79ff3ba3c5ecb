// The schema designers: the table designer (fields, indexes, the SQL it will run, its save), and the
// view and routine designers (their SQL text, its save, the error banner).
import type { Locator, Page } from 'playwright-core';
import { objectsRow } from './table-data';
import { databaseNames, dbNode, folder, treeItems } from './tree';

export class TableDesigner {
  constructor(readonly page: Page) {}

  /** Opens a new table's designer with the Objects tab's New Table. */
  static async create(page: Page): Promise<TableDesigner> {
    await page.getByRole('button', { name: 'New Table' }).first().click();
    return new TableDesigner(page);
  }

  /** Opens a table's designer with Design Table from its row's menu in the Objects tab. */
  static async design(page: Page, table: string): Promise<TableDesigner> {
    const row = objectsRow(page, table);
    await row.waitFor();
    await row.click({ button: 'right' });
    await page.getByText('Design Table', { exact: true }).click();
    return new TableDesigner(page);
  }

  /** The designer on screen (designers in background tabs keep theirs, hidden). */
  get root(): Locator {
    return this.page.locator('[data-testid="table-designer"]:visible');
  }

  async name(table: string): Promise<void> {
    await this.root.getByLabel('Table name').fill(table);
  }

  async addField(): Promise<void> {
    await this.root.getByTitle('Add Field').click();
  }

  /** The name input of the field at `n` (counted from 1). */
  fieldName(n: number): Locator {
    return this.root.getByLabel(`Name of field ${n}`);
  }

  async renameField(n: number, name: string): Promise<void> {
    await this.fieldName(n).fill(name);
  }

  async fieldType(n: number, type: string): Promise<void> {
    await this.root.getByLabel(`Type of field ${n}`).selectOption(type);
  }

  /** Adds an index on the Indexes tab; it starts on the first column. */
  async addIndex(): Promise<void> {
    await this.root.getByRole('tab', { name: /Indexes/ }).click();
    await this.root.getByTitle('Add Index').click();
  }

  /** Moves the new index from column `from` to column `to`, and sets its type and method in the panel. */
  async setIndex(from: string, to: string, type: string, method: string): Promise<void> {
    await this.root.getByRole('checkbox', { name: to, exact: true }).check();
    await this.root.getByRole('checkbox', { name: from, exact: true }).uncheck();
    await this.root.getByLabel('Index Type:').selectOption(type);
    await this.root.getByLabel('Index Method:').selectOption(method);
  }

  /** Shows the SQL Preview tab; for an existing table, its pending ALTER statements. */
  async previewSql({ alter = false }: { alter?: boolean } = {}): Promise<void> {
    await this.root.getByRole('tab', { name: /SQL Preview/ }).click();
    if (alter) await this.root.getByRole('button', { name: /Pending Alter Changes/ }).click();
  }

  /** A statement of the SQL preview matching `text`. */
  previewLine(text: RegExp): Locator {
    return this.root.getByTestId('sql-preview').getByText(text).first();
  }

  /** Saves with the toolbar's Save, whose text also carries its shortcut. */
  async save(): Promise<void> {
    await this.root.getByRole('button', { name: /^Save/ }).click();
  }

  /** The message that the structure was saved. */
  get saved(): Locator {
    return this.root.getByText('Table structure saved successfully!');
  }
}

/** The view or routine designer: one SQL text and its save. */
export class CodeDesigner {
  constructor(
    readonly page: Page,
    readonly kind: 'view' | 'routine',
  ) {}

  /**
   * Opens a view or procedure from the tree: the database opened, the folder (`views`, `procedures`)
   * opened, a double click on the item.
   */
  static async openFromTree(
    page: Page,
    conn: string,
    database: string,
    item: { folder: 'views' | 'procedures'; label: string; kind: string; name: string },
  ): Promise<CodeDesigner> {
    const db = dbNode(page, conn, database);
    await databaseNames(db).dblclick();
    await folder(db, item.folder).getByText(item.label).click();
    await treeItems(page, item.kind).getByText(item.name, { exact: true }).dblclick();
    return new CodeDesigner(page, item.kind === 'view' ? 'view' : 'routine');
  }

  get root(): Locator {
    return this.page.locator(`[data-testid="${this.kind}-designer"]:visible`);
  }

  /** A line of the SQL text matching `text`. */
  sqlLine(text: RegExp): Locator {
    return this.root.locator('.cm-content').getByText(text).first();
  }

  /** Replaces the SQL text the way a user does: select all, delete, type. */
  async replaceText(text: string): Promise<void> {
    await this.root.locator('.cm-content').click();
    await this.page.keyboard.press('Control+A');
    await this.page.keyboard.press('Delete');
    await this.page.keyboard.insertText(text);
  }

  /** Clicks the save button (its text names what is saved: "Save View", "Save PROCEDURE"). */
  async save(button: string): Promise<void> {
    await this.root.getByText(button).click();
  }

  /** The red banner of a failed save. */
  get error(): Locator {
    return this.root.getByTestId('designer-error');
  }

  /** The red banner's text matching `text`. */
  errorSaying(text: RegExp): Locator {
    return this.error.getByText(text);
  }

  /** A message shown in the designer. */
  message(text: string): Locator {
    return this.root.getByText(text);
  }

  async previewData(): Promise<void> {
    await this.root.getByText('Preview Data').click();
  }

  /** A value of the preview's rows. */
  previewValue(text: string): Locator {
    return this.root.getByText(text, { exact: true });
  }
}
