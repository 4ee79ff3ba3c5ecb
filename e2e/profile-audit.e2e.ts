// The profile and security dialog and the audit viewer against the real service: a PIN is set and
// changed in the dialog, guards a DELETE in the query tab, and the records of all of it are read in
// the viewer, downloaded, and cleared from the view through the PIN (the file on disk keeps them).
import { describe, expect, test } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { callService, callServiceText } from './support/service';
import { savedSqliteConnection, siteForFlows, sqliteFileForFlows } from './support/site';
import { poll } from './support/wait';
import { openApp, queryLink } from './support/pages/app';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { bindQueryTab, queryEditor, runQuery, statementConfirmation } from './support/pages/query';
import { toast } from './support/pages/toasts';

const shop = sqliteFileForFlows(
  'audit',
  () =>
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO customers VALUES (1, 'Ayu'), (2, 'Budi'), (3, 'Citra');",
);
const site = siteForFlows({ service: true });
savedSqliteConnection(site, shop, 'Shop', { environment: 'local', password: 'Never-In-Audit-1' });

const ONE_PIXEL_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const sqlite = shop.sqlite;

interface Logged {
  action: string;
  category: string;
  status: string;
  query?: string;
  user?: string;
  connection?: string;
}
const auditLogs = async () => (await callService<{ logs: Logged[] }>(site.service, '/audit/logs?limit=1000')).logs;

async function openMenuItem(page: Page, name: string) {
  await page.getByTestId('user-menu-button').click();
  await page.getByRole('menuitem', { name }).click();
}

async function fillPin(page: Page, testId: string, value: string) {
  await page.getByTestId(testId).fill(value);
}

async function rowTexts(dialog: Locator): Promise<string[]> {
  return dialog.getByTestId('audit-row').allTextContents();
}

