// Remote hosts in Debian's Chromium against the built front end, the real service and the test script's
// sshd: the terminal, the SFTP browser and the remote editor. Every change is checked on the server's disk.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { openApp } from './support/pages/app';
import { expectNoAxeFindings } from './support/pages/axe';
import { haveSshd, ownBySshUser, recordedSshdKey, sshdFingerprint, sshProfile } from './support/pages/ssh';

const env = process.env;

let browser: Browser;
let site: StaticServer;
let service: RunningService;
let work: string;
let local: string;

async function openPage(): Promise<Page> {
  const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
  await page.getByTestId('sidebar-tab-ssh').click();
  await page.getByTestId('ssh-card').filter({ hasText: 'E2E SSH' }).waitFor({ timeout: 20_000 });
  return page;
}

describe.runIf(haveSshd)('Remote hosts', () => {
  beforeAll(async () => {
    work = path.join(env.ZORVA_TEST_SSH_HOME!, `e2e-${process.pid}`);
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work);
    fs.writeFileSync(path.join(work, 'notes.txt'), 'first line\n');
    fs.writeFileSync(path.join(work, 'old name.txt'), 'rename me');
    fs.writeFileSync(path.join(work, 'dos.ini'), 'line one\r\nline two');
    ownBySshUser(work);
    local = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-remote-e2e-'));
    site = await serveDist();
    // The sshd is met for the first time in the first flow.
    service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')], sshdUnknown: true });
    const saved = await callService(service, '/connections', sshProfile());
    expect(saved.success).toBe(true);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await service?.stop();
    await site?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
    if (local) fs.rmSync(local, { recursive: true, force: true });
  });

  test('the terminal asks about the host key at first contact, then runs what is typed', async () => {
    const page = await openPage();
    await page.getByTestId('ssh-card').filter({ hasText: 'E2E SSH' }).getByRole('button', { name: 'Terminal' }).click();
    // First contact: the host's fingerprint is shown and nothing is recorded until it is trusted.
    const question = page.getByRole('dialog', { name: 'Trust this SSH host key?' });
    await question.waitFor({ timeout: 20_000 });
    expect(await question.getByTestId('confirm-item').textContent()).toBe(sshdFingerprint());
    expect(recordedSshdKey(service.dataDir)).toBeUndefined();
    await question.getByRole('button', { name: 'Trust and connect' }).click();
    const terminal = page.getByTestId('ssh-terminal');
    await expect
      .poll(() => terminal.getByTestId('terminal-status').textContent(), { timeout: 20_000 })
      .toBe('Connected');
    await terminal.getByTestId('terminal-area').click();
    await page.keyboard.type(`cd '${work}' && echo "made-$((6*7))" > typed.txt && cat typed.txt\n`);
    await expect.poll(() => terminal.locator('.xterm-rows').textContent(), { timeout: 15_000 }).toContain('made-42');
    await expectNoAxeFindings(page, 'SSH terminal');
    expect(fs.readFileSync(path.join(work, 'typed.txt'), 'utf8')).toBe('made-42\n');
    // The shell ending closes the session.
    await page.keyboard.type('exit\n');
    await expect
      .poll(() => terminal.getByTestId('terminal-status').textContent(), { timeout: 15_000 })
      .toBe('Disconnected');
    await expect.poll(() => terminal.locator('.xterm-rows').textContent()).toContain('[Connection to host closed]');
    // The key recorded is the server's own.
    expect(fs.readFileSync(path.join(path.dirname(env.ZORVA_TEST_SSH_KEY!), 'host_ed25519.pub'), 'utf8')).toContain(
      ` ${recordedSshdKey(service.dataDir)} `,
    );
    await page.close();
  });

  test('the SFTP browser uploads, renames, downloads and deletes; the editor saves', async () => {
    const page = await openPage();
    await page.getByTestId('ssh-card').filter({ hasText: 'E2E SSH' }).getByRole('button', { name: 'SFTP' }).click();
    const browserPanel = page.getByTestId('sftp-browser');
    // The first listing is the home folder; the path box moves to the test's folder.
    await expect
      .poll(() => browserPanel.getByTestId('sftp-path').inputValue(), { timeout: 20_000 })
      .toBe(fs.realpathSync(env.ZORVA_TEST_SSH_HOME!));
    await browserPanel.getByTestId('sftp-path').fill(work);
    await browserPanel.getByTestId('sftp-path').press('Enter');
    const row = (name: string) => browserPanel.locator(`[data-testid="sftp-row"][data-name="${name}"]`);
    await row('notes.txt').waitFor();
    await expectNoAxeFindings(page, 'SFTP browser');

    // Upload through the page's file picker.
    const upload = path.join(local, 'up ✓.txt');
    fs.writeFileSync(upload, 'uploaded from the page\n');
    await browserPanel.getByTestId('sftp-upload-input').setInputFiles(upload);
    await row('up ✓.txt').waitFor({ timeout: 15_000 });
    expect(fs.readFileSync(path.join(work, 'up ✓.txt'), 'utf8')).toBe('uploaded from the page\n');

    // Rename through the context menu.
    await row('old name.txt').click({ button: 'right' });
    await page.getByTestId('sftp-menu').getByRole('menuitem', { name: 'Rename' }).click();
    const dialog = page.getByRole('dialog', { name: 'Rename Item' });
    await dialog.waitFor();
    await expectNoAxeFindings(page, 'SFTP rename dialog');
    await dialog.getByTestId('sftp-dialog-input').fill('new name.txt');
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await row('new name.txt').waitFor({ timeout: 15_000 });
    expect(fs.existsSync(path.join(work, 'old name.txt'))).toBe(false);
    expect(fs.readFileSync(path.join(work, 'new name.txt'), 'utf8')).toBe('rename me');

    // Download: the browser gets the file's bytes.
    await row('new name.txt').click();
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 15_000 }),
      browserPanel.getByRole('button', { name: 'Download' }).click(),
    ]);
    const saved = path.join(local, 'downloaded.txt');
    await download.saveAs(saved);
    expect(fs.readFileSync(saved, 'utf8')).toBe('rename me');

    // Dragged out of the window: the drag carries a link with a ticket made at its start, good once,
    // and never the service token.
    const dragged = await row('new name.txt').evaluate((el) => {
      const data = new DataTransfer();
      el.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
      el.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
      return data.getData('DownloadURL');
    });
    const link = dragged.slice(dragged.indexOf(':http') + 1);
    expect(link).toMatch(/[?&]ticket=[0-9a-f]{64}$/);
    expect(link).not.toContain('token=');
    const first = await fetch(link);
    expect(first.status).toBe(200);
    expect(await first.text()).toBe('rename me');
    expect((await fetch(link)).status).toBe(401);

    // Delete, after the confirmation.
    await row('up ✓.txt').click({ button: 'right' });
    await page.getByTestId('sftp-menu').getByRole('menuitem', { name: 'Delete' }).click();
    await page.getByRole('button', { name: 'Delete Permanently' }).click();
    await expect.poll(() => row('up ✓.txt').count(), { timeout: 15_000 }).toBe(0);
    expect(fs.existsSync(path.join(work, 'up ✓.txt'))).toBe(false);

    // Edit a file: a double-click opens the editor; Ctrl+S writes it back.
    await row('notes.txt').dblclick();
    const editor = page.getByTestId('remote-file-editor').filter({ hasText: 'notes.txt' });
    await editor.locator('.cm-content').waitFor({ timeout: 15_000 });
    await editor.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('added in the editor ✓');
    await expect.poll(() => editor.getByText('Unsaved changes').count()).toBe(1);
    await expectNoAxeFindings(page, 'remote file editor');
    await page.keyboard.press('Control+s');
    await expect
      .poll(() => fs.readFileSync(path.join(work, 'notes.txt'), 'utf8'), { timeout: 15_000 })
      .toBe('first line\nadded in the editor ✓');
    await expect.poll(() => editor.getByText('Unsaved changes').count()).toBe(0);

    // A file with CRLF line breaks and no final one keeps both when saved.
    await page.getByTestId('tab-bar').getByText(/^SFTP/).first().click();
    await row('dos.ini').dblclick();
    const dos = page.getByTestId('remote-file-editor').filter({ hasText: 'dos.ini' });
    await dos.locator('.cm-content').waitFor({ timeout: 15_000 });
    await dos.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' ✓');
    await page.keyboard.press('Control+s');
    await expect
      .poll(() => fs.readFileSync(path.join(work, 'dos.ini'), 'utf8'), { timeout: 15_000 })
      .toBe('line one\r\nline two ✓');
    await page.close();
  });

  test('Cancel during an upload over a file stops it: the file stays as it was, nothing else is left', async () => {
    const original = Buffer.alloc(1024 * 1024, 'o');
    fs.writeFileSync(path.join(work, 'big.bin'), original);
    ownBySshUser(work);
    const big = path.join(local, 'big.bin');
    fs.writeFileSync(big, Buffer.alloc(300 * 1024 * 1024, 'n'));
    const before = fs.readdirSync(work).sort();
    const page = await openPage();
    await page.getByTestId('ssh-card').filter({ hasText: 'E2E SSH' }).getByRole('button', { name: 'SFTP' }).click();
    const browserPanel = page.getByTestId('sftp-browser');
    await browserPanel.getByTestId('sftp-path').fill(work);
    await browserPanel.getByTestId('sftp-path').press('Enter');
    await browserPanel.locator('[data-testid="sftp-row"][data-name="big.bin"]').waitFor({ timeout: 20_000 });
    await expect.poll(() => browserPanel.getByTestId('sftp-count').textContent()).toMatch(/^\d+ item\(s\)$/);
    await browserPanel.getByTestId('sftp-upload-input').setInputFiles(big);
    const card = page.getByTestId('transfer-progress');
    await card.waitFor({ timeout: 15_000 });
    await expect.poll(() => card.textContent()).toContain('Background Upload');
    await card.getByTitle('Cancel Transfer').click();
    await page.getByText('Transfer cancelled').first().waitFor({ timeout: 15_000 });
    await page.getByText('Upload cancelled by user').first().waitFor({ timeout: 15_000 });
    // Whatever the service had written is gone, and it writes nothing more.
    await new Promise((r) => setTimeout(r, 1000));
    expect(fs.readdirSync(work).sort()).toEqual(before);
    expect(fs.readFileSync(path.join(work, 'big.bin')).equals(original)).toBe(true);
    await page.close();
  });
});
