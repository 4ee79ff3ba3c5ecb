// Browser flows of the shared core services in Debian's Chromium: the PIN guard with its audit
// records, the text context menu on a React-controlled field, and the transport's calls to the real
// service across origins (and its text when no service listens). The page is a small harness built
// from e2e/fixtures/core-harness.
import { describe, expect, test } from 'vitest';
import net from 'node:net';
import { SERVICE_PORT, startService } from './support/service';
import { siteForFlows } from './support/site';
import { poll } from './support/wait';
import { CoreHarness } from './support/pages/core-harness';
import { pinField as pinPrompt, wrongPinMessage } from './support/pages/pin';
import { legacyPinHash } from '../frontend/core/pin/store';

// The service is started by the flows that need it, and only while they need it.
const site = siteForFlows({ fixturePage: 'core-harness' });

const openHarness = () => CoreHarness.open(site.browser, site.url);

const until = <T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string) => poll(read, ok, what, 10_000);

describe('core services in Chromium', () => {
  test('PIN-guarded deletion with an old-form PIN: Escape, wrong PIN, right PIN, audit records, upgrade', async () => {
    const service = await startService({ allowedOrigins: [site.origin] });
    try {
      await pinFlow();
    } finally {
      await service.stop();
    }
  });

  async function pinFlow() {
    const harness = await openHarness();
    const { page, audits, answers } = harness;
    // The service answers each audit record (or says the audit trail is not available yet): the page
    // reaches it across origins and the answer, whatever it is, never blocks the guard.
    await harness.usePin(legacyPinHash('2468'), 'Ana');

    await harness.deleteConnection();
    const pinField = pinPrompt(page);
    await pinField.waitFor();
    await expect(harness.pinAction()).resolves.toBe('Delete Connection on connection "prod-db"');

    await page.keyboard.press('Escape');
    await expect(pinField.isVisible()).resolves.toBe(true);
    await expect(harness.deleteQuestionShown()).resolves.toBe(true);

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
    expect(await harness.logLines()).toEqual([]);

    await pinField.fill(' 2468 ');
    await pinField.press('Enter');
    const lines = await until(
      () => harness.logLines(),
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

    const stored = await harness.storedPin();
    expect(stored).toMatch(/^pbkdf2-sha256\$600000\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);

    // After a reload the upgraded record guards a destructive confirmation; a cancelled PIN leaves it open.
    await harness.reload();
    await harness.flush();
    await harness.confirm();
    await pinField.waitFor();
    await harness.cancelPin();
    await expect(harness.confirmMessage()).resolves.toBe('All keys go.');
    await harness.confirm();
    await pinField.fill('2468');
    await pinField.press('Enter');
    const after = await until(
      () => harness.logLines(),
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
    const harness = await openHarness();
    await harness.fromFieldMenu(/UPPERCASE/);
    await expect(harness.fieldState()).resolves.toBe('HELLO WORLD');
    await expect(harness.openMenus()).resolves.toBe(0);
    await harness.page.close();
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
    const harness = await openHarness();
    await harness.loadConnections();
    await until(
      () => harness.logLines(),
      (l) => l.length === 1,
      'the call with no service',
    );
    const service = await startService({ allowedOrigins: [site.origin] });
    try {
      await harness.loadConnections();
      const lines = await until(
        () => harness.logLines(),
        (l) => l.length === 2,
        'the call to the service',
      );
      expect(lines[1]).toMatch(/^list:\d+$/);
    } finally {
      await service.stop();
    }
    const unreachable =
      'error:Gagal terhubung ke backend ZorvaSQL (http://127.0.0.1:39808). Pastikan aplikasi terpasang di folder /Applications.';
    expect((await harness.logLines())[0]).toBe(unreachable);
    await harness.page.close();
  });
});