describe('profile, PIN and audit trail', () => {
  test('set and change the PIN, guard a DELETE with it, read the records, download them and clear the view', async () => {
    const sql = 'DELETE FROM customers WHERE id = 3';
    const { page } = await openApp(site.browser, site.url, { downloads: true, query: queryLink(sql, 'main') });

    // Profile: a name, then the PIN set and changed.
    await openMenuItem(page, 'Profile & Security PIN...');
    const dialog = page.getByTestId('profile-security-dialog');
    await dialog.getByLabel('Full Name / Alias').fill('Rina');
    const avatarInput = dialog.getByTestId('avatar-input');
    await avatarInput.setInputFiles({
      name: 'big.png',
      mimeType: 'image/png',
      buffer: Buffer.alloc(2 * 1024 * 1024 + 1),
    });
    await toast(page, 'Image size should be less than 2MB').waitFor();
    expect(await dialog.getByTestId('profile-avatar').count()).toBe(0);
    await avatarInput.setInputFiles({
      name: 'me.png',
      mimeType: 'image/png',
      buffer: Buffer.from(ONE_PIXEL_PNG, 'base64'),
    });
    await dialog.getByTestId('profile-avatar').waitFor();
    await dialog.getByRole('button', { name: 'Save Profile' }).click();
    await toast(page, 'Profile updated successfully').waitFor();
    await poll(
      () => page.getByTestId('user-menu-button').textContent(),
      (t) => !!t?.includes('Rina'),
      'the menu to follow',
    );
    expect(await page.getByTestId('user-menu-button').locator('img').getAttribute('src')).toBe(
      `data:image/png;base64,${ONE_PIXEL_PNG}`,
    );

    await dialog.getByRole('tab', { name: 'PIN & Danger Zone' }).click();
    await fillPin(page, 'pin-new', '12 ');
    await fillPin(page, 'pin-confirm', '12 ');
    await dialog.getByRole('button', { name: 'Save & Activate PIN' }).click();
    await dialog.getByText('PIN must be at least 4 digits').waitFor();
    await fillPin(page, 'pin-new', '2468');
    await fillPin(page, 'pin-confirm', '2468');
    await dialog.getByRole('button', { name: 'Save & Activate PIN' }).click();
    await dialog.getByText('Change Security PIN').waitFor();
    await dialog.getByText('High-Risk Actions PIN Protected').waitFor();

    await fillPin(page, 'pin-current', '0000');
    await fillPin(page, 'pin-new', '1357');
    await fillPin(page, 'pin-confirm', '1357');
    await dialog.getByRole('button', { name: 'Update PIN' }).click();
    await dialog.getByText('Incorrect current PIN').waitFor();
    await fillPin(page, 'pin-current', '2468');
    await dialog.getByRole('button', { name: 'Update PIN' }).click();
    await poll(
      () => page.getByTestId('pin-current').inputValue(),
      (v) => v === '',
      'the form to empty',
    );
    const stored = await page.evaluate(() => [
      localStorage.getItem('zorva_security_pin_hash'),
      localStorage.getItem('zorva_user_profile'),
    ]);
    expect(stored[0]).toMatch(/^pbkdf2-sha256\$600000\$/);
    expect(JSON.parse(stored[1]!)).toMatchObject({ name: 'Rina', isPinEnabled: true });
    await dialog.getByRole('button', { name: 'Close' }).click();
    // The dialog's own PIN checks write no audit records.
    expect((await auditLogs()).filter((r) => r.category === 'SECURITY' || r.category === 'DANGER')).toEqual([]);

    // The DELETE in the query tab: confirmation, a wrong PIN, then the new PIN.
    const editor = queryEditor(page);
    await bindQueryTab(editor, 'Shop', 'main');
    await runQuery(editor);
    await statementConfirmation(page).getByText('Execute Statement').click();
    await authorize(page, '2468');
    await wrongPinMessage(page).waitFor();
    expect(sqlite('SELECT count(*) FROM customers WHERE id = 3')).toBe('1');
    await authorize(page, '1357');
    await poll(
      () => sqlite('SELECT count(*) FROM customers WHERE id = 3'),
      (v) => v === '0',
      'the row to go',
    );

    // The viewer shows the service's record of the DELETE and the PIN request's two records.
    await openMenuItem(page, 'Audit Log Activity Trail...');
    const viewer = page.getByTestId('audit-log-dialog');
    await viewer.getByTestId('audit-table').waitFor();
    await viewer.getByText('Folder (Local):').waitFor();
    expect(await viewer.getByTestId('audit-folder').textContent()).toBe(path.join(site.service.dataDir, 'audit'));
    const texts = await poll(
      () => rowTexts(viewer),
      (t) => t.some((x) => x.includes(sql)),
      'the DELETE record',
    );
    expect(texts.find((x) => x.includes('PIN VERIFICATION FAILED'))).toContain('BLOCKED');
    expect(texts.some((x) => x.includes('DANGER') && x.includes('SUCCESS'))).toBe(true);
    const deleteRow = viewer.getByTestId('audit-row').filter({ hasText: sql });
    expect(await deleteRow.textContent()).toContain('Shop');
    await deleteRow.click();
    await viewer.getByText('Executed SQL Statement:').waitFor();
    expect(await viewer.getByTestId('audit-sql').textContent()).toBe(sql);
    await viewer.getByTestId('audit-chip-SECURITY').click();
    await poll(
      () => rowTexts(viewer),
      (t) => t.length === 1 && t[0].includes('PIN VERIFICATION FAILED'),
      'the SECURITY chip',
    );
    await viewer.getByTestId('audit-chip-ALL').click();
    await viewer.getByPlaceholder('Search SQL query, action...').fill('id = 3');
    await poll(
      () => rowTexts(viewer),
      (t) => t.length === 1,
      'the local search',
    );
    await viewer.getByPlaceholder('Search SQL query, action...').fill('');

    // Today's log downloads as the service wrote it, with no profile secret in it.
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      viewer.getByRole('button', { name: "Download Today's Log" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe(`audit-${new Date().toISOString().slice(0, 10)}.log`);
    const text = fs.readFileSync((await download.path())!, 'utf8');
    expect(text).toContain('"action":"DELETE"');
    expect(text).toContain('PIN VERIFICATION FAILED');
    expect(text).not.toContain('Never-In-Audit-1');
    await viewer.getByRole('tab', { name: /Rotated Files \(1\)/ }).click();
    await viewer.getByTestId('audit-file-row').getByText(/KB$/).waitFor();
    await viewer.getByRole('tab', { name: /Activity Trail/ }).click();

    // Clearing the view asks for the PIN; the files keep every record.
    await viewer.getByTitle('Clear in-memory view').click();
    await authorize(page, '1357');
    await poll(
      () => rowTexts(viewer),
      (t) => t.some((x) => x.includes('CLEAR AUDIT LOG VIEW')) && !t.some((x) => x.includes(sql)),
      'the cleared view',
    );
    const after = await auditLogs();
    expect(after.some((r) => r.query === sql)).toBe(false);
    const file = await callServiceText(site.service, '/audit/download');
    expect(file).toContain(sql);
    expect(file).toContain('Reset in-memory audit trail');
    await page.close();
  });
});
