// Remote hosts as a user reaches them from the sidebar's SSH tab: a server's card, the host-key question
// at first contact, the terminal, the SFTP browser (its listing, upload, menu, download, drag-out and
// transfer card) and the remote file editor.
import { expect } from 'vitest';
import type { Download, Locator, Page } from 'playwright-core';
import { openApp } from './app';

/** The sidebar's SSH tab of a page on the front end, listing the saved SSH servers. */
export class SshServers {
  constructor(readonly page: Page) {}

  /** Opens the front end at `url` on a new page of `browser` and shows its SSH tab with the server `name` on it. */
  static async open(
    browser: Parameters<typeof openApp>[0],
    url: string,
    name: string,
    viewport = { width: 1400, height: 900 },
  ): Promise<SshServers> {
    const { page } = await openApp(browser, url, { viewport });
    await page.getByTestId('sidebar-tab-ssh').click();
    const servers = new SshServers(page);
    await servers.card(name).waitFor({ timeout: 20_000 });
    return servers;
  }

  /** The card of a saved server. */
  card(name: string): Locator {
    return this.page.getByTestId('ssh-card').filter({ hasText: name });
  }

  /** Opens a terminal on the server with its card's Terminal button. */
  async openTerminal(name: string): Promise<Terminal> {
    await this.card(name).getByRole('button', { name: 'Terminal' }).click();
    return new Terminal(this.page);
  }

  /** Opens the SFTP browser on the server with its card's SFTP button. */
  async openSftp(name: string): Promise<SftpBrowser> {
    await this.card(name).getByRole('button', { name: 'SFTP' }).click();
    return new SftpBrowser(this.page);
  }

  /** The question asked at first contact with a host whose key is not yet recorded, once it shows. */
  async hostKeyQuestion(): Promise<HostKeyQuestion> {
    const dialog = this.page.getByRole('dialog', { name: 'Trust this SSH host key?' });
    await dialog.waitFor({ timeout: 20_000 });
    return new HostKeyQuestion(dialog);
  }
}

/** The host-key question: the fingerprint shown and the answer. */
export class HostKeyQuestion {
  constructor(readonly dialog: Locator) {}

  /** The fingerprint the question shows. */
  fingerprint(): Promise<string | null> {
    return this.dialog.getByTestId('confirm-item').textContent();
  }

  trust(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Trust and connect' }).click();
  }
}

/** A terminal tab on a remote host. */
export class Terminal {
  readonly view: Locator;
  constructor(readonly page: Page) {
    this.view = page.getByTestId('ssh-terminal');
  }

  /** Waits until the status line reads `status` ("Connected", "Disconnected"). */
  async waitForStatus(status: string): Promise<void> {
    await expect.poll(() => this.view.getByTestId('terminal-status').textContent(), { timeout: 20_000 }).toBe(status);
  }

  /** Clicks into the terminal and types `text` (a line ends with "\n"). */
  async type(text: string): Promise<void> {
    await this.view.getByTestId('terminal-area').click();
    await this.page.keyboard.type(text);
  }

  /** What the terminal's screen shows. */
  screen(): Promise<string | null> {
    return this.view.locator('.xterm-rows').textContent();
  }

  /** Waits until the screen shows `text`. */
  async waitForText(text: string): Promise<void> {
    await expect.poll(() => this.screen(), { timeout: 15_000 }).toContain(text);
  }
}

/** The SFTP browser of a remote host. */
export class SftpBrowser {
  readonly panel: Locator;
  constructor(readonly page: Page) {
    this.panel = page.getByTestId('sftp-browser');
  }

  /** The folder the path box shows. */
  folder(): Promise<string> {
    return this.panel.getByTestId('sftp-path').inputValue();
  }

  /** Waits until the first listing shows the folder `folder`. */
  async waitForFolder(folder: string): Promise<void> {
    await expect.poll(() => this.folder(), { timeout: 20_000 }).toBe(folder);
  }

  /** Types a folder into the path box and goes there with Enter. */
  async goTo(folder: string): Promise<void> {
    await this.panel.getByTestId('sftp-path').fill(folder);
    await this.panel.getByTestId('sftp-path').press('Enter');
  }

