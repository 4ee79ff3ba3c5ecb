// Scheduled backups in Debian's Chromium against the real service: a schedule made in the dialog for a
// SQLite database, run at once into the default desktop folder (from the user's XDG directories), seen
// in the history; the written .sql.gz is gunzipped and replayed by sqlite3 into an empty database.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { openApp as openAppAt } from './support/pages/app';
import { BackupSchedules } from './support/pages/backup-schedules';
import { connectionNode } from './support/pages/tree';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-cron-'));
const home = path.join(work, 'home');
const dbFile = path.join(work, 'shop.db');
const replayFile = path.join(work, 'replay.db');
const backups = path.join(home, 'Schreibtisch', 'ZorvaSQL_Backups');
const site = siteForFlows({ service: { env: { HOME: home, XDG_CONFIG_HOME: path.join(home, '.config') } } });

function sqlite(file: string, sql: string): string {
  return execFileSync('sqlite3', ['-batch', '-noheader', '-separator', '|', file, sql], { encoding: 'utf8' });
}

// The home folder and its desktop folder setting are there before the service starts.
fs.mkdirSync(path.join(home, '.config'), { recursive: true });
fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DESKTOP_DIR="$HOME/Schreibtisch"\n');

beforeAll(async () => {
  sqlite(
    dbFile,
    `CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO items SELECT i, 'it''s ' || i FROM n;`,
  );
  await callService(site.service, '/connections', {
    id: 'conn_shop',
    name: 'Shop',
    type: 'sqlite',
    filePath: dbFile,
    database: dbFile,
  });
});

afterAll(() => {
  fs.rmSync(work, { recursive: true, force: true });
});

/** The app, with the alerts it raised (each accepted) in order. */
async function openApp(): Promise<{ page: Page; errors: string[]; alerts: string[] }> {
  const { page, errors } = await openAppAt(site.browser, site.url);
  const alerts: string[] = [];
  page.on('dialog', (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  return { page, errors, alerts };
}

describe('scheduled backups', () => {
  test('create a schedule, run it now into the default folder, see it in the history and replay the file', async () => {
    const { page, errors, alerts } = await openApp();
    await connectionNode(page, 'Shop').waitFor({ timeout: 20_000 });
    const schedules = await BackupSchedules.open(page);
    await schedules.waitForEmptyList();

    // A custom expression the service refuses: the alert names the fault and nothing is stored.
    const form = await schedules.newSchedule();
    await form.fill({ name: 'Nightly shop', database: dbFile, cron: '0 2 * * * *' });
    await form.save();
    await expect.poll(() => alerts.at(-1)).toMatch(/expected 5 fields/);
    expect(fs.existsSync(path.join(site.service.dataDir, 'cron_jobs.json'))).toBe(false);

    await form.setCron('30 3 * * 1-5');
    await form.save();
    await form.dialog.waitFor({ state: 'detached' });
    const row = await schedules.schedule('Nightly shop');
    await expect.poll(async () => row.textContent()).toContain('30 3 * * 1-5');
    expect(await schedules.lastStatus(row)).toBe('Never run');
    const stored = JSON.parse(fs.readFileSync(path.join(site.service.dataDir, 'cron_jobs.json'), 'utf8'));
    expect(stored).toMatchObject([
      {
        name: 'Nightly shop',
        connectionId: 'conn_shop',
        connectionName: 'Shop',
        cronExpression: '30 3 * * 1-5',
        enabled: true,
        format: 'sql.gz',
        localPath: '',
      },
    ]);

    // Run now: the alert names the written file in the default folder.
    await schedules.runNow(row);
    await expect.poll(() => alerts.at(-1), { timeout: 30_000 }).toMatch(/^Backup completed successfully! Saved to: /);
    const written = alerts.at(-1)!.replace('Backup completed successfully! Saved to: ', '');
    expect(path.dirname(written)).toBe(backups);
    expect(written).toMatch(/shop\.db_\d{8}_\d{6}\.sql\.gz$/);
    await expect.poll(() => schedules.lastStatus(row)).toBe('Success');

    // The file gunzips and replays into an empty database with the same rows.
    const sql = zlib.gunzipSync(fs.readFileSync(written)).toString('utf8');
    const statements = sql
      .split('\n')
      .filter((l) => !/^SET /.test(l))
      .join('\n');
    execFileSync('sqlite3', ['-batch', replayFile], { input: statements });
    expect(sqlite(replayFile, 'SELECT COUNT(*), MAX(id) FROM items')).toBe('300|300\n');
    expect(sqlite(replayFile, 'SELECT name FROM items WHERE id = 300')).toBe("it's 300\n");

    // The history shows the run; switching off is stored; delete (no PIN set) removes it at once.
    await schedules.showTab('Execution History (1)');
    const entry = schedules.historyEntry;
    await expect.poll(async () => entry.textContent()).toContain('Nightly shop');
    expect(await entry.textContent()).toContain('SUCCESS');
    expect(await entry.textContent()).toMatch(/\d+ KB/);
    await schedules.showTab('Schedules (1)');
    const active = schedules.activeBox(row, 'Nightly shop');
    await active.click(); // the box follows the service's answer
    await expect.poll(() => active.isChecked()).toBe(false);
    await expect
      .poll(() => JSON.parse(fs.readFileSync(path.join(site.service.dataDir, 'cron_jobs.json'), 'utf8'))[0].enabled)
      .toBe(false);
    expect(JSON.parse(fs.readFileSync(path.join(site.service.dataDir, 'cron_history.json'), 'utf8'))).toMatchObject([
      { jobName: 'Nightly shop', status: 'success', outputTarget: written },
    ]);
    await schedules.remove(row);
    await schedules.waitForEmptyList();
    expect(JSON.parse(fs.readFileSync(path.join(site.service.dataDir, 'cron_jobs.json'), 'utf8'))).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
