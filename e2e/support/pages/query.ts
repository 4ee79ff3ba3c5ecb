// The query tab: its editor, the connection and database it runs on, and running what it holds.
import type { Locator, Page } from 'playwright-core';
import { poll } from '../wait';
import { queryLink } from './app';

/** The newest query tab's editor area (toolbar, text and results). */
export const queryEditor = (page: Page): Locator => page.getByTestId('query-editor').last();

/**
 * Goes to the front end at `url` with a deep link to a new query tab holding `sql`, and binds that tab
 * to a saved connection and one of its databases; the tab's editor area.
 */
export async function openQueryTab(
  page: Page,
  url: string,
  connection: string,
  database: string,
  sql = 'SELECT 1',
): Promise<Locator> {
  await page.goto(url + queryLink(sql, database));
  const editor = queryEditor(page);
  await editor.waitFor();
  await bindQueryTab(editor, connection, database);
  return editor;
}

/** Binds the query tab to a saved connection and, once the connection lists it, one of its databases. */
export async function bindQueryTab(editor: Locator, connection: string, database: string): Promise<void> {
  await editor.getByLabel('Connection').selectOption({ label: connection });
  await poll(
    () => editor.getByLabel('Database').locator('option', { hasText: database }).count(),
    (n) => n > 0,
    'database list',
  );
  await editor.getByLabel('Database').selectOption(database);
}

/** Replaces the newest query tab's text the way a user does: select all, delete, type. */
export async function setEditorText(page: Page, text: string): Promise<void> {
  await queryEditor(page).locator('.cm-content').click();
  await page.keyboard.press('ControlOrMeta+A');
  await page.keyboard.press('Delete');
  await page.keyboard.insertText(text);
  await page.keyboard.press('Escape'); // closes a completion list if one opened
}

/** Runs what the query tab holds with its Run button. */
export const runQuery = (editor: Locator): Promise<void> => editor.getByTestId('run-button').click();

/** The text area of the editor in the tab on screen. */
export const activeEditorContent = (page: Page): Locator =>
  page.locator('[data-tab-panel]:not([hidden]) .cm-content').first();

/** The confirmation a query tab shows before it runs a statement that changes data or structure. */
export const statementConfirmation = (page: Page): Locator => page.getByTestId('confirm-query-modal');

/** Answers the statement's confirmation with Execute Statement (a PIN prompt may follow). */
export const executeStatement = (page: Page): Promise<void> =>
  statementConfirmation(page).getByText('Execute Statement').click();

/** Runs what the query tab holds and answers the confirmation with Execute Statement; waits until it closes. */
export async function runConfirmed(page: Page, editor: Locator): Promise<void> {
  await runQuery(editor);
  const confirm = statementConfirmation(page);
  await confirm.getByText('Execute Statement').click();
  await confirm.waitFor({ state: 'detached' });
}
