// The workspace frame: the welcome guide, the theme, the tab strip's menu, the command palette, the
// spotlight runner, the file-drop overlay, the About and update dialogs, and the sidebar's connection list.
import type { Locator, Page } from 'playwright-core';
import { tabNamed } from './tabs';

export class Workspace {
  constructor(readonly page: Page) {}

  /** A text shown anywhere (a dialog's line, a connection's name, a probe toast). */
  text(text: string): Locator {
    return this.page.getByText(text);
  }

  /** Reloads the page and waits for the app's frame. */
  async reload(): Promise<void> {
    await this.page.reload();
    await this.page.getByTestId('app-root').waitFor();
  }

  // ---- first run and theme ----

  get welcomeGuide(): Locator {
    return this.page.getByTestId('welcome-guide');
  }

  /** Walks the welcome guide to its end with Next and closes it with Get Started. */
  async finishGuide(): Promise<void> {
    for (let i = 0; i < 3; i++) await this.page.getByRole('button', { name: 'Next' }).click();
    await this.page.getByRole('button', { name: 'Get Started' }).click();
  }

  async closeGuide(): Promise<void> {
    await this.page.getByRole('button', { name: 'Close guide' }).click();
  }

  /** Reopens the guide from the user menu's Quick Start Guide. */
  async openQuickStart(): Promise<void> {
    await this.page.getByTestId('user-menu-button').click();
    await this.page.getByRole('menuitem', { name: 'Quick Start Guide' }).click();
  }

  async switchTheme(): Promise<void> {
    await this.page.getByTestId('theme-switch').click();
  }

  /** Whether the dark theme is on. */
  isDark(): Promise<boolean> {
    return this.page.evaluate(() => document.documentElement.classList.contains('dark'));
  }

  /** The body's background colour as drawn. */
  background(): Promise<string> {
    return this.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  }

  // ---- tabs and palette ----

  /** Picks `item` from the menu of the first tab whose text holds `title`. */
  async tabMenu(title: string, item: string): Promise<void> {
    await tabNamed(this.page, title).first().click({ button: 'right' });
    await this.page.getByRole('menuitem', { name: item }).click();
  }

  /** Opens the command palette with Ctrl+K and types `text` into it. */
  async searchPalette(text: string): Promise<Locator> {
    await this.page.keyboard.press('Control+k');
    const field = this.page.getByLabel('Command', { exact: true });
    await field.waitFor();
    await field.fill(text);
    return field;
  }

  /** Runs the palette's first command for `text` with Enter and waits for the palette to close. */
  async runCommand(text: string): Promise<void> {
    await (await this.searchPalette(text)).press('Enter');
    await this.page.getByTestId('command-palette').waitFor({ state: 'detached' });
  }

  /** The texts of the palette's options. */
  paletteOptions(): Promise<string[]> {
    return this.page.getByRole('option').allInnerTexts();
  }

  // ---- dropped files ----

  get dropOverlay(): Locator {
    return this.page.getByTestId('drop-overlay');
  }

  // ---- host dialogs ----

  /** The About dialog's version line holding `text`. */
  aboutVersion(text: string): Locator {
    return this.page.getByTestId('about-version').filter({ hasText: text });
  }

  /** Clicks a button of the dialog on screen (OK, Update & Restart …). */
  async press(button: string): Promise<void> {
    await this.page.getByRole('button', { name: button }).click();
  }

  // ---- the sidebar ----

  /** What the connection list says when it cannot list the connections. */
  get connectionListProblem(): Locator {
    return this.page.getByTestId('connection-list-problem');
  }

  /** Opens a new SSH server's dialog from the sidebar's SSH tab; the dialog. */
  async newSshServer(): Promise<Locator> {
    await this.page.getByTestId('sidebar-tab-ssh').click();
    await this.page.getByTitle('Create New SSH / SFTP Server').click();
    const dialog = this.page.getByRole('dialog', { name: 'SSH server' });
    await dialog.getByText('New SSH / SFTP Server').waitFor();
    return dialog;
  }

  /** Names the server in the SSH server dialog and cancels; waits for the dialog to close. */
  async nameAndCancel(dialog: Locator, name: string): Promise<void> {
    await dialog.getByLabel('Server Name').fill(name);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
}

/** The spotlight runner, opened with Alt+Q. */
export class Spotlight {
  constructor(readonly page: Page) {}

  get root(): Locator {
    return this.page.getByTestId('spotlight');
  }

  get field(): Locator {
    return this.root.getByRole('textbox');
  }

  async open(): Promise<void> {
    await this.page.keyboard.press('Alt+q');
  }

  /** Closes it with Escape from its field and waits until it is gone. */
  async escape(): Promise<void> {
    await this.field.press('Escape');
    await this.root.waitFor({ state: 'detached' });
  }

  async close(): Promise<void> {
    await this.root.getByRole('button', { name: 'Close' }).click();
  }
}
