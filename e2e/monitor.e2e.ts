// The server monitor and health advisor against the real service and the test MariaDB: a sleeping
// session is listed and killed through the confirmation and the PIN (then gone from the server), and
// a fragmented table is optimized from the advisor (its free space gone in the server's own figures).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { mariaRoot, testMariaProfile } from './support/mariadb';
import { poll } from './support/wait';
import { expectNoAxeFindings } from './support/pages/axe';
import {
  activeAndFirstRow,
  findFragmentedTable,
  findProcess,
  gridHasFocus,
  killProcess,
  listedUsers,
  openWorkspace,
  optimizeTable,
  pointedCell,
  processDetails,
  processGrid,
  waitForShown,
  withSleeper,
} from './support/pages/monitor';

const env = process.env;
const haveMaria = !!(env.ZORVA_TEST_MYSQL_SOCKET && env.ZORVA_TEST_MYSQL_PORT);
const SCHEMA = 'zx_monitor';

const maria = mariaRoot;
const CONN = 'Maria Monitor';

beforeAll(async () => {
  if (!haveMaria) return;
  maria(`DROP DATABASE IF EXISTS ${SCHEMA}; CREATE DATABASE ${SCHEMA};
    CREATE TABLE ${SCHEMA}.audit_log (id INT PRIMARY KEY, body VARCHAR(400)) ENGINE=MyISAM;
    INSERT INTO ${SCHEMA}.audit_log SELECT seq, REPEAT('x', 300) FROM ${SCHEMA}.seq_1_to_3000;
    DELETE FROM ${SCHEMA}.audit_log WHERE id % 2 = 0;`);
});

afterAll(() => {
  if (haveMaria) maria(`DROP DATABASE IF EXISTS ${SCHEMA}`);
});

describe.skipIf(!haveMaria)('server monitor and health advisor on MariaDB', () => {
  const site = siteForFlows({ service: true });
  const open = (pin?: string) => openWorkspace(site.browser, site.url, CONN, pin);

  beforeAll(async () => {
    const saved = await callService(site.service, '/connections', { ...testMariaProfile(CONN), database: '' });
    expect(saved.success).not.toBe(false);
  });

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
      const grid = processGrid(listed.monitor);
      const gridFocused = () => gridHasFocus(grid);
      await listed.row.click();
      await poll(gridFocused, (f) => f, 'the process list focused');
      await page.keyboard.press('Enter');
      const details = processDetails(page, listed.id);
      await details.waitFor();
      await page.keyboard.press('Escape');
      await details.waitFor({ state: 'detached' });
      await poll(gridFocused, (f) => f, 'the focus back on the process list');
      // The headings are the row above the first: Home, then ArrowUp reaches "Id"; ArrowRight moves to
      // "User", Enter sorts by it (A to Z) and Space turns the order round; ArrowDown is back on the rows.
      const pointed = () => pointedCell(grid);
      // The monitor's own order: lower-cased text, compared as the locale does.
      const users = () => listedUsers(listed.monitor);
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
      expect(await gridFocused()).toBe(true);
      await page.keyboard.press('ArrowDown');
      const rowsAgain = () => activeAndFirstRow(grid);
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
    await waitForShown(advisor, /Performance Schema is off/);
    await optimizeTable(page, row, 'audit_log');
    expect(free()).toBe(0);
    expect(maria(`SELECT COUNT(*) FROM ${SCHEMA}.audit_log`)[0][0]).toBe('1500');
    await page.close();
  });
});
