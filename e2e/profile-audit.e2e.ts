// The profile and security dialog and the audit viewer against the real service: a PIN is set and
// changed in the dialog, guards a DELETE in the query tab, and the records of all of it are read in
// the viewer, downloaded, and cleared from the view through the PIN (the file on disk keeps them).
import { describe, expect, test } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { callService, callServiceText } from './support/service';
import { savedSqliteConnection, siteForFlows, sqliteFileForFlows } from './support/site';
import { poll } from './support/wait';
import { openApp, queryLink } from './support/pages/app';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { bindQueryTab, executeStatement, queryEditor, runQuery } from './support/pages/query';
import { toast } from './support/pages/toasts';
import { AuditViewer, ProfileDialog, menuAvatar, userMenuButton } from './support/pages/profile';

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

describe('profile, PIN and audit trail', () => {
  test('set and change the PIN, guard a DELETE with it, read the records, download them and clear the view', async () => {
    const sql = 'DELETE FROM customers WHERE id = 3';
    const { page } = await openApp(site.browser, site.url, { downloads: true, query: queryLink(sql, 'main') });

    // Profile: a name, then the PIN set and changed.
    const profile = await ProfileDialog.open(page);
    await profile.setName('Rina');
    await profile.pickAvatar({
      name: 'big.png',
      mimeType: 'image/png',
      buffer: Buffer.alloc(2 * 1024 * 1024 + 1),
    });
    await toast(page, 'Image size should be less than 2MB').waitFor();
    expect(await profile.avatar.count()).toBe(0);
    await profile.pickAvatar({
      name: 'me.png',
      mimeType: 'image/png',
      buffer: Buffer.from(ONE_PIXEL_PNG, 'base64'),
    });
    await profile.avatar.waitFor();
    await profile.saveProfile();
    await toast(page, 'Profile updated successfully').waitFor();
    await poll(
      () => userMenuButton(page).textContent(),
      (t) => !!t?.includes('Rina'),
      'the menu to follow',
    );
    expect(await menuAvatar(page).getAttribute('src')).toBe(`data:image/png;base64,${ONE_PIXEL_PNG}`);

    await profile.showPinTab();
    await profile.activatePin('12 ');
    await profile.waitForText('PIN must be at least 4 digits');
    await profile.activatePin('2468');
    await profile.waitForText('Change Security PIN');
    await profile.waitForText('High-Risk Actions PIN Protected');

    await profile.changePin('0000', '1357');
    await profile.waitForText('Incorrect current PIN');
    await profile.changePin('2468', '1357');
    await poll(
      () => profile.pinField('current').inputValue(),
      (v) => v === '',
      'the form to empty',
    );
    const stored = await page.evaluate(() => [
      localStorage.getItem('zorva_security_pin_hash'),
      localStorage.getItem('zorva_user_profile'),
    ]);
    expect(stored[0]).toMatch(/^pbkdf2-sha256\$600000\$/);
    expect(JSON.parse(stored[1]!)).toMatchObject({ name: 'Rina', isPinEnabled: true });
    await profile.close();
    // The dialog's own PIN checks write no audit records.
    expect((await auditLogs()).filter((r) => r.category === 'SECURITY' || r.category === 'DANGER')).toEqual([]);

    // The DELETE in the query tab: confirmation, a wrong PIN, then the new PIN.
    const editor = queryEditor(page);
    await bindQueryTab(editor, 'Shop', 'main');
    await runQuery(editor);
    await executeStatement(page);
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
    const viewer = await AuditViewer.open(page);
    expect(await viewer.folder()).toBe(path.join(site.service.dataDir, 'audit'));
    const texts = await poll(
      () => viewer.rowTexts(),
      (t) => t.some((x) => x.includes(sql)),
      'the DELETE record',
    );
    expect(texts.find((x) => x.includes('PIN VERIFICATION FAILED'))).toContain('BLOCKED');
    expect(texts.some((x) => x.includes('DANGER') && x.includes('SUCCESS'))).toBe(true);
    const deleteRow = viewer.row(sql);
    expect(await deleteRow.textContent()).toContain('Shop');
    expect(await viewer.openDetails(deleteRow)).toBe(sql);
    await viewer.pickCategory('SECURITY');
    await poll(
      () => viewer.rowTexts(),
      (t) => t.length === 1 && t[0].includes('PIN VERIFICATION FAILED'),
      'the SECURITY chip',
    );
    await viewer.pickCategory('ALL');
    await viewer.search('id = 3');
    await poll(
      () => viewer.rowTexts(),
      (t) => t.length === 1,
      'the local search',
    );
    await viewer.search('');

    // Today's log downloads as the service wrote it, with no profile secret in it.
    const download = await viewer.downloadToday();
    expect(download.suggestedFilename()).toBe(`audit-${new Date().toISOString().slice(0, 10)}.log`);
    const text = fs.readFileSync((await download.path())!, 'utf8');
    expect(text).toContain('"action":"DELETE"');
    expect(text).toContain('PIN VERIFICATION FAILED');
    expect(text).not.toContain('Never-In-Audit-1');
    await viewer.showRotatedFiles(/Rotated Files \(1\)/);
    await viewer.waitForRotatedFileSize();
    await viewer.showActivityTrail();

    // Clearing the view asks for the PIN; the files keep every record.
    await viewer.clearView();
    await authorize(page, '1357');
    await poll(
      () => viewer.rowTexts(),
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
