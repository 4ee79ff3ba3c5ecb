// The security PIN: the record the PIN store keeps, and the prompt that asks for it before a guarded action.
import crypto from 'node:crypto';
import type { Locator, Page } from 'playwright-core';

/** A PIN record as the PIN store writes it, with few rounds so the flows stay quick. */
export function pinRecord(pin: string): string {
  const salt = crypto.randomBytes(16);
  const hash = crypto.pbkdf2Sync(pin, salt, 1000, 32, 'sha256');
  return `pbkdf2-sha256$1000$${salt.toString('base64')}$${hash.toString('base64')}`;
}

/** The PIN prompt's field. */
export const pinField = (page: Page): Locator => page.getByPlaceholder('••••');

/** Types `pin` into the prompt and authorizes the action with its button. */
export async function authorize(page: Page, pin: string): Promise<void> {
  await pinField(page).fill(pin);
  await page.getByRole('button', { name: 'Authorize Action' }).click();
}

/** What the prompt says after a wrong PIN. */
export const wrongPinMessage = (page: Page): Locator => page.getByText('Incorrect security PIN. Please try again.');
