// The server monitor and health advisor against the real service and the test MariaDB: a sleeping
// session is listed and killed through the confirmation and the PIN (then gone from the server), and
// a fragmented table is optimized from the advisor (its free space gone in the server's own figures).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { mariaRoot } from './support/mariadb';
import { poll } from './support/wait';
import { expectNoAxeFindings } from './support/pages/axe';
import {
  findFragmentedTable,
  findProcess,
  killProcess,
  openWorkspace,
  optimizeTable,
  withSleeper,
} from './support/pages/monitor';

const env = process.env;
const haveMaria = !!(env.ZORVA_TEST_MYSQL_SOCKET && env.ZORVA_TEST_MYSQL_PORT);
const SCHEMA = 'zx_monitor';

let browser: Browser;
let site: StaticServer;
let service: RunningService;

const maria = mariaRoot;
const CONN = 'Maria Monitor';
const open = (pin?: string) => openWorkspace(browser, site.url, CONN, pin);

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
    name: CONN,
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
    const args = ['--no-defaults', `--socket=${env.ZORVA_TEST_MYSQL_SOCKET}`, '-uroot', '--comments', '-e', marker];
    await withSleeper('mariadb', args, undefined, async (ended) => {
      const page = await open('2468');
      const listed = await findProcess(page, 'e2e-monitor');
      await expectNoAxeFindings(page, 'server monitor on MariaDB');
      expect(maria(`SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = ${listed.id}`)[0][0]).toContain(
        'SLEEP(60)',
      );
      // From the keyboard: the list is one tab stop, Enter opens the active row's details, and closing
      // them gives the focus back to the list.
      const grid = listed.monitor.getByRole('grid', { name: 'Server processes' });
      const gridFocused = () => grid.evaluate((el) => el === document.activeElement);
      await listed.row.click();
      await poll(gridFocused, (f) => f, 'the process list focused');
      await page.keyboard.press('Enter');
      const details = page.getByRole('dialog', { name: `Process Details #${listed.id}`, exact: true });
      await details.waitFor();
      await page.keyboard.press('Escape');
      await details.waitFor({ state: 'detached' });
      await poll(gridFocused, (f) => f, 'the focus back on the process list');
      // The headings are the row above the first: Home, then ArrowUp reaches "Id"; ArrowRight moves to
      // "User", Enter sorts by it (A to Z) and Space turns the order round; ArrowDown is back on the rows.
      const pointed = () =>
        grid.evaluate((el) => {
          const at = document.getElementById(el.getAttribute('aria-activedescendant') ?? '');
          return { tag: at?.tagName ?? '', sort: at?.getAttribute('aria-sort') ?? '', text: at?.textContent ?? '' };
        });
      // The monitor's own order: lower-cased text, compared as the locale does.
      const users = async () =>
        (await listed.monitor
          .getByTestId('process-row')
          .evaluateAll((rows) => rows.map((r) => (r.children[1]?.textContent ?? '').toLowerCase()))) as string[];
      const inOrder = (xs: string[], dir: 1 | -1) =>
        xs.every((x, i) => i === 0 || dir * xs[i - 1].localeCompare(x) <= 0);
      await page.keyboard.press('Home');
      await page.keyboard.press('ArrowUp');
      expect(await pointed()).toMatchObject({ tag: 'TH', text: expect.stringMatching(/^Id /) });
      await page.keyboard.press('ArrowRight');
      expect(await pointed()).toMatchObject({ tag: 'TH', sort: 'none', text: expect.stringMatching(/^User /) });
      await page.keyboard.press('Enter');
      await poll(pointed, (h) => h.sort === 'ascending', 'sorted by user, A to Z');
      expect(inOrder(await users(), 1)).toBe(true);
      expect(new Set(await users()).size, 'sessions of more than one user').toBeGreaterThan(1);
      await page.keyboard.press('Space');
      await poll(pointed, (h) => h.sort === 'descending', 'sorted by user, Z to A');
      expect(inOrder(await users(), -1)).toBe(true);
      expect(await grid.evaluate((el) => el === document.activeElement)).toBe(true);
      await page.keyboard.press('ArrowDown');
      const rowsAgain = () =>
        grid.evaluate((el) => ({
          active: document.getElementById(el.getAttribute('aria-activedescendant') ?? '')?.closest('tr')?.dataset
            .processId,
          first: el.querySelector<HTMLElement>('tbody tr')?.dataset.processId,
        }));
      await poll(rowsAgain, (r) => !!r.active && r.active === r.first, 'the first row of the new order active');
      const count = (id: number) => maria(`SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ${id}`)[0][0];
      await killProcess(page, listed, '2468', count, ended);
    });
  });

  test('the advisor lists the fragmented table, and Optimize gives its space back', async () => {
    const free = () =>
      Number(
        maria(
          `SELECT DATA_FREE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '${SCHEMA}' AND TABLE_NAME = 'audit_log'`,
        )[0][0],
      );
    expect(free()).toBeGreaterThan(0);
    const page = await open();
    const { advisor, row } = await findFragmentedTable(page, 'audit_log');
    await expectNoAxeFindings(page, 'health advisor on MariaDB');
    await advisor
      .getByText(/Performance Schema is off/)
      .first()
      .waitFor();
    await optimizeTable(page, row, 'audit_log');
    expect(free()).toBe(0);
    expect(maria(`SELECT COUNT(*) FROM ${SCHEMA}.audit_log`)[0][0]).toBe('1500');
    await page.close();
  });
});
