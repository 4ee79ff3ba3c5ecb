// Comparison and diagrams: the header's Diff/Sync menu, the Schema Diff and Table Data Diff dialogs, the
// ER diagram viewer with its exports, and the schema documents from a database's menu.
import type { Download, Locator, Page } from 'playwright-core';

/** Picks an item of the header's Diff/Sync menu. */
export async function openDiffMenu(page: Page, item: string): Promise<void> {
  await page.getByRole('button', { name: /Diff\/Sync/ }).click();
  await page.getByText(item, { exact: true }).click();
}

export class SchemaDiffDialog {
  constructor(readonly page: Page) {}

  /** Opens the dialog from the Diff/Sync menu. */
  static async open(page: Page): Promise<SchemaDiffDialog> {
    await openDiffMenu(page, 'Schema Diff & Sync');
    return new SchemaDiffDialog(page);
  }

  get root(): Locator {
    return this.page.getByRole('dialog', { name: 'Schema Diff' });
  }

  get sourceDatabase(): Locator {
    return this.root.getByLabel('Source (Reference Schema) database');
  }

  get targetConnection(): Locator {
    return this.root.getByLabel('Target (To Update) connection');
  }

  get targetDatabase(): Locator {
    return this.root.getByLabel('Target (To Update) database');
  }

  /** How many of the target database's options hold `name`. */
  targetDatabaseOptions(name: string): Promise<number> {
    return this.targetDatabase.locator('option', { hasText: name }).count();
  }

  /** Picks the target connection by its label in the list ("name (environment)"). */
  async pickTargetConnection(label: string): Promise<void> {
    await this.targetConnection.selectOption({ label });
  }

  async compare(): Promise<void> {
    await this.root.getByRole('button', { name: 'Compare Schemas' }).click();
  }

  /** The differences found (those the search lets through). */
  get items(): Locator {
    return this.root.getByTestId('schema-diff-item');
  }

  /** The Synchronize Now button, whose name carries the count of chosen statements. */
  syncButton(count: number): Locator {
    return this.root.getByRole('button', { name: `Synchronize Now (${count})` });
  }

  async search(text: string): Promise<void> {
    await this.root.getByPlaceholder('Search table or column...').fill(text);
  }

  /** Chooses every difference the search lets through. */
  async chooseAll(): Promise<void> {
    await this.root.getByRole('button', { name: 'All' }).click();
  }

  /** The synchronisation script of the chosen differences. */
  script(): Promise<string | null> {
    return this.root.getByTestId('schema-diff-script').textContent();
  }

  /** A text of the dialog. */
  text(text: string): Locator {
    return this.root.getByText(text);
  }

  /** Synchronises the `count` chosen statements; the confirmation's question follows. */
  async synchronize(count: number): Promise<void> {
    await this.syncButton(count).click();
  }

  /** The confirmation's question. */
  question(text: string): Locator {
    return this.page.getByText(text, { exact: false });
  }

  async confirmSync(): Promise<void> {
    await this.page.getByRole('button', { name: 'Run Synchronization' }).click();
  }
}

/** The two sides of a table data comparison, as the dialog labels them. */
export type DataDiffSide = 'Source (Reference)' | 'Target (To Sync)';

export class DataDiffDialog {
  constructor(readonly page: Page) {}

  /** Opens the dialog from the Diff/Sync menu. */
  static async open(page: Page): Promise<DataDiffDialog> {
    await openDiffMenu(page, 'Table Data Diff');
    return new DataDiffDialog(page);
  }

  get root(): Locator {
    return this.page.getByRole('dialog', { name: 'Table Data Diff' });
  }

  async pickDatabase(side: DataDiffSide, database: string): Promise<void> {
    await this.root.getByLabel(`${side} database`).selectOption(database);
  }

  /** How many of a side's table options hold `table` (the list arrives from the service). */
  tableOptions(side: DataDiffSide, table: string): Promise<number> {
    return this.root.getByLabel(`${side} table`).locator('option', { hasText: table }).count();
  }

  async pickTable(side: DataDiffSide, table: string): Promise<void> {
    await this.root.getByLabel(`${side} table`).selectOption(table);
  }

  async compare(): Promise<void> {
    await this.root.getByRole('button', { name: 'Compare', exact: true }).click();
  }

  /** The rows that differ (those the filter lets through). */
  get cards(): Locator {
    return this.root.getByTestId('data-diff-card');
  }

  /** Leaves out the rows only the target holds with the "removed" filter. */
  async toggleRemoved(): Promise<void> {
    await this.root.getByRole('button', { name: /^removed/ }).click();
  }

  /** Opens the statements in a query tab; waits for the dialog to close. */
  async openInQueryTab(): Promise<void> {
    await this.root.getByRole('button', { name: 'Open in Query Tab' }).click();
    await this.root.waitFor({ state: 'detached' });
  }
}

export class ErdViewer {
  constructor(readonly page: Page) {}

  /** Opens the diagram from a database's menu (`name` is the database's label in the tree). */
  static async open(page: Page, name: Locator): Promise<ErdViewer> {
    await name.click({ button: 'right' });
    await page.getByRole('menuitem', { name: /Open ER Diagram/ }).click();
    const viewer = new ErdViewer(page);
    await viewer.root.waitFor();
    return viewer;
  }

  get root(): Locator {
    return this.page.getByTestId('erd-viewer');
  }

  /** The tables' cards (those the search lets through). */
  get cards(): Locator {
    return this.root.getByTestId('erd-card');
  }

  /** The "n Tables • m Relations" line. */
  counts(): Promise<string | null> {
    return this.root.getByTestId('erd-counts').textContent();
  }

  /** The relations' lines. */
  get relations(): Locator {
    return this.root.locator('path[marker-end]');
  }

  /** A table's card header, by which the card is dragged. */
  cardHeader(table: string): Locator {
    return this.root.locator(`[data-table="${table}"] [data-testid="erd-card-header"]`);
  }

  /** Drags a table's card by its header, `dx`, `dy` pixels, with the mouse. */
  async dragCard(table: string, dx: number, dy: number): Promise<void> {
    const box = await this.cardHeader(table).boundingBox();
    await this.page.mouse.move(box!.x + 20, box!.y + 10);
    await this.page.mouse.down();
    await this.page.mouse.move(box!.x + 20 + dx, box!.y + 10 + dy, { steps: 5 });
    await this.page.mouse.up();
  }

  async search(text: string): Promise<void> {
    await this.root.getByPlaceholder('Search table or column...').fill(text);
  }

  /** Exports the diagram with its button (`Export PNG`, `SVG`); the download. */
  async export(button: string, { exact = false }: { exact?: boolean } = {}): Promise<Download> {
    const [download] = await Promise.all([
      this.page.waitForEvent('download'),
      this.root.getByRole('button', { name: button, exact }).click(),
    ]);
    return download;
  }
}

/** Writes the schema document from a database's menu (`Export to PDF...`, `Export to Word...`); the download. */
export async function exportSchemaDocs(page: Page, name: Locator, item: string): Promise<Download> {
  await name.click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Export Schema Docs' }).hover();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 60_000 }),
    page.getByRole('menuitem', { name: item }).click(),
  ]);
  return download;
}
