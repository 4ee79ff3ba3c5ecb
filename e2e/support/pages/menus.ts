// Context menus and their sub-menus, and the header's menus, as a user picks from them.
import type { Page } from 'playwright-core';

/** Clicks a menu item, hovering its sub-menu's entry first when it sits in one. */
export async function menuItem(page: Page, label: string, sub?: string): Promise<void> {
  if (sub) await page.getByRole('menuitem', { name: sub, exact: true }).hover();
  await page.getByRole('menuitem', { name: label, exact: true }).click();
}

/** Picks a tool from the header's Tools menu. */
export async function openTool(page: Page, title: string): Promise<void> {
  await page.getByRole('button', { name: /Tools/ }).first().click();
  await page.getByText(title, { exact: true }).click();
}
