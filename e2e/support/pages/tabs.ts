// The workspace's tab strip.
import type { Page } from 'playwright-core';

/** The titles of every open tab, in strip order. */
export const tabTitles = (page: Page): Promise<(string | null)[]> =>
  page.locator('[data-tab-id]').evaluateAll((els) => els.map((e) => e.getAttribute('title')));

/** The title of the selected tab. */
export const activeTab = (page: Page): Promise<string | null> =>
  page.locator('[data-tab-id][aria-selected="true"]').getAttribute('title');

/** Brings the tab whose name starts with `title` to the front. */
export async function showTab(page: Page, title: string): Promise<void> {
  await page
    .getByTestId('tab-bar')
    .getByRole('tab', { name: new RegExp(`^${title}`) })
    .click();
}
