// The connection dialog: opened from the header, its connection test and its save.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';

/** The connection dialog while it is open. */
export const connectionDialog = (page: Page): Locator => page.getByRole('dialog', { name: 'Connection' });

/** Opens a new connection in the dialog with the header's Connection button; the dialog. */
export async function newConnection(page: Page): Promise<Locator> {
  await page.getByTestId('app-header').getByRole('button', { name: 'Connection', exact: true }).click();
  return connectionDialog(page);
}

/** The outcome line of the dialog's last connection test. */
export const testResult = (dialog: Locator): Locator => dialog.getByTestId('connection-test-result');

/** Runs the dialog's connection test and waits until its outcome line matches `expected`. */
export async function testConnection(dialog: Locator, expected: string | RegExp): Promise<void> {
  await dialog.getByRole('button', { name: 'Test Connection' }).click();
  await expect.poll(() => testResult(dialog).textContent(), { timeout: 20_000 }).toMatch(expected);
}

/** Saves the connection with the dialog's Save button. */
export const saveConnection = (dialog: Locator): Promise<void> =>
  dialog.getByRole('button', { name: 'Save', exact: true }).click();
