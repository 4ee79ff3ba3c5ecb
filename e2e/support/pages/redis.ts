// Redis: the connection dialog's Redis form, and the key manager (the key list and its type chips, adding
// keys, a key's value and TTL, deleting a key, flushing the database).
import type { Locator, Page } from 'playwright-core';

export interface RedisLogin {
  name?: string;
  host: string;
  port: string;
  user?: string;
  password?: string;
}

/** The connection dialog with Redis picked as the kind of server. */
export class RedisConnectionForm {
  constructor(readonly dialog: Locator) {}

  /** Picks Redis in an open connection dialog. */
  static async pick(dialog: Locator): Promise<RedisConnectionForm> {
    await dialog.getByRole('radio', { name: 'Redis' }).click();
    return new RedisConnectionForm(dialog);
  }

  /** Fills in the fields given. */
  async fill(login: RedisLogin): Promise<void> {
    if (login.name !== undefined) await this.dialog.getByLabel('Connection Name').fill(login.name);
    await this.dialog.getByLabel('Host / IP').fill(login.host);
    await this.dialog.getByLabel('Port').fill(login.port);
    if (login.user !== undefined) await this.dialog.getByLabel('Username (ACL / Optional)').fill(login.user);
    if (login.password !== undefined) await this.password(login.password);
  }

  async password(password: string): Promise<void> {
    await this.dialog.getByLabel('AUTH Password (Optional)').fill(password);
  }

  async defaultIndex(index: string): Promise<void> {
    await this.dialog.getByLabel('Default DB Index (0 - 15)').fill(index);
  }

  /** The form's alerts (a field's value it refuses). */
  get alerts(): Locator {
    return this.dialog.getByRole('alert');
  }

  /** An alert saying `text`. */
  alert(text: string): Locator {
    return this.alerts.getByText(text);
  }

  /** Clicks Test Connection, without waiting for an outcome. */
  async clickTest(): Promise<void> {
    await this.dialog.getByRole('button', { name: 'Test Connection' }).click();
  }
}

/** The Change Key TTL dialog. */
export class TtlDialog {
  constructor(readonly dialog: Locator) {}

  /** A text of the dialog. */
  text(text: string): Locator {
    return this.dialog.getByText(text);
  }

  /** Types a TTL and clicks Set TTL. */
  async set(seconds: string): Promise<void> {
    await this.dialog.getByLabel(/TTL in Seconds/).fill(seconds);
    await this.dialog.getByRole('button', { name: 'Set TTL' }).click();
  }

  async closed(): Promise<void> {
    await this.dialog.waitFor({ state: 'detached' });
  }
}

export class RedisManager {
  constructor(readonly page: Page) {}

  /** The manager, once it is shown. */
  static async shown(page: Page): Promise<RedisManager> {
    const manager = new RedisManager(page);
    await manager.root.waitFor();
    return manager;
  }

  get root(): Locator {
    return this.page.getByTestId('redis-manager');
  }

  /** The database index the manager is on. */
  database(): Promise<string> {
    return this.root.getByLabel('Database').inputValue();
  }

  /** The rows of the key list. */
  get keyRows(): Locator {
    return this.root.getByTestId('redis-key-row');
  }

  /** The keys the list shows, in order. */
  keyNames(): Promise<(string | null)[]> {
    return this.keyRows.evaluateAll((els) => els.map((e) => e.getAttribute('data-key')));
  }

  /** The list's count ("shown / all keys"). */
  keyCount(): Promise<string | null> {
    return this.root.getByTestId('redis-key-count').textContent();
  }

  /** A key's row. */
  row(key: string): Locator {
    return this.root.locator(`[data-testid="redis-key-row"][data-key="${key}"]`);
  }

  /** The TTL a key's row shows. */
  rowTtl(key: string): Promise<string | null> {
    return this.row(key).getByTestId('redis-key-ttl').textContent();
  }

  /** A text of the manager (the empty list's message, the placeholder of the value pane, a heading). */
  text(text: string): Locator {
    return this.root.getByText(text);
  }

  /** Adds a key with the Add dialog and waits for its row. */
  async addKey(name: string, type: string, value: string, ttl = '-1'): Promise<void> {
    await this.root.getByRole('button', { name: 'Add' }).click();
    const dialog = this.page.getByRole('dialog', { name: 'Add Redis Key' });
    await dialog.getByLabel('Key Name').fill(name);
    await dialog.getByLabel('Type').selectOption(type);
    await dialog.getByLabel('TTL (seconds, -1 for persistent)').fill(ttl);
    await dialog.getByLabel('Value').fill(value);
    await dialog.getByRole('button', { name: 'Create Key' }).click();
    await dialog.waitFor({ state: 'detached' });
    await this.row(name).waitFor();
  }

  /** Narrows the list to one type with its chip (`ALL` shows every key again). */
  async showType(type: string): Promise<void> {
    await this.root.getByRole('button', { name: type, exact: true }).click();
  }

  /** Opens a key's value with a click on its row. */
  async selectKey(key: string): Promise<void> {
    await this.row(key).click();
  }

  /** The text of the last row of a list, hash, set or sorted set value. */
  lastValueRow(): Promise<string | null> {
    return this.root.getByTestId('redis-value-table').locator('tbody tr').last().textContent();
  }

  /** The text of a string value. */
  get stringValue(): Locator {
    return this.root.getByLabel('String value');
  }

  /** The JSON Formatted toggle of a string value. */
  get jsonToggle(): Locator {
    return this.root.getByRole('button', { name: 'JSON Formatted' });
  }

  async saveValue(): Promise<void> {
    await this.root.getByRole('button', { name: 'Save Value' }).click();
  }

  /** The TTL button of the open key. */
  get ttlButton(): Locator {
    return this.root.getByTestId('redis-ttl-button');
  }

  /** Opens the open key's Change Key TTL dialog. */
  async openTtl(): Promise<TtlDialog> {
    await this.ttlButton.click();
    return new TtlDialog(this.page.getByRole('dialog', { name: 'Change Key TTL' }));
  }

  /** Deletes a key with its row's button. */
  async deleteKey(key: string): Promise<void> {
    await this.row(key).getByRole('button', { name: 'Delete Key' }).click();
  }

  /** Asks to flush the database; the PIN prompt follows. */
  async flush(): Promise<void> {
    await this.root.getByRole('button', { name: 'Flush entire DB (requires PIN)' }).click();
  }

  /** What the PIN prompt says it guards. */
  prompt(text: string): Locator {
    return this.page.getByText(text);
  }
}
