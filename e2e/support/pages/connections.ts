// Saved connections as a user manages them: the connection dialog's fields, a connection's edit and
// delete buttons in the sidebar, the Navicat import and the backup and restore dialog.
import type { Download, Locator, Page } from 'playwright-core';
import { connectionDialog } from './connection-dialog';
import { openTool } from './menus';
import { connectionNode } from './tree';

/** The fields of the connection dialog, and its engine and buttons. */
export class ConnectionForm {
  constructor(readonly dialog: Locator) {}

  /** Waits until the dialog's title reads `title` ("New Connection - MySQL", "Edit Connection - SQLite"). */
  async waitForTitle(title: string): Promise<void> {
    await this.dialog.getByText(title).waitFor();
  }

  /** Picks the engine with its radio button ("SQLite", "PostgreSQL" …). */
  pickEngine(engine: string): Promise<void> {
    return this.dialog.getByRole('radio', { name: engine }).click();
  }

  setSqliteFile(file: string): Promise<void> {
    return this.dialog.getByLabel('SQLite Database File Path').fill(file);
  }

  setName(name: string): Promise<void> {
    return this.dialog.getByLabel('Connection Name').fill(name);
  }

  /** Fills the server's address and login; each field given is typed over. */
  async setServer(server: { host?: string; port?: string; user?: string; password?: string }): Promise<void> {
    if (server.host !== undefined) await this.dialog.getByLabel('Host / IP').fill(server.host);
    if (server.port !== undefined) await this.dialog.getByLabel('Port').fill(server.port);
    if (server.user !== undefined) await this.dialog.getByLabel('User Name').fill(server.user);
    if (server.password !== undefined) await this.setPassword(server.password);
  }

  setPassword(password: string): Promise<void> {
    return this.dialog.getByLabel('Password', { exact: true }).fill(password);
  }

  /** Closes the dialog with Cancel and waits until it is gone. */
  async cancel(): Promise<void> {
    await this.dialog.getByRole('button', { name: 'Cancel' }).click();
    await this.dialog.waitFor({ state: 'detached' });
  }
}

/** Opens a saved connection in the dialog with its Edit button in the sidebar; the dialog's form. */
export async function editConnection(page: Page, name: string): Promise<ConnectionForm> {
  const node = connectionNode(page, name);
  await node.hover();
  await node.getByTitle('Edit Connection').click();
  return new ConnectionForm(connectionDialog(page));
}

/** Asks to delete a saved connection with its button in the sidebar and confirms (a PIN prompt may follow). */
export async function deleteConnection(page: Page, name: string): Promise<void> {
  const node = connectionNode(page, name);
  await node.hover();
  await node.getByTitle('Delete Connection').click();
  await page.getByRole('button', { name: 'Delete', exact: true }).click();
}

/** The Navicat import dialog, from the Tools menu. */
export class NavicatImport {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Migrasi Koneksi dari Navicat (.ncx)' });
  }

  static async open(page: Page): Promise<NavicatImport> {
    await openTool(page, 'Migrate Navicat (.ncx)');
    return new NavicatImport(page);
  }

  /** Picks the export file and waits until the dialog names it. */
  async pickFile(file: string, shownAs: string): Promise<void> {
    await this.dialog.getByTestId('navicat-file-input').setInputFiles(file);
    await this.dialog.getByText(shownAs).waitFor();
  }

  importConnections(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Import ke ZorvaSQL' }).click();
  }

  /** Waits until the dialog says `text` (a string, or a pattern). */
  async waitForText(text: string | RegExp): Promise<void> {
    await this.dialog.getByText(text).waitFor();
  }
}

/** The backup and restore dialog, from the Tools menu. */
export class ConnectionBackup {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByRole('dialog', { name: 'Backup & Restore Connections' });
  }

  static async open(page: Page): Promise<ConnectionBackup> {
    await openTool(page, 'Backup Connections (.json)');
    return new ConnectionBackup(page);
  }

  /** Waits until the dialog says `text`. */
  async waitForText(text: string): Promise<void> {
    await this.dialog.getByText(text).waitFor();
  }

  /** Exports the selected profiles with the button that counts them; the browser's download. */
  async exportProfiles(count: number): Promise<Download> {
    const [download] = await Promise.all([
      this.page.waitForEvent('download'),
      this.dialog.getByRole('button', { name: `Export ${count} Profile(s)` }).click(),
    ]);
    return download;
  }

  /** Shows the restore tab and picks a backup file. */
  async pickBackup(file: string): Promise<void> {
    await this.dialog.getByRole('tab', { name: 'Import / Restore' }).click();
    await this.dialog.getByTestId('backup-file-input').setInputFiles(file);
  }

  /** Restores the backup's profiles replacing every saved connection, past the confirmation. */
  async restoreReplacingAll(count: number): Promise<void> {
    await this.dialog.getByLabel(/Replace All Connections/).check();
    await this.dialog.getByRole('button', { name: `Restore ${count} Profile(s)` }).click();
    await this.page.getByRole('button', { name: 'Replace All' }).click();
  }
}
