// A MongoDB collection's tab: opened from the tree, its counter, pages, filter, document cards and the
// document editor for insert and edit.
import type { Locator, Page } from 'playwright-core';
import { databaseNames, dbNode, expandConnection, tableRow } from './tree';

/** The document editor (insert or edit). */
export class DocumentEditor {
  constructor(readonly dialog: Locator) {}

  /** The JSON the editor holds. */
  text(): Promise<string> {
    return this.dialog.getByLabel('Document JSON').inputValue();
  }

  /** Types `json` over the editor's text and saves it. */
  async save(json: string): Promise<void> {
    await this.dialog.getByLabel('Document JSON').fill(json);
    await this.dialog.getByRole('button', { name: 'Save' }).click();
  }
}

/** The tab of one collection. */
export class MongoCollection {
  readonly view: Locator;
  constructor(readonly page: Page) {
    this.view = page.getByTestId('mongo-collection-view');
  }

  /** Opens a connection, its database and the collection from the tree, with double clicks. */
  static async open(page: Page, conn: string, database: string, collection: string): Promise<MongoCollection> {
    await expandConnection(page, conn);
    const db = dbNode(page, conn, database);
    await db.waitFor({ timeout: 20_000 });
    await databaseNames(db).dblclick();
    const row = tableRow(db, collection);
    await row.waitFor();
    await row.dblclick();
    const tab = new MongoCollection(page);
    await tab.view.waitFor();
    return tab;
  }

  /** The collection's name on the tab's badge. */
  badge(): Promise<string | null> {
    return this.view.getByTestId('mongo-collection-badge').textContent();
  }

  /** The "Showing a - b of n docs" line. */
  counter(): Promise<string | null> {
    return this.view.getByTestId('mongo-counter').textContent();
  }

  /** The "_id: …" lines of the shown cards, in order. */
  ids(): Promise<string[]> {
    return this.view.getByTestId('mongo-card-id').allTextContents();
  }

  /** The shown document cards. */
  get cards(): Locator {
    return this.view.getByTestId('mongo-card');
  }

  /** The "_id: …" line of a card. */
  cardId(card: Locator): Promise<string | null> {
    return card.getByTestId('mongo-card-id').textContent();
  }

  async setPageSize(size: string): Promise<void> {
    await this.view.getByLabel('Page size').selectOption(size);
  }

  get nextPageButton(): Locator {
    return this.view.getByRole('button', { name: 'Next page' });
  }

  nextPage(): Promise<void> {
    return this.nextPageButton.click();
  }

  previousPage(): Promise<void> {
    return this.view.getByRole('button', { name: 'Previous page' }).click();
  }

  /** Opens the editor for a new document with Insert Document. */
  async insertDocument(): Promise<DocumentEditor> {
    await this.view.getByRole('button', { name: 'Insert Document' }).click();
    return new DocumentEditor(this.page.getByRole('dialog', { name: 'Insert New MongoDB Document' }));
  }

  /** Opens the first shown document in the editor with its Edit button. */
  async editDocument(): Promise<DocumentEditor> {
    await this.view.getByTitle('Edit Document').click();
    return new DocumentEditor(this.page.getByRole('dialog', { name: 'Edit MongoDB Document' }));
  }

  /** Asks to delete the first shown document with its Delete button; waits for the PIN prompt naming its id. */
  async deleteDocument(id: string): Promise<void> {
    await this.view.getByTitle('Delete Document').click();
    await this.page.getByText(`DELETE DOCUMENT (_id: ${id})`).waitFor();
  }

  /** Types a filter and runs it with Enter. */
  async filter(filter: string): Promise<void> {
    await this.view.getByLabel('Filter').fill(filter);
    await this.view.getByLabel('Filter').press('Enter');
  }

  /** Types a filter and runs it with the Find button. */
  async find(filter: string): Promise<void> {
    await this.view.getByLabel('Filter').fill(filter);
    await this.view.getByRole('button', { name: 'Find' }).click();
  }

  /** Waits until the query error shows; what it says. */
  async queryError(): Promise<string | null> {
    await this.view.getByText('Query Error').waitFor();
    return this.view.getByTestId('mongo-error').textContent();
  }

  /** Waits until the tab says `text`. */
  async waitForText(text: string): Promise<void> {
    await this.view.getByText(text).waitFor();
  }
}
