// The server monitor and health advisor on the test PostgreSQL: a psql session sleeping in
// pg_sleep is listed with the computed status cards, terminated through the confirmation and the
// PIN (then gone from pg_stat_activity), and a table full of dead rows is listed by the advisor and
// optimized (VACUUM FULL) until psql reads no dead rows.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { havePostgres, pgProfile, psql } from './support/postgres';

const env = process.env;
const SCHEMA = 'zx_pg_monitor';
const CONN = 'PG Monitor';

let browser: Browser;
let site: StaticServer;
let service: RunningService;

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
  const node = page.locator(`[data-testid="tree-connection"][data-conn-name="${CONN}"]`);
  await node.waitFor({ timeout: 20_000 });
  await node.getByText(CONN, { exact: true }).first().dblclick();
  await node.locator('[data-testid="tree-database"]').first().waitFor();
  return page;
}

async function openTool(page: Page, title: string) {
  await page.getByRole('button', { name: /Tools/ }).first().click();
  await page.getByText(title, { exact: true }).click();
}

beforeAll(async () => {
  if (!havePostgres) return;
  psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE; CREATE SCHEMA ${SCHEMA};
    CREATE TABLE ${SCHEMA}.audit_log (id int PRIMARY KEY, body text) WITH (autovacuum_enabled = false);
    INSERT INTO ${SCHEMA}.audit_log SELECT i, repeat('x', 300) FROM generate_series(1, 3000) i;
    DELETE FROM ${SCHEMA}.audit_log WHERE id % 2 = 0;`);
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  browser = await launchChromium();
  const saved = await callService(service, '/connections', pgProfile(CONN));
  expect(saved.success).not.toBe(false);
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  if (havePostgres) psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE`);
});

describe.skipIf(!havePostgres)('server monitor and health advisor on PostgreSQL', () => {
  test('a sleeping psql session is listed, terminated through the confirmation and the PIN, and gone', async () => {
    const marker = 'SELECT pg_sleep(60) /* e2e-pg-monitor */';
    const sleeper: ChildProcess = spawn(
      'psql',
      [
        '-X',
        '-h',
        env.ZORVA_TEST_PG_HOST ?? '127.0.0.1',
        '-p',
        env.ZORVA_TEST_PG_PORT ?? '',
        '-U',
        env.ZORVA_TEST_PG_USER ?? 'postgres',
        '-d',
        env.ZORVA_TEST_PG_DATABASE ?? 'postgres',
        '-c',
        marker,
      ],
      { stdio: 'ignore', env: { ...env, PGPASSWORD: env.ZORVA_TEST_PG_PASSWORD ?? '' } },
    );
    const ended = new Promise<number | null>((resolve) => sleeper.once('exit', (code) => resolve(code)));
    try {
      const page = await openWorkspace('1357');
      await openTool(page, 'Server Monitor');
      const monitor = page.getByTestId('server-monitor');
      const row = monitor.getByTestId('process-row').filter({ hasText: 'e2e-pg-monitor' });
      await row.waitFor({ timeout: 15_000 });
      const id = await row.getAttribute('data-process-id');
      expect(psql(`SELECT query FROM pg_stat_activity WHERE pid = ${Number(id)}`)[0][0]).toContain('pg_sleep(60)');
      await expect.poll(() => row.getByText('Query', { exact: true }).count()).toBe(1);
      // The cards read the computed figures: the server's version and an uptime.
      await monitor
        .getByText(/^PostgreSQL 1\d/)
        .first()
        .waitFor();
      await expect.poll(async () => (await monitor.textContent()) ?? '').not.toMatch(/Uptime\s*0s/);

      await row.click();
      await monitor.getByRole('button', { name: `Kill Process (#${id})` }).click();
      const confirm = page.getByRole('dialog', { name: 'Terminate Process' });
      await confirm.getByText(`Process ID: #${id}`).waitFor();
      await confirm.getByRole('button', { name: 'Kill Process', exact: true }).click();
      await page.getByPlaceholder('••••').fill('1357');
      await page.getByText('Authorize Action').click();
      await page.getByText(`Process #${id} terminated successfully`).waitFor();
      await row.waitFor({ state: 'detached' });
      await expect.poll(() => psql(`SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ${Number(id)}`)[0][0]).toBe('0');
      expect(await ended).not.toBe(0);
      await page.close();
    } finally {
      if (sleeper.exitCode === null) sleeper.kill();
    }
  });

  test('the advisor lists the table of dead rows, and Optimize gives its space back', async () => {
    const dead = () =>
      Number(
        psql(
          `SELECT n_dead_tup FROM pg_stat_user_tables WHERE schemaname = '${SCHEMA}' AND relname = 'audit_log'`,
        )[0][0],
      );
    await expect.poll(dead, { timeout: 10_000 }).toBeGreaterThan(0);
    const size = () => Number(psql(`SELECT pg_table_size('${SCHEMA}.audit_log')`)[0][0]);
    const before = size();
    const page = await openWorkspace();
    await openTool(page, 'Health Advisor');
    const advisor = page.getByTestId('health-advisor');
    const row = advisor.getByTestId('fragmentation-row').filter({ hasText: 'audit_log' });
    await row.waitFor({ timeout: 15_000 });
    await advisor.getByText('shared_buffers', { exact: true }).waitFor();
    await row.getByRole('button', { name: 'Optimize' }).click();
    await page.getByText('Table audit_log optimized successfully').waitFor();
    await row.waitFor({ state: 'detached', timeout: 15_000 });
    await expect.poll(dead).toBe(0);
    expect(size()).toBeLessThan(before);
    expect(psql(`SELECT COUNT(*) FROM ${SCHEMA}.audit_log`)[0][0]).toBe('1500');
    await page.close();
  });
});
