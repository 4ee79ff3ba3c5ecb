// The server monitor and health advisor against the real service and the test MariaDB: a sleeping
// session is listed and killed through the confirmation and the PIN (then gone from the server), and
// a fragmented table is optimized from the advisor (its free space gone in the server's own figures).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';

const env = process.env;
const haveMaria = !!(env.ZORVA_TEST_MYSQL_SOCKET && env.ZORVA_TEST_MYSQL_PORT);
const SCHEMA = 'zx_monitor';

let browser: Browser;
let site: StaticServer;
let service: RunningService;

function maria(sql: string): string[][] {
  const out = execFileSync(
    'mariadb',
    ['--no-defaults', `--socket=${env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '-N', '-B', '-e', sql],
    { encoding: 'utf8' },
  );
  return out
    .split('\n')
    .filter((l) => l !== '')
    .map((l) => l.split('\t'));
}

function pinRecord(pin: string): string {
  const salt = crypto.randomBytes(16);
  const hash = crypto.pbkdf2Sync(pin, salt, 1000, 32, 'sha256');
  return `pbkdf2-sha256$1000$${salt.toString('base64')}$${hash.toString('base64')}`;
}

async function openWorkspace(pin?: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1500, height: 900 } });
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.addInitScript(
    (record) => {
      localStorage.setItem('zorva_onboarding_seen', '1');
      if (record) {
        localStorage.setItem('zorva_security_pin_hash', record);
        localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      }
    },
    pin ? pinRecord(pin) : '',
  );
  await page.goto(site.url);
  // Opening the connection makes it the active one the tools work on.
  const node = page.locator('[data-testid="tree-connection"][data-conn-name="Maria Monitor"]');
  await node.waitFor({ timeout: 20_000 });
  await node.getByText('Maria Monitor', { exact: true }).first().dblclick();
  await node.locator('[data-testid="tree-database"]').first().waitFor();
  return page;
}

async function openTool(page: Page, title: string) {
  await page.getByRole('button', { name: /Tools/ }).first().click();
  await page.getByText(title, { exact: true }).click();
}

beforeAll(async () => {
  if (!haveMaria) return;
  maria(`DROP DATABASE IF EXISTS ${SCHEMA}; CREATE DATABASE ${SCHEMA};
    CREATE TABLE ${SCHEMA}.audit_log (id INT PRIMARY KEY, body VARCHAR(400)) ENGINE=MyISAM;
    INSERT INTO ${SCHEMA}.audit_log SELECT seq, REPEAT('x', 300) FROM ${SCHEMA}.seq_1_to_3000;
    DELETE FROM ${SCHEMA}.audit_log WHERE id % 2 = 0;`);
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  browser = await launchChromium();
  const saved = await callService(service, '/connections', {
    name: 'Maria Monitor',
    type: 'mysql',
    host: '127.0.0.1',
    port: Number(env.ZORVA_TEST_MYSQL_PORT),
    user: env.ZORVA_TEST_MYSQL_USER ?? 'zorva',
    password: env.ZORVA_TEST_MYSQL_PASSWORD ?? '',
    database: '',
  });
  expect(saved.success).not.toBe(false);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (haveMaria) maria(`DROP DATABASE IF EXISTS ${SCHEMA}`);
});

describe.skipIf(!haveMaria)('server monitor and health advisor on MariaDB', () => {
  test('a sleeping session is listed, killed through the confirmation and the PIN, and gone from the server', async () => {
    const marker = 'SELECT SLEEP(60) /* e2e-monitor */';
    const sleeper: ChildProcess = spawn(
      'mariadb',
      ['--no-defaults', `--socket=${env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '--comments', '-e', marker],
      { stdio: 'ignore' },
    );
    const ended = new Promise<number | null>((resolve) => sleeper.once('exit', (code) => resolve(code)));
    try {
      const page = await openWorkspace('2468');
      await openTool(page, 'Server Monitor');
      const monitor = page.getByTestId('server-monitor');
      const row = monitor.getByTestId('process-row').filter({ hasText: 'e2e-monitor' });
      await row.waitFor({ timeout: 15_000 });
      const id = await row.getAttribute('data-process-id');
      expect(maria(`SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = ${Number(id)}`)[0][0]).toContain(
        'SLEEP(60)',
      );
      await expect.poll(() => row.getByText('Query', { exact: true }).count()).toBe(1);

      await row.click();
      await monitor.getByRole('button', { name: `Kill Process (#${id})` }).click();
      const confirm = page.getByRole('dialog', { name: 'Terminate Process' });
      await confirm.getByText(`Process ID: #${id}`).waitFor();
      await confirm.getByRole('button', { name: 'Kill Process', exact: true }).click();
      await page.getByPlaceholder('••••').fill('2468');
      await page.getByText('Authorize Action').click();
      await page.getByText(`Process #${id} terminated successfully`).waitFor();
      await row.waitFor({ state: 'detached' });
      await expect
        .poll(() => maria(`SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ${Number(id)}`)[0][0])
        .toBe('0');
      expect(await ended).not.toBe(0);
      await page.close();
    } finally {
      if (sleeper.exitCode === null) sleeper.kill();
    }
  });

  test('the advisor lists the fragmented table, and Optimize gives its space back', async () => {
    const free = () =>
      Number(
        maria(
          `SELECT DATA_FREE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '${SCHEMA}' AND TABLE_NAME = 'audit_log'`,
        )[0][0],
      );
    expect(free()).toBeGreaterThan(0);
    const page = await openWorkspace();
    await openTool(page, 'Health Advisor');
    const advisor = page.getByTestId('health-advisor');
    const row = advisor.getByTestId('fragmentation-row').filter({ hasText: 'audit_log' });
    await row.waitFor({ timeout: 15_000 });
    await advisor
      .getByText(/Performance Schema is off/)
      .first()
      .waitFor();
    await row.getByRole('button', { name: 'Optimize' }).click();
    await page.getByText('Table audit_log optimized successfully').waitFor();
    await row.waitFor({ state: 'detached' });
    expect(free()).toBe(0);
    expect(maria(`SELECT COUNT(*) FROM ${SCHEMA}.audit_log`)[0][0]).toBe('1500');
    await page.close();
  });
});