  /** The listing's row of an entry. */
  row(name: string): Locator {
    return this.panel.locator(`[data-testid="sftp-row"][data-name="${name}"]`);
  }

  /** The listing's "n item(s)" line. */
  count(): Promise<string | null> {
    return this.panel.getByTestId('sftp-count').textContent();
  }

  /** Uploads a local file through the page's file picker. */
  upload(file: string): Promise<void> {
    return this.panel.getByTestId('sftp-upload-input').setInputFiles(file);
  }

  /** Picks an item of an entry's context menu. */
  async fromMenu(name: string, item: string): Promise<void> {
    await this.row(name).click({ button: 'right' });
    await this.page.getByTestId('sftp-menu').getByRole('menuitem', { name: item }).click();
  }

  /** The rename dialog, opened from an entry's menu. */
  async openRename(name: string): Promise<Locator> {
    await this.fromMenu(name, 'Rename');
    const dialog = this.page.getByRole('dialog', { name: 'Rename Item' });
    await dialog.waitFor();
    return dialog;
  }

  /** Types the new name into the rename dialog and confirms it. */
  async confirmRename(dialog: Locator, to: string): Promise<void> {
    await dialog.getByTestId('sftp-dialog-input').fill(to);
    await dialog.getByRole('button', { name: 'Confirm' }).click();
  }

  /** Deletes an entry from its menu, past the confirmation. */
  async delete(name: string): Promise<void> {
    await this.fromMenu(name, 'Delete');
    await this.page.getByRole('button', { name: 'Delete Permanently' }).click();
  }

  /** Selects an entry and downloads it with the Download button; the browser's download. */
  async download(name: string): Promise<Download> {
    await this.row(name).click();
    const [download] = await Promise.all([
      this.page.waitForEvent('download', { timeout: 15_000 }),
      this.panel.getByRole('button', { name: 'Download' }).click(),
    ]);
    return download;
  }

  /** Drags an entry out of the window; what the drag carries as its download link ("mime:name:url"). */
  dragOut(name: string): Promise<string> {
    return this.row(name).evaluate((el) => {
      const data = new DataTransfer();
      el.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
      el.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
      return data.getData('DownloadURL');
    });
  }

  /** Opens a file in the remote editor with a double click; the editor, once its text is there. */
  async edit(name: string): Promise<RemoteEditor> {
    await this.row(name).dblclick();
    const editor = new RemoteEditor(this.page, name);
    await editor.text.waitFor({ timeout: 15_000 });
    return editor;
  }

  /** Brings the SFTP browser's tab back to the front. */
  show(): Promise<void> {
    return this.page.getByTestId('tab-bar').getByText(/^SFTP/).first().click();
  }

  /** The card of a background transfer, once it shows. */
  async transferCard(): Promise<Locator> {
    const card = this.page.getByTestId('transfer-progress');
    await card.waitFor({ timeout: 15_000 });
    return card;
  }

  /** Cancels the transfer with its card's button. */
  cancelTransfer(card: Locator): Promise<void> {
    return card.getByTitle('Cancel Transfer').click();
  }

  /** Waits until the page says `text` (on the transfer card or in a toast). */
  async waitForMessage(text: string): Promise<void> {
    await this.page.getByText(text).first().waitFor({ timeout: 15_000 });
  }
}

/** The remote file editor of one file. */
export class RemoteEditor {
  readonly view: Locator;
  readonly text: Locator;
  constructor(
    readonly page: Page,
    name: string,
  ) {
    this.view = page.getByTestId('remote-file-editor').filter({ hasText: name });
    this.text = this.view.locator('.cm-content');
  }

  /** Types `text` at the end of the file. */
  async typeAtEnd(text: string): Promise<void> {
    await this.text.click();
    await this.page.keyboard.press('Control+End');
    await this.page.keyboard.type(text);
  }

  /** Saves with Ctrl+S. */
  save(): Promise<void> {
    return this.page.keyboard.press('Control+s');
  }

  /** Whether the editor says it has unsaved changes. */
  async unsaved(): Promise<boolean> {
    return (await this.view.getByText('Unsaved changes').count()) === 1;
  }
}
