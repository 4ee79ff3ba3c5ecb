// The toasts at the top right that report an action's outcome.
import type { Locator, Page } from 'playwright-core';

/** A shown toast whose text holds `text` (a string, or a pattern). */
export const toast = (page: Page, text: string | RegExp): Locator =>
  page.getByTestId('toast-stack').getByRole('status').filter({ hasText: text });
