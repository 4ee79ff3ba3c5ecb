// Browser flows of the shared core services in Debian's Chromium: the PIN guard with its audit
// records, the text context menu on a React-controlled field, and the transport's calls to the real
// service across origins (and its text when no service listens). The page is a small harness built
// from e2e/fixtures/core-harness.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import fs from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { SERVICE_PORT, startService } from './support/service';
import net from 'node:net';
import { buildFixturePage } from './support/harness';
import { poll } from './support/wait';
import { pinField as pinPrompt, wrongPinMessage } from './support/pages/pin';
import { legacyPinHash } from '../frontend/core/pin/store';

let browser: Browser;
let site: StaticServer;
let pageDir: string;

beforeAll(async () => {
  pageDir = await buildFixturePage('core-harness');
  site = await serveDist(pageDir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  if (pageDir) fs.rmSync(pageDir, { recursive: true, force: true });
});

interface AuditSent {
  category: string;
  action: string;
  target: string;
  user: string;
  status: string;
  details: string;
}

async function openHarness(): Promise<{ page: Page; audits: AuditSent[] }> {
  const page = await browser.newPage();
  const audits: AuditSent[] = [];
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url() === 'http://127.0.0.1:39808/api/audit/record')
      audits.push(req.postDataJSON());
  });
  await page.goto(site.url);
  return { page, audits };
}

const logLines = (page: Page) => page.getByTestId('log').locator('li').allTextContents();

const until = <T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string) => poll(read, ok, what, 10_000);

describe('core services in Chromium', () => {
  test('PIN-guarded deletion with an old-form PIN: Escape, wrong PIN, right PIN, audit records, upgrade', async () => {
    const service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
    try {
      await pinFlow();
    } finally {
      await service.stop();
    }
  });

  async function pinFlow() {
    const { page, audits } = await openHarness();
    // The service answers each audit record (or says the audit trail is not available yet): the page
    // reaches it across origins and the answer, whatever it is, never blocks the guard.
    const answers: unknown[] = [];
    page.on('response', async (res) => {
      if (res.request().method() === 'POST' && res.url() === 'http://127.0.0.1:39808/api/audit/record') {
        answers.push(await res.json().catch(() => 'unreadable'));
      }
    });
    await page.evaluate((hash) => {
      localStorage.setItem('zorva_security_pin_hash', hash);
      localStorage.setItem('zorva_user_profile', JSON.stringify({ name: 'Ana', isPinEnabled: true }));
    }, legacyPinHash('2468'));
    await page.reload();

    await page.getByRole('button', { name: 'Delete connection' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete', exact: true }).click();
    const pinField = pinPrompt(page);
    await pinField.waitFor();
    await expect(page.getByTestId('pin-action').textContent()).resolves.toBe(
      'Delete Connection on connection "prod-db"',
    );

    await page.keyboard.press('Escape');
    await expect(pinField.isVisible()).resolves.toBe(true);
    await expect(
      page.getByText('Are you sure you want to permanently delete the connection:').isVisible(),
    ).resolves.toBe(true);

    await pinField.fill('1111');
    await pinField.press('Enter');
    await wrongPinMessage(page).waitFor();
    await until(
      async () => audits.length,
      (n) => n >= 1,
      'the BLOCKED audit record',
    );
    expect(audits[0]).toEqual({
      category: 'SECURITY',
      action: 'PIN VERIFICATION FAILED',
      target: 'Delete Connection on connection "prod-db"',
      user: 'Ana',
      status: 'BLOCKED',
      details: 'Incorrect PIN entered for action: Delete Connection on connection "prod-db"',
    });
    expect(await logLines(page)).toEqual([]);

    await pinField.fill(' 2468 ');
    await pinField.press('Enter');
    const lines = await until(
      () => logLines(page),
      (l) => l.length === 1,
      'the deletion to run',
    );
    expect(lines).toEqual(['deleted']);
    await until(
      async () => audits.length,
      (n) => n >= 2,
      'the SUCCESS audit record',
    );
    expect(audits[1]).toMatchObject({
      category: 'DANGER',
      action: 'Delete Connection on connection "prod-db"',
      status: 'SUCCESS',
      user: 'Ana',
    });

    const stored = await page.evaluate(() => localStorage.getItem('zorva_security_pin_hash'));
    expect(stored).toMatch(/^pbkdf2-sha256\$600000\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);

    // After a reload the upgraded record guards a destructive confirmation; a cancelled PIN leaves it open.
    await page.reload();
    await page.getByRole('button', { name: 'Flush' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await pinField.waitFor();
    await page
      .getByRole('dialog')
      .filter({ hasText: 'Enter Security PIN' })
      .getByRole('button', { name: 'Cancel' })
      .click();
    await expect(page.getByTestId('confirm-message').textContent()).resolves.toBe('All keys go.');
    await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
    await pinField.fill('2468');
    await pinField.press('Enter');
    const after = await until(
      () => logLines(page),
      (l) => l.length === 1,
      'the flush to run',
    );
    expect(after).toEqual(['flushed']);
    await until(
      async () => answers.length,
      (n) => n >= 3,
      'the service to answer the audit records',
    );
    for (const answer of answers) expect(answer).toHaveProperty('success');
    await page.close();
  }

  test('the text menu writes through a React-controlled field', async () => {
    const { page } = await openHarness();
    await page.getByLabel('Field').click({ button: 'right' });
    await page.getByRole('menuitem', { name: /UPPERCASE/ }).click();
    await expect(page.getByTestId('field-state').textContent()).resolves.toBe('HELLO WORLD');
    await expect(page.getByRole('menu').count()).resolves.toBe(0);
    await page.close();
  });

  test('calls reach the real service across origins; with it stopped they fail with the connection text', async () => {
    const taken = await new Promise<boolean>((resolve) => {
      const socket = net.connect({ host: '127.0.0.1', port: SERVICE_PORT });
      socket.once('connect', () => {
        socket.destroy();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    });
    expect(taken, `port ${SERVICE_PORT} must be free for this test`).toBe(false);
    const { page } = await openHarness();
    await page.getByRole('button', { name: 'Load connections' }).click();
    await until(
      () => logLines(page),
      (l) => l.length === 1,
      'the call with no service',
    );
    const service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
    try {
      await page.getByRole('button', { name: 'Load connections' }).click();
      const lines = await until(
        () => logLines(page),
        (l) => l.length === 2,
        'the call to the service',
      );
      expect(lines[1]).toMatch(/^list:\d+$/);
    } finally {
      await service.stop();
    }
    const unreachable =
      'error:Gagal terhubung ke backend ZorvaSQL (http://127.0.0.1:39808). Pastikan aplikasi terpasang di folder /Applications.';
    expect((await logLines(page))[0]).toBe(unreachable);
    await page.close();
  });
});
