// The user menu in the header, the profile and security dialog it opens (name, avatar, the PIN's set and
// change), and the audit log viewer (its records, chips, search, download, rotated files and clearing).
import type { Download, Locator, Page } from 'playwright-core';

/** The header's user menu button (it shows the profile's name and avatar). */
export const userMenuButton = (page: Page): Locator => page.getByTestId('user-menu-button');

/** Picks an item of the header's user menu. */
export async function fromUserMenu(page: Page, item: string): Promise<void> {
  await userMenuButton(page).click();
  await page.getByRole('menuitem', { name: item }).click();
}

/** The avatar the user menu button shows. */
export const menuAvatar = (page: Page): Locator => userMenuButton(page).locator('img');

/** The profile and security dialog, opened from the user menu. */
export class ProfileDialog {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByTestId('profile-security-dialog');
  }

  static async open(page: Page): Promise<ProfileDialog> {
    await fromUserMenu(page, 'Profile & Security PIN...');
    return new ProfileDialog(page);
  }

  setName(name: string): Promise<void> {
    return this.dialog.getByLabel('Full Name / Alias').fill(name);
  }

  /** Picks an image for the avatar. */
  pickAvatar(file: { name: string; mimeType: string; buffer: Buffer }): Promise<void> {
    return this.dialog.getByTestId('avatar-input').setInputFiles(file);
  }

  /** The avatar the dialog shows. */
  get avatar(): Locator {
    return this.dialog.getByTestId('profile-avatar');
  }

  saveProfile(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Save Profile' }).click();
  }

  showPinTab(): Promise<void> {
    return this.dialog.getByRole('tab', { name: 'PIN & Danger Zone' }).click();
  }

  /** A PIN field: `current`, `new` or `confirm`. */
  pinField(which: 'current' | 'new' | 'confirm'): Locator {
    return this.page.getByTestId(`pin-${which}`);
  }

  /** Types a new PIN and its confirmation. */
  async enterNewPin(pin: string, confirm = pin): Promise<void> {
    await this.pinField('new').fill(pin);
    await this.pinField('confirm').fill(confirm);
  }

  /** Sets the first PIN with Save & Activate PIN. */
  async activatePin(pin: string, confirm = pin): Promise<void> {
    await this.enterNewPin(pin, confirm);
    await this.dialog.getByRole('button', { name: 'Save & Activate PIN' }).click();
  }

  /** Changes the PIN with Update PIN; `current` is what is typed as the current one. */
  async changePin(current: string, pin: string): Promise<void> {
    await this.pinField('current').fill(current);
    await this.enterNewPin(pin);
    await this.updatePin();
  }

  updatePin(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Update PIN' }).click();
  }

  /** Waits until the dialog says `text`. */
  async waitForText(text: string): Promise<void> {
    await this.dialog.getByText(text).waitFor();
  }

  close(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Close' }).click();
  }
}

/** The audit log viewer, opened from the user menu. */
export class AuditViewer {
  readonly dialog: Locator;
  constructor(readonly page: Page) {
    this.dialog = page.getByTestId('audit-log-dialog');
  }

  /** Opens the viewer and waits for its table and its folder line. */
  static async open(page: Page): Promise<AuditViewer> {
    await fromUserMenu(page, 'Audit Log Activity Trail...');
    const viewer = new AuditViewer(page);
    await viewer.dialog.getByTestId('audit-table').waitFor();
    await viewer.dialog.getByText('Folder (Local):').waitFor();
    return viewer;
  }

  /** The folder the viewer says the records are kept in. */
  folder(): Promise<string | null> {
    return this.dialog.getByTestId('audit-folder').textContent();
  }

  /** The texts of the shown records. */
  rowTexts(): Promise<string[]> {
    return this.dialog.getByTestId('audit-row').allTextContents();
  }

  /** The shown record whose text holds `text`. */
  row(text: string): Locator {
    return this.dialog.getByTestId('audit-row').filter({ hasText: text });
  }

  /** Opens a record's details; the executed statement they show. */
  async openDetails(row: Locator): Promise<string | null> {
    await row.click();
    await this.dialog.getByText('Executed SQL Statement:').waitFor();
    return this.dialog.getByTestId('audit-sql').textContent();
  }

  /** Narrows the records to a category with its chip (`ALL` shows them all). */
  pickCategory(category: string): Promise<void> {
    return this.dialog.getByTestId(`audit-chip-${category}`).click();
  }

  search(text: string): Promise<void> {
    return this.dialog.getByPlaceholder('Search SQL query, action...').fill(text);
  }

  /** Downloads today's log with its button. */
  async downloadToday(): Promise<Download> {
    const [download] = await Promise.all([
      this.page.waitForEvent('download'),
      this.dialog.getByRole('button', { name: "Download Today's Log" }).click(),
    ]);
    return download;
  }

  /** Shows the rotated files tab (its name holds the count, e.g. "Rotated Files (1)"). */
  showRotatedFiles(name: RegExp): Promise<void> {
    return this.dialog.getByRole('tab', { name }).click();
  }

  /** Waits until a rotated file's row shows its size in KB. */
  async waitForRotatedFileSize(): Promise<void> {
    await this.dialog.getByTestId('audit-file-row').getByText(/KB$/).waitFor();
  }

  showActivityTrail(): Promise<void> {
    return this.dialog.getByRole('tab', { name: /Activity Trail/ }).click();
  }

  /** Asks to clear the in-memory view (a PIN prompt follows). */
  clearView(): Promise<void> {
    return this.dialog.getByTitle('Clear in-memory view').click();
  }
}
