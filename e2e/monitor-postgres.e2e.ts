// The server monitor and health advisor on the test PostgreSQL: a psql session sleeping in
// pg_sleep is listed with the computed status cards, terminated through the confirmation and the
// PIN (then gone from pg_stat_activity), and a table full of dead rows is listed by the advisor and
// optimized (VACUUM FULL) until psql reads no dead rows.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { havePostgres, pgProfile, psql, psqlEnv, psqlServerArgs } from './support/postgres';
import { expectNoAxeFindings } from './support/pages/axe';
import {
  findFragmentedTable,
  findProcess,
  killProcess,
  openWorkspace,
  optimizeTable,
  waitForShown,
  withSleeper,
} from './support/pages/monitor';

const SCHEMA = 'zx_pg_monitor';
const CONN = 'PG Monitor';

beforeAll(async () => {
  if (!havePostgres) return;
  psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE; CREATE SCHEMA ${SCHEMA};
    CREATE TABLE ${SCHEMA}.audit_log (id int PRIMARY KEY, body text) WITH (autovacuum_enabled = false);
    INSERT INTO ${SCHEMA}.audit_log SELECT i, repeat('x', 300) FROM generate_series(1, 3000) i;
    DELETE FROM ${SCHEMA}.audit_log WHERE id % 2 = 0;`);
});

afterAll(() => {
  if (havePostgres) psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE`);
});

describe.skipIf(!havePostgres)('server monitor and health advisor on PostgreSQL', () => {
  const site = siteForFlows({ service: true });
  const open = (pin?: string) => openWorkspace(site.browser, site.url, CONN, pin);

  beforeAll(async () => {
    const saved = await callService(site.service, '/connections', pgProfile(CONN));
    expect(saved.success).not.toBe(false);
  });

  test('a sleeping psql session is listed, terminated through the confirmation and the PIN, and gone', async () => {
    const marker = 'SELECT pg_sleep(60) /* e2e-pg-monitor */';
    await withSleeper('psql', ['-X', ...psqlServerArgs(), '-c', marker], psqlEnv(), async (ended) => {
      const page = await open('1357');
      const listed = await findProcess(page, 'e2e-pg-monitor');
      await expectNoAxeFindings(page, 'server monitor on PostgreSQL');
      const { monitor } = listed;
      expect(psql(`SELECT query FROM pg_stat_activity WHERE pid = ${listed.id}`)[0][0]).toContain('pg_sleep(60)');
      // The cards read the computed figures: the server's version and an uptime.
      await waitForShown(monitor, /^PostgreSQL 1\d/);
      await expect.poll(async () => (await monitor.textContent()) ?? '').not.toMatch(/Uptime\s*0s/);

      const count = (id: number) => psql(`SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ${id}`)[0][0];
      await killProcess(page, listed, '1357', count, ended);
    });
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
    const page = await open();
    const { advisor, row } = await findFragmentedTable(page, 'audit_log');
    await expectNoAxeFindings(page, 'health advisor on PostgreSQL');
    await waitForShown(advisor, 'shared_buffers');
    await optimizeTable(page, row, 'audit_log', 15_000);
    await expect.poll(dead).toBe(0);
    expect(size()).toBeLessThan(before);
    expect(psql(`SELECT COUNT(*) FROM ${SCHEMA}.audit_log`)[0][0]).toBe('1500');
    await page.close();
  });
});
