// Remote hosts in Debian's Chromium against the built front end, the real service and the test script's
// sshd: the terminal, the SFTP browser and the remote editor. Every change is checked on the server's disk.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { expectNoAxeFindings } from './support/pages/axe';
import { SshServers } from './support/pages/remote';
import { haveSshd, ownBySshUser, recordedSshdKey, sshdFingerprint, sshProfile } from './support/pages/ssh';

const env = process.env;

let work: string;
let local: string;

describe.runIf(haveSshd)('Remote hosts', () => {
  // The sshd is met for the first time in the first flow.
  const site = siteForFlows({ service: { sshdUnknown: true } });
  const openServers = () => SshServers.open(site.browser, site.url, 'E2E SSH');

  beforeAll(async () => {
    work = path.join(env.ZORVA_TEST_SSH_HOME!, `e2e-${process.pid}`);
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work);
    fs.writeFileSync(path.join(work, 'notes.txt'), 'first line\n');
    fs.writeFileSync(path.join(work, 'old name.txt'), 'rename me');
    fs.writeFileSync(path.join(work, 'dos.ini'), 'line one\r\nline two');
    ownBySshUser(work);
    local = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-remote-e2e-'));
    const saved = await callService(site.service, '/connections', sshProfile());
    expect(saved.success).toBe(true);
  });

  afterAll(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
    if (local) fs.rmSync(local, { recursive: true, force: true });
  });

  test('the terminal asks about the host key at first contact, then runs what is typed', async () => {
    const servers = await openServers();
    const terminal = await servers.openTerminal('E2E SSH');
    // First contact: the host's fingerprint is shown and nothing is recorded until it is trusted.
    const question = await servers.hostKeyQuestion();
    expect(await question.fingerprint()).toBe(sshdFingerprint());
    expect(recordedSshdKey(site.service.dataDir)).toBeUndefined();
    await question.trust();
    await terminal.waitForStatus('Connected');
    await terminal.type(`cd '${work}' && echo "made-$((6*7))" > typed.txt && cat typed.txt\n`);
    await terminal.waitForText('made-42');
    await expectNoAxeFindings(servers.page, 'SSH terminal');
    expect(fs.readFileSync(path.join(work, 'typed.txt'), 'utf8')).toBe('made-42\n');
    // The shell ending closes the session.
    await terminal.type('exit\n');
    await terminal.waitForStatus('Disconnected');
    await terminal.waitForText('[Connection to host closed]');
    // The key recorded is the server's own.
    expect(fs.readFileSync(path.join(path.dirname(env.ZORVA_TEST_SSH_KEY!), 'host_ed25519.pub'), 'utf8')).toContain(
      ` ${recordedSshdKey(site.service.dataDir)} `,
    );
    await servers.page.close();
  });

  test('the SFTP browser uploads, renames, downloads and deletes; the editor saves', async () => {
    const servers = await openServers();
    const page = servers.page;
    const sftp = await servers.openSftp('E2E SSH');
    // The first listing is the home folder; the path box moves to the test's folder.
    await sftp.waitForFolder(fs.realpathSync(env.ZORVA_TEST_SSH_HOME!));
    await sftp.goTo(work);
    await sftp.row('notes.txt').waitFor();
    await expectNoAxeFindings(page, 'SFTP browser');

    // Upload through the page's file picker.
    const upload = path.join(local, 'up ✓.txt');
    fs.writeFileSync(upload, 'uploaded from the page\n');
    await sftp.upload(upload);
    await sftp.row('up ✓.txt').waitFor({ timeout: 15_000 });
    expect(fs.readFileSync(path.join(work, 'up ✓.txt'), 'utf8')).toBe('uploaded from the page\n');

    // Rename through the context menu.
    const rename = await sftp.openRename('old name.txt');
    await expectNoAxeFindings(page, 'SFTP rename dialog');
    await sftp.confirmRename(rename, 'new name.txt');
    await sftp.row('new name.txt').waitFor({ timeout: 15_000 });
    expect(fs.existsSync(path.join(work, 'old name.txt'))).toBe(false);
    expect(fs.readFileSync(path.join(work, 'new name.txt'), 'utf8')).toBe('rename me');

    // Download: the browser gets the file's bytes.
    const download = await sftp.download('new name.txt');
    const saved = path.join(local, 'downloaded.txt');
    await download.saveAs(saved);
    expect(fs.readFileSync(saved, 'utf8')).toBe('rename me');

    // Dragged out of the window: the drag carries a link with a ticket made at its start, good once,
    // and never the service token.
    const dragged = await sftp.dragOut('new name.txt');
    const link = dragged.slice(dragged.indexOf(':http') + 1);
    expect(link).toMatch(/[?&]ticket=[0-9a-f]{64}$/);
    expect(link).not.toContain('token=');
    const first = await fetch(link);
    expect(first.status).toBe(200);
    expect(await first.text()).toBe('rename me');
    expect((await fetch(link)).status).toBe(401);

    // Delete, after the confirmation.
    await sftp.delete('up ✓.txt');
    await expect.poll(() => sftp.row('up ✓.txt').count(), { timeout: 15_000 }).toBe(0);
    expect(fs.existsSync(path.join(work, 'up ✓.txt'))).toBe(false);

    // Edit a file: a double-click opens the editor; Ctrl+S writes it back.
    const editor = await sftp.edit('notes.txt');
    await editor.typeAtEnd('added in the editor ✓');
    await expect.poll(() => editor.unsaved()).toBe(true);
    await expectNoAxeFindings(page, 'remote file editor');
    await editor.save();
    await expect
      .poll(() => fs.readFileSync(path.join(work, 'notes.txt'), 'utf8'), { timeout: 15_000 })
      .toBe('first line\nadded in the editor ✓');
    await expect.poll(() => editor.unsaved()).toBe(false);

    // A file with CRLF line breaks and no final one keeps both when saved.
    await sftp.show();
    const dos = await sftp.edit('dos.ini');
    await dos.typeAtEnd(' ✓');
    await dos.save();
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
    const servers = await openServers();
    const sftp = await servers.openSftp('E2E SSH');
    await sftp.goTo(work);
    await sftp.row('big.bin').waitFor({ timeout: 20_000 });
    await expect.poll(() => sftp.count()).toMatch(/^\d+ item\(s\)$/);
    await sftp.upload(big);
    const card = await sftp.transferCard();
    await expect.poll(() => card.textContent()).toContain('Background Upload');
    await sftp.cancelTransfer(card);
    await sftp.waitForMessage('Transfer cancelled');
    await sftp.waitForMessage('Upload cancelled by user');
    // Whatever the service had written is gone, and it writes nothing more.
    await new Promise((r) => setTimeout(r, 1000));
    expect(fs.readdirSync(work).sort()).toEqual(before);
    expect(fs.readFileSync(path.join(work, 'big.bin')).equals(original)).toBe(true);
    await servers.page.close();
  });
});
