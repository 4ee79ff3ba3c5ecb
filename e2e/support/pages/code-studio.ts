// Code Studio: opened from the header, its files and editor, a run in the sandbox and its console, the
// metrics tab, the history dialog, and the session and history it keeps in local storage.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';

/** A file of the session as Code Studio stores it. */
export interface StoredFile {
  name: string;
  content: string;
  language: string;
  isDirty: boolean;
}

/** A snapshot of the history as Code Studio stores it. */
export interface StoredSnapshot {
  name: string;
  reason: string;
  content: string;
}

export class CodeStudio {
  readonly view: Locator;
  constructor(readonly page: Page) {
    this.view = page.getByTestId('code-studio');
  }

  /** Shows Code Studio on a page of the front end. */
  static async open(page: Page): Promise<CodeStudio> {
    const studio = new CodeStudio(page);
    await studio.show();
    return studio;
  }

  /** Brings Code Studio to the front with the header's button. */
  async show(): Promise<void> {
    await this.page.getByRole('button', { name: 'Code Studio', exact: true }).click();
    await this.view.waitFor();
  }

  /** Reloads the page and waits for Code Studio to come back by itself (it stays the shown view). */
  async reload(): Promise<void> {
    await this.page.reload();
    await this.page.getByTestId('app-root').waitFor();
    await this.view.waitFor();
  }

  /** The session as stored: the open files and the active one. */
  storedSession(): Promise<{ files: StoredFile[]; activeFileId: string } | null> {
    return this.page.evaluate(() => JSON.parse(localStorage.getItem('zorva_code_studio_session_v3') ?? 'null'));
  }

  /** The history's snapshots as stored, newest first. */
  storedHistory(): Promise<StoredSnapshot[]> {
    return this.page.evaluate(() => JSON.parse(localStorage.getItem('zorva_code_studio_history_v3') ?? '[]'));
  }

  /** Waits until the page says `text` (a part of it is enough). */
  async waitForText(text: string): Promise<void> {
    await this.page.getByText(text, { exact: false }).waitFor();
  }

  /** Opens a file through the browser's chooser with Open.... */
  async openFile(file: { name: string; mimeType: string; buffer: Buffer }): Promise<void> {
    const chooser = this.page.waitForEvent('filechooser');
    await this.page.getByRole('button', { name: 'Open...' }).click();
    await (await chooser).setFiles(file);
  }

  /** The language the editor is set to. */
  language(): Promise<string> {
    return this.page.getByLabel('Language').inputValue();
  }

  get editorText(): Locator {
    return this.page.locator('[data-testid="code-studio-editor"] .cm-content');
  }

  /** Presses `key` in the editor. */
  async pressInEditor(key: string): Promise<void> {
    await this.editorText.click();
    await this.page.keyboard.press(key);
  }

  /** Selects the editor's whole text and types `text` over it. */
  async replaceText(text: string): Promise<void> {
    await this.editorText.click();
    await this.page.keyboard.press('Control+A');
    await this.page.keyboard.insertText(text);
  }

  get runButton(): Locator {
    return this.page.getByRole('button', { name: 'Run', exact: true });
  }

  /** Starts a run with Run, without waiting for its end. */
  startRun(): Promise<void> {
    return this.runButton.click();
  }

  /** Runs the script and waits until Run can be pressed again. */
  async run(): Promise<void> {
    await this.startRun();
    await expect.poll(() => this.runButton.isEnabled(), { timeout: 20_000 }).toBe(true);
  }

  /** The console's whole text. */
  consoleText(): Promise<string> {
    return this.page.getByTestId('console-output').innerText();
  }

  /** The console's log lines. */
  logLines(): Promise<string[]> {
    return this.page.getByTestId('console-log').allInnerTexts();
  }

  /** The console's result line. */
  result(): Promise<string> {
    return this.page.getByTestId('console-result').innerText();
  }

  /** The console's error line. */
  error(): Promise<string> {
    return this.page.getByTestId('console-error').innerText();
  }

  /** How many open files have unsaved changes. */
  dirtyFiles(): Promise<number> {
    return this.page.getByTestId('code-file-dirty').count();
  }

  /** The names on the file tabs, in order. */
  fileTabs(): Promise<string[]> {
    return this.page.getByTestId('code-file-tab').allInnerTexts();
  }

  /** Shows a tab of the lower panel ("Console Output", "Code Metrics"). */
  showPanel(name: string): Promise<void> {
    return this.page.getByRole('tab', { name }).click();
  }

  /** The count on the History button. */
  historyBadge(): Promise<string> {
    return this.page.getByTestId('history-badge').innerText();
  }

  /** Opens the history dialog with the History button. */
  async openHistory(): Promise<Locator> {
    await this.page.getByRole('button', { name: /History/ }).click();
    const dialog = this.page.getByRole('dialog', { name: 'Code History & Unsaved Session Recovery' });
    await dialog.waitFor();
    return dialog;
  }

  /** The preview of the snapshot picked in the history dialog. */
  historyPreview(dialog: Locator): Promise<string> {
    return dialog.getByTestId('history-preview').innerText();
  }

  /** Restores the picked snapshot into a new file tab. */
  restoreToNewTab(dialog: Locator): Promise<void> {
    return dialog.getByRole('button', { name: 'Restore to New Tab' }).click();
  }
}
