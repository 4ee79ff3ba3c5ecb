// The workspace's tab strip.
import type { Locator, Page } from 'playwright-core';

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

/** The strip's tabs whose text holds `text`. */
export const tabNamed = (page: Page, text: string): Locator => page.locator('[data-tab-id]', { hasText: text });

/** A tab of the strip by its id. */
export const tabWithId = (page: Page, id: string): Locator => page.locator(`[data-tab-id="${id}"]`);

/** The id of the selected tab. */
export const activeTabId = (page: Page): Promise<string | null> =>
  page.locator('[data-tab-id][aria-selected="true"]').getAttribute('data-tab-id');
