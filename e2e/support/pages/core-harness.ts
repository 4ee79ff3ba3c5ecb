// The test page of the shared core services (e2e/fixtures/core-harness): buttons that run a guarded
// deletion and a destructive confirmation, a React-controlled field with the text menu, a call to the
// service, and the log the page writes what happened to. The audit records it sends are collected.
import type { Browser, Locator, Page } from 'playwright-core';

/** An audit record as the page sends it to the service. */
export interface AuditSent {
  category: string;
  action: string;
  target: string;
  user: string;
  status: string;
  details: string;
}

const AUDIT_RECORD = 'http://127.0.0.1:39808/api/audit/record';

export class CoreHarness {
  /** The audit records the page sent, in order. */
  readonly audits: AuditSent[] = [];
  /** The service's answers to them, in order ("unreadable" for one that is not JSON). */
  readonly answers: unknown[] = [];

  private constructor(readonly page: Page) {
    page.on('request', (req) => {
      if (req.method() === 'POST' && req.url() === AUDIT_RECORD) this.audits.push(req.postDataJSON());
    });
    page.on('response', async (res) => {
      if (res.request().method() === 'POST' && res.url() === AUDIT_RECORD)
        this.answers.push(await res.json().catch(() => 'unreadable'));
    });
  }

  /** A new page of `browser` on the harness at `url`. */
  static async open(browser: Browser, url: string): Promise<CoreHarness> {
    const harness = new CoreHarness(await browser.newPage());
    await harness.page.goto(url);
    return harness;
  }

  /** Turns the PIN on with `hash` as its stored record for the profile `name`, and reloads. */
  async usePin(hash: string, name: string): Promise<void> {
    await this.page.evaluate(
      ({ hash, name }) => {
        localStorage.setItem('zorva_security_pin_hash', hash);
        localStorage.setItem('zorva_user_profile', JSON.stringify({ name, isPinEnabled: true }));
      },
      { hash, name },
    );
    await this.page.reload();
  }

  /** The PIN record as stored now. */
  storedPin(): Promise<string | null> {
    return this.page.evaluate(() => localStorage.getItem('zorva_security_pin_hash'));
  }

  reload(): Promise<unknown> {
    return this.page.reload();
  }

  /** The lines of the page's log. */
  logLines(): Promise<string[]> {
    return this.page.getByTestId('log').locator('li').allTextContents();
  }

  private get dialog(): Locator {
    return this.page.getByRole('dialog');
  }

  /** Asks to delete the page's connection and confirms it (the PIN prompt follows). */
  async deleteConnection(): Promise<void> {
    await this.page.getByRole('button', { name: 'Delete connection' }).click();
    await this.dialog.getByRole('button', { name: 'Delete', exact: true }).click();
  }

  /** Asks to flush (a confirmation opens). */
  flush(): Promise<void> {
    return this.page.getByRole('button', { name: 'Flush' }).click();
  }

  /** Confirms the open confirmation. */
  confirm(): Promise<void> {
    return this.dialog.getByRole('button', { name: 'Confirm' }).click();
  }

  /** What the open confirmation says. */
  confirmMessage(): Promise<string | null> {
    return this.page.getByTestId('confirm-message').textContent();
  }

  /** Whether the delete confirmation's question is on screen. */
  deleteQuestionShown(): Promise<boolean> {
    return this.page.getByText('Are you sure you want to permanently delete the connection:').isVisible();
  }

  /** The action the PIN prompt names. */
  pinAction(): Promise<string | null> {
    return this.page.getByTestId('pin-action').textContent();
  }

  /** Closes the PIN prompt with its Cancel button. */
  cancelPin(): Promise<void> {
    return this.dialog.filter({ hasText: 'Enter Security PIN' }).getByRole('button', { name: 'Cancel' }).click();
  }

  /** Opens the text menu on the field and picks an item whose name matches `item`. */
  async fromFieldMenu(item: RegExp): Promise<void> {
    await this.page.getByLabel('Field').click({ button: 'right' });
    await this.page.getByRole('menuitem', { name: item }).click();
  }

  /** The field's value as React holds it. */
  fieldState(): Promise<string | null> {
    return this.page.getByTestId('field-state').textContent();
  }

  /** How many menus are open. */
  openMenus(): Promise<number> {
    return this.page.getByRole('menu').count();
  }

  loadConnections(): Promise<void> {
    return this.page.getByRole('button', { name: 'Load connections' }).click();
  }
}
