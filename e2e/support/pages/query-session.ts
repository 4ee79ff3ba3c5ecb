// What a query tab shows of its own session: the held mark on its tab and the status bar's transaction
// line while a transaction is open, and the question asked when such a tab is closed.
import type { Locator, Page } from 'playwright-core';
import { tabWithId } from './tabs';

/** The mark on a tab whose session holds an open transaction. */
export const heldMark = (page: Page, tab: string): Locator => tabWithId(page, tab).getByTestId('tab-held-mark');

/** The status bar's line saying a transaction is open. */
export const transactionStatus = (page: Page): Locator => page.getByTestId('status-transaction');

/** The question asked when a tab with an open transaction is closed. */
export const transactionOpenQuestion = (page: Page): Locator => page.getByRole('dialog', { name: 'Transaction Open' });

/** Answers the question with its button ("Cancel", "Roll Back" …) and waits until it is gone. */
export async function answerTransactionOpen(page: Page, answer: string): Promise<void> {
  const dialog = transactionOpenQuestion(page);
  await dialog.getByRole('button', { name: answer }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** Closes a tab with the close button on it. */
export const closeTabByButton = (page: Page, tab: string): Promise<void> =>
  tabWithId(page, tab).locator('[aria-label^="Close "]').click();

/** The panel of the tab on screen (tabs in the background keep theirs, hidden). */
export const shownTabPanel = (page: Page): Locator => page.locator('[data-tab-panel]:not([hidden])');

/** Runs the query of the tab on screen. */
export const runShownQuery = (page: Page): Promise<void> =>
  shownTabPanel(page).getByTestId('query-editor').getByTestId('run-button').click();

/** Waits until the tab on screen shows `text` (in its results, say). */
export const waitForShownText = (page: Page, text: string): Promise<void> =>
  shownTabPanel(page).getByText(text).first().waitFor();
