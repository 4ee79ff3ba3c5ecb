// Opening the app's dialogs the way a keyboard user does: a key, a focused button and Enter, or a menu
// (a header menu opened with Enter, a tree row's menu with Shift+F10, either walked with the arrows).
import type { Locator, Page } from 'playwright-core';
import { focused, type FocusInfo } from './keyboard';
import { poll } from '../wait';

export type Opening =
  /** Focus the button, press Enter. */
  | { button: (page: Page) => Locator }
  /** Focus `from` (or keep the focus where it is), press `key`. */
  | { key: string; from?: (page: Page) => Locator }
  /**
   * Focus `from`, open its menu with `menuKey`, move with `step` to the item whose text holds `item`
   * (then into its submenu to `sub`), press Enter.
   */
  | {
      from: (page: Page) => Locator;
      menuKey: 'Enter' | 'Shift+F10';
      step: 'Tab' | 'ArrowDown';
      item: string;
      sub?: string;
    };

const menuItemNamed = (text: string) => (f: FocusInfo) => f.role === 'menuitem' && f.name.includes(text);

async function stepUntil(page: Page, key: string, reached: (f: FocusInfo) => boolean, what: string) {
  const walked: string[] = [];
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press(key);
    const f = await focused(page);
    if (reached(f)) return;
    walked.push(`${f.role ?? f.tag} "${f.name}"`);
  }
  throw new Error(`${key} never reached ${what}; it went through:\n  ${walked.join('\n  ')}`);
}

/**
 * Opens a dialog as `how` says and returns what had the focus before: the element the focus must come
 * back to when the dialog closes (for a menu, the button or row the menu was opened from).
 */
export async function openByKeyboard(page: Page, how: Opening): Promise<FocusInfo> {
  if ('button' in how) {
    await how.button(page).focus();
    const opener = await focused(page);
    await page.keyboard.press('Enter');
    return opener;
  }
  if ('key' in how) {
    if (how.from) await how.from(page).focus();
    const opener = await focused(page);
    await page.keyboard.press(how.key);
    return opener;
  }
  await how.from(page).focus();
  const opener = await focused(page);
  await page.keyboard.press(how.menuKey);
  await stepUntil(page, how.step, menuItemNamed(how.item), `the menu item "${how.item}"`);
  if (how.sub) {
    await page.keyboard.press('ArrowRight');
    // The submenu is drawn, and takes the focus, on the next frame.
    const f = await poll(
      () => focused(page),
      (now) => now.role === 'menuitem' && !now.name.includes(how.item),
      `the submenu of "${how.item}"`,
    );
    if (!menuItemNamed(how.sub)(f))
      await stepUntil(page, 'ArrowDown', menuItemNamed(how.sub), `the submenu item "${how.sub}"`);
  }
  await page.keyboard.press('Enter');
  return opener;
}

/** The open dialog (or alert dialog) of that name. */
export const dialogNamed = (page: Page, name: string): Locator =>
  page.getByRole('dialog', { name, exact: true }).or(page.getByRole('alertdialog', { name, exact: true }));
