// The workspace with the keyboard alone, in Debian's Chromium against the built front end and the real
// service: the main road from a fresh load (welcome guide, a new SQLite connection, a table's data from
// the tree, a query and a result cell below the fold), every dialog's focus rules, and axe-core over the
// main views (critical and serious findings fail, but for the kept colour pairs listed in the page object).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { holdTableLock, mariaRoot, testMariaProfile } from './support/mariadb';
import { expectNoAxeFindings } from './support/pages/axe';
import { activeCell, focused, tabUntil, type FocusInfo } from './support/pages/keyboard';
import { activeTab } from './support/pages/tabs';
import { dialogNamed, openByKeyboard, type Opening } from './support/pages/dialogs';
import { haveMongo, insertMongoDocuments, mongoProfile } from './support/pages/mongo';
import { haveSshd, ownBySshUser, sshProfile } from './support/pages/ssh';
import {
  connectionNode,
  databaseNames,
  dbNode,
  expandConnection,
  expandDatabase,
  tableRow,
} from './support/pages/tree';
import { poll } from './support/wait';
import {
  descriptionOf,
  drawnTablePlaces,
  placeOf,
  redisManager,
  resultGrid,
  resultHeading,
  scrollToEnd,
  statusButton,
  tablesWindow,
  treeRowNamed,
} from './support/pages/a11y';

let browser: Browser;
let site: StaticServer;
let service: RunningService;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-keyboard-'));
const dbFile = path.join(tmp, 'shop.db');
const ROWS = 120;

beforeAll(async () => {
  const values = Array.from({ length: ROWS }, (_, i) => `(${i + 1}, 'item-${i + 1}', ${(i + 1) * 3})`).join(',');
  execFileSync('sqlite3', [
    dbFile,
    `CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);
     CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);
     INSERT INTO customers VALUES (1, 'Ann');
     INSERT INTO items VALUES ${values};`,
  ]);
  site = await serveDist();
  service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
  await site?.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function open(fresh: boolean): Promise<{ context: BrowserContext; page: Page }> {
  // axe-core is put into the page as a script; the page's own policy would refuse it.
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, bypassCSP: true });
  if (!fresh) await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', 'true'));
  // A save goes to a plain download: no file picker of the system's own.
  await context.addInitScript(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(site.url);
  await page.getByTestId('explorer-sidebar').waitFor();
  return { context, page };
}

/**
 * Empties database `db` of the Redis test server, writes `keys` into it with redis-cli and saves a profile
 * named `name` for the server; nothing when no Redis test server runs.
 */
async function saveSeededRedis(name: string, db: number, keys: Record<string, string>) {
  const port = process.env.ZORVA_TEST_REDIS_PORT;
  if (!port) return;
  const host = process.env.ZORVA_TEST_REDIS_HOST ?? '127.0.0.1';
  const cli = (...args: string[]) => execFileSync('redis-cli', ['-h', host, '-p', port, '-n', String(db), ...args]);
  cli('FLUSHDB');
  for (const [key, value] of Object.entries(keys)) cli('SET', key, value);
  const redis = { name, type: 'redis', host, port: Number(port), user: '', password: '', database: '0' };
  const added = await callService(service, '/connections', redis);
  expect(added.success, JSON.stringify(added)).not.toBe(false);
}

const named = (name: string) => (f: FocusInfo) => f.name === name;

const sftpPanel = (page: Page) => page.getByTestId('sftp-browser').filter({ visible: true });

/** Opens the SFTP browser of the saved SSH connection `card` by the keyboard and types `folder` into its
 *  path. The first listing is the home folder; the path is typed once it is shown, not overwritten by it. */
async function openSftpFolderByKeys(page: Page, card: string, folder: string) {
  await page.getByTestId('sidebar-tab-ssh').focus();
  await page.keyboard.press('Enter');
  const sshCard = page.getByTestId('ssh-card').filter({ hasText: card });
  await sshCard.waitFor({ timeout: 20_000 });
  await sshCard.getByRole('button', { name: 'SFTP' }).focus();
  await page.keyboard.press('Enter');
  const where = sftpPanel(page).getByTestId('sftp-path');
  const home = fs.realpathSync(process.env.ZORVA_TEST_SSH_HOME!);
  await poll(
    () => where.inputValue(),
    (v) => v === home,
    'the home folder listed',
    20_000,
  );
  await where.focus();
  await page.keyboard.press('Control+a');
  await page.keyboard.type(folder);
  await page.keyboard.press('Enter');
}

/** Ctrl+T: a new query tab, the focus in its editor, its template statement replaced by `sql`. */
async function newQuery(page: Page, sql: string) {
  await page.keyboard.press('Control+t');
  await poll(
    () => focused(page),
    (f) => f.editor,
    'the new query editor',
  );
  await page.keyboard.press('Control+a');
  await page.keyboard.type(sql);
}

describe('keyboard alone', () => {
  test('the main road from a fresh load: guide, new SQLite connection, table data from the tree, a query, a cell below the fold', async () => {
    const { context, page } = await open(true);
    try {
      // The welcome guide opens with the focus inside; Escape closes it.
      const guide = page.getByRole('dialog', { name: 'Quick Start Guide' });
      await guide.waitFor();
      await poll(
        () => focused(page),
        (f) => f.dialog === 'Quick Start Guide',
        'focus in the guide',
      );
      await expectNoAxeFindings(page, 'welcome guide');
      await page.keyboard.press('Escape');
      await guide.waitFor({ state: 'detached' });

      // A new SQLite connection through the toolbar's "Connection".
      await tabUntil(page, named('Connection'), 'the Connection button');
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Connection' });
      await dialog.waitFor();
      expect((await focused(page)).dialog).toBe('Connection');
      await expectNoAxeFindings(page, 'connection dialog');
      // The engines are one tab stop, on the chosen one; the arrows move the choice and show the focus.
      const engine = await tabUntil(page, (f) => f.role === 'radio', 'the engine picker');
      expect(engine.name).toBe('MySQL');
      const radios = dialog.getByRole('radio');
      expect(await radios.evaluateAll((els) => els.filter((el) => (el as HTMLElement).tabIndex === 0).length)).toBe(1);
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      expect((await focused(page)).name).toBe('SQLite');
      expect(await dialog.getByRole('radio', { name: 'SQLite' }).getAttribute('aria-checked')).toBe('true');
      expect(await dialog.getByRole('radio', { checked: true }).count()).toBe(1);
      expect(await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)).toBe('solid');
      await dialog.getByText('New Connection - SQLite').waitFor();
      // Tab leaves the group at once: the next stop lies outside it.
      await page.keyboard.press('Tab');
      expect((await focused(page)).role).not.toBe('radio');
      await tabUntil(page, (f) => f.name.startsWith('SQLite Database File Path'), 'the file field');
      await page.keyboard.type(dbFile);
      await tabUntil(page, named('Connection Name'), 'the name field', { back: true });
      await page.keyboard.press('Control+A');
      await page.keyboard.type('Keyboard shop');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached' });

      // The tree: one tab stop; arrows open the connection, the database, the Tables folder; Enter opens data.
      const row = await tabUntil(page, (f) => f.role === 'treeitem', 'the schema tree');
      expect(row.name).toMatch(/^Keyboard shop/);
      await page.keyboard.press('ArrowRight');
      await page.locator('[role="treeitem"][aria-label="main"]').waitFor();
      const step = async (key: string, reached: (f: FocusInfo) => boolean, what: string) => {
        await page.keyboard.press(key);
        return poll(() => focused(page), reached, what);
      };
      await step('ArrowRight', named('main'), 'the database row');
      await page.keyboard.press('ArrowRight');
      await page.locator('[role="treeitem"][aria-label="main"][aria-expanded="true"]').waitFor();
      await step('ArrowRight', (f) => f.name.startsWith('Tables'), 'the Tables folder');
      // The folder shows its count once its tables are loaded; only then do the arrows act on what is
      // drawn (open it if it is closed, then go into it).
      await poll(
        () => focused(page),
        (f) => /^Tables\s*2$/.test(f.name),
        'the Tables folder loaded',
      );
      if ((await page.locator(':focus').getAttribute('aria-expanded')) === 'false')
        await page.keyboard.press('ArrowRight');
      await page.locator('[data-testid="tree-table"][data-table-name="customers"]').waitFor();
      await step('ArrowRight', (f) => f.name === 'customers', 'the first table');
      await step('ArrowDown', (f) => f.name === 'items', 'the items table');
      // The row's menu from the keyboard, walked with the arrows and closed with Escape.
      await page.keyboard.press('Shift+F10');
      const menu = page.getByTestId('table-menu');
      await menu.waitFor();
      expect((await focused(page)).role).toBe('menuitem');
      const firstItem = (await focused(page)).name;
      await page.keyboard.press('ArrowDown');
      expect((await focused(page)).name).not.toBe(firstItem);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      expect((await focused(page)).name).toBe('items');
      await expectNoAxeFindings(page, 'workspace with the tree open');

      await page.keyboard.press('Enter');
      await poll(
        () => activeTab(page),
        (t) => !!t && t.startsWith('items'),
        'the items data tab',
      );
      const dataGrid = page.locator('[data-testid="table-data-table"]:visible');
      await dataGrid.waitFor();
      await page.getByText('item-1', { exact: true }).first().waitFor();
      await expectNoAxeFindings(page, 'table data');

      // Ctrl+T: a new query tab with the focus in its editor; Ctrl+Enter runs.
      await newQuery(page, 'SELECT id, name, qty FROM items ORDER BY id ');
      await page.keyboard.press('Control+Enter');
      const grid = page.locator('[data-testid="results-table"]:visible');
      await grid.waitFor({ timeout: 20_000 });
      await expectNoAxeFindings(page, 'query with its results');

      // Tab in the editor indents; Escape, then Tab, leaves it (the editor's own way out). From there Tab
      // reaches the result grid, a single stop; 40 rows down lies below the fold.
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await tabUntil(page, (f) => f.role === 'grid' && f.testId === 'results-table', 'the result grid');
      for (let i = 0; i < 41; i++) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      const cell = await poll(
        () => activeCell(grid),
        (c) => c?.text === 'item-41' && c.visible,
        'row 41 in view',
      );
      expect(cell).toEqual({ text: 'item-41', visible: true });
      // The workspace tabs: a tablist whose arrows switch and whose active tab is in view.
      await tabUntil(page, (f) => f.role === 'tab', 'the workspace tabs', { back: true });
      await page.keyboard.press('ArrowLeft');
      await poll(
        () => activeTab(page),
        (t) => !!t && t.startsWith('items'),
        'the data tab again by arrow',
      );
      expect((await focused(page)).role).toBe('tab');
    } finally {
      await context.close();
    }
  });

  test('the command palette keeps its focus and its Escape after a Tab, and its overlay goes with it', async () => {
    const { context, page } = await open(false);
    try {
      await page.keyboard.press('Control+k');
      const palette = page.getByRole('dialog', { name: 'Command Palette' });
      await palette.waitFor();
      await poll(
        () => focused(page),
        (f) => f.name === 'Command',
        'the palette field',
      );
      // Its field shows the focus (it draws no border of its own).
      const ring = () =>
        page.evaluate(() => {
          const s = getComputedStyle(document.activeElement!);
          return `${s.outlineStyle} ${s.outlineWidth}`;
        });
      expect(await ring()).toBe('solid 2px');
      await page.keyboard.press('Tab');
      expect((await focused(page)).dialog).toBe('Command Palette');
      await page.keyboard.press('Escape');
      await palette.waitFor({ state: 'detached' });
      // So does the sidebar's search field.
      await page.getByPlaceholder('Search connections...').focus();
      expect(await ring()).toBe('solid 2px');
      // Nothing is left over the workspace: a click reaches the toolbar.
      await page
        .getByRole('navigation', { name: 'Toolbar' })
        .getByRole('button', { name: 'Connection', exact: true })
        .click({ timeout: 5000 });
      await page.getByRole('dialog', { name: 'Connection' }).waitFor();
    } finally {
      await context.close();
    }
  });

  test("the result grid's headings are part of its arrows: sort with Enter and Space, filter with Alt+ArrowDown", async () => {
    const saved = await callService<{ id: string }>(service, '/connections', {
      name: 'Grid keys',
      type: 'sqlite',
      filePath: dbFile,
      database: dbFile,
      environment: 'local',
    });
    const { context, page } = await open(false);
    try {
      const sql = 'SELECT id, name FROM items ORDER BY id';
      await page.goto(`${site.url}?sql=${encodeURIComponent(encodeURIComponent(sql))}&db=main`);
      const editor = page.getByTestId('query-editor').last();
      await editor.waitFor();
      await editor.getByLabel('Connection').selectOption({ label: 'Grid keys' });
      await poll(
        () => editor.getByLabel('Database').locator('option', { hasText: 'main' }).count(),
        (n) => n > 0,
        'the database list',
      );
      await editor.getByLabel('Database').selectOption('main');
      await editor.locator('.cm-content').focus();
      await page.keyboard.press('Control+Enter');
      const grid = editor.locator('[data-testid="results-table"]:visible');
      await grid.waitFor({ timeout: 20_000 });
      // Escape, then Tab, leaves the editor.
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await tabUntil(page, (f) => f.role === 'grid' && f.testId === 'results-table', 'the result grid');
      const reach = (text: string, what: string) =>
        poll(
          () => activeCell(grid),
          (c) => c?.text === text,
          what,
        );
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      await reach('item-1', 'the first row');
      await page.keyboard.press('ArrowUp');
      await reach('name', 'the name heading');
      const sortOf = () =>
        grid.evaluate((el) =>
          document.getElementById(el.getAttribute('aria-activedescendant')!)?.getAttribute('aria-sort'),
        );
      await page.keyboard.press('Enter');
      await poll(sortOf, (s) => s === 'ascending', 'sorted up by Enter');
      await page.keyboard.press('Space');
      await poll(sortOf, (s) => s === 'descending', 'sorted down by Space');
      await page.keyboard.press('ArrowDown');
      await reach('item-99', 'the first row of the sorted result');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Alt+ArrowDown');
      await poll(
        () => focused(page),
        (f) => f.dialog === 'Filter: name',
        'the focus in the filter popup',
      );
      await page.keyboard.press('Escape');
      await editor.getByTestId('column-filter-popup').waitFor({ state: 'detached' });
      expect((await focused(page)).testId).toBe('results-table');
      await reach('name', 'the heading again');
      // The headings hold no tab stop: one Tab leaves the grid.
      await page.keyboard.press('Tab');
      expect(await grid.evaluate((el) => el.contains(document.activeElement))).toBe(false);
    } finally {
      await context.close();
      await callService(service, '/connections/delete', { id: saved.id });
    }
  });

  test("the editor and the table-data grid tell their way out of Tab; the grid's headings sort from the keyboard", async () => {
    const saved = await callService<{ id: string }>(service, '/connections', {
      name: 'Way out',
      type: 'sqlite',
      filePath: dbFile,
      database: dbFile,
    });
    const { context, page } = await open(false);
    try {
      await expandConnection(page, 'Way out');
      await expandDatabase(page, 'Way out', 'main');
      const items = tableRow(dbNode(page, 'Way out', 'main'), 'items');
      await items.waitFor();
      await items.focus();
      // A run with the completion list open closes it: one Escape, then Tab, leaves the editor.
      await newQuery(page, 'SELECT id FROM items WHERE na');
      await page.keyboard.press('Control+Space');
      await page.locator('.cm-tooltip-autocomplete').waitFor();
      await page.keyboard.press('Control+Enter');
      await page
        .locator('[data-testid="query-error"]:visible, [data-testid="results-table"]:visible')
        .first()
        .waitFor();
      expect(await page.locator('.cm-tooltip-autocomplete').count()).toBe(0);
      // The editor names its way out, and shows it while it has the focus.
      const described = () =>
        page.evaluate(() => {
          const id = document.activeElement?.getAttribute('aria-describedby') ?? '';
          const hint = id ? document.getElementById(id) : null;
          return hint && hint.getClientRects().length ? (hint.textContent ?? '') : null;
        });
      expect(await described()).toBe('Tab indents · Esc then Tab leaves the editor');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Tab');
      expect((await focused(page)).editor).toBe(false);

      // The data grid of items: its headings are its first row.
      await items.focus();
      await page.keyboard.press('Enter');
      const grid = page.locator('[data-testid="table-data-table"]:visible');
      await grid.waitFor();
      await page.getByText('item-1', { exact: true }).first().waitFor();
      await grid.focus();
      expect(await described()).toBe('Tab moves to the next cell · Esc then Tab leaves the grid');
      const pointed = () =>
        grid.evaluate((el) => {
          const at = document.getElementById(el.getAttribute('aria-activedescendant') ?? '');
          return { tag: at?.tagName ?? '', text: (at?.textContent ?? '').trim(), sort: at?.getAttribute('aria-sort') };
        });
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowRight');
      await poll(pointed, (p) => p.tag === 'TH' && p.text.startsWith('name'), 'the name heading');
      await page.keyboard.press('Enter');
      await poll(pointed, (p) => p.sort === 'ascending', 'sorted by name');
      await page.keyboard.press('Space');
      await poll(pointed, (p) => p.sort === 'descending', 'sorted by name, down');
      await page.keyboard.press('ArrowDown');
      await poll(pointed, (p) => p.tag === 'TD' && p.text === 'item-99', 'the first row of the new order');
      // Enter edits the cell in a field named for it; Escape puts it away without a change.
      await page.keyboard.press('Enter');
      expect((await focused(page)).name).toBe('Edit name, row 1');
      await page.keyboard.press('Escape');
      await expectNoAxeFindings(page, 'table data by keyboard');
      // Escape drops the active cell; Tab then leaves the grid.
      await page.keyboard.press('Escape');
      await page.keyboard.press('Tab');
      expect(await grid.evaluate((el) => el.contains(document.activeElement))).toBe(false);
    } finally {
      await context.close();
      await callService(service, '/connections/delete', { id: saved.id });
    }
  });

  test("the Objects tab's table list: one tab stop, rows and headings by the arrows, Enter sorts and opens", async () => {
    const saved = await callService<{ id: string }>(service, '/connections', {
      name: 'Objects keys',
      type: 'sqlite',
      filePath: dbFile,
      database: dbFile,
    });
    const { context, page } = await open(false);
    try {
      await expandConnection(page, 'Objects keys');
      await expandDatabase(page, 'Objects keys', 'main');
      const list = page.getByRole('grid', { name: 'Tables' });
      await list.locator('[data-table-name="items"]').waitFor();
      await list.focus();
      const pointed = () =>
        list.evaluate((el) => {
          const at = document.getElementById(el.getAttribute('aria-activedescendant') ?? '');
          return {
            tag: at?.tagName ?? '',
            text: (at?.textContent ?? '').trim(),
            sort: at?.getAttribute('aria-sort') ?? '',
            table: at?.closest('tr')?.dataset.tableName ?? '',
          };
        });
      await page.keyboard.press('Home');
      await poll(pointed, (p) => p.table === 'customers', 'the first table');
      await page.keyboard.press('ArrowDown');
      await poll(pointed, (p) => p.table === 'items', 'the second table');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      await poll(pointed, (p) => p.tag === 'TH' && p.text === 'Name', 'the Name heading');
      expect((await pointed()).sort).toBe('ascending');
      await page.keyboard.press('Enter');
      await poll(pointed, (p) => p.sort === 'descending', 'sorted Z to A');
      await page.keyboard.press('ArrowDown');
      await poll(pointed, (p) => p.table === 'items', 'the first table of the new order');
      await expectNoAxeFindings(page, 'Objects tab by keyboard');
      await page.keyboard.press('Enter');
      await poll(
        () => activeTab(page),
        (t) => !!t && t.startsWith('items'),
        'the items data tab',
      );
    } finally {
      await context.close();
      await callService(service, '/connections/delete', { id: saved.id });
    }
  });

  test('at 200 % zoom (960×540 at scale 2) the toolbar is uncovered and the connection dialog fits the window: its body scrolls, its title and buttons stay in view', async () => {
    const context = await browser.newContext({ viewport: { width: 960, height: 540 }, deviceScaleFactor: 2 });
    await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', 'true'));
    try {
      const page = await context.newPage();
      await page.goto(site.url);
      await page.getByTestId('explorer-sidebar').waitFor();
      // The header's right side leaves the toolbar uncovered: a point in each button reaches that button.
      const toolbar = page.getByRole('navigation', { name: 'Toolbar' });
      for (const name of ['Code Studio', 'REST API']) {
        const hit = await toolbar.getByRole('button', { name, exact: true }).evaluate((el) => {
          const r = el.getBoundingClientRect();
          return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
        });
        expect(hit, `${name} uncovered`).toBe(true);
      }
      await openByKeyboard(page, {
        button: (p) =>
          p.getByRole('navigation', { name: 'Toolbar' }).getByRole('button', { name: 'Connection', exact: true }),
      });
      const dialog = page.getByRole('dialog', { name: 'Connection' });
      await dialog.waitFor();
      const inView = async (what: Locator) => {
        const box = (await what.boundingBox())!;
        return box.y >= 0 && box.y + box.height <= 540 && box.x >= 0 && box.x + box.width <= 960;
      };
      const parts = {
        title: dialog.getByText(/^New Connection - /),
        close: dialog.getByRole('button', { name: 'Close' }).first(),
        test: dialog.getByRole('button', { name: 'Test Connection' }),
        cancel: dialog.getByRole('button', { name: 'Cancel', exact: true }),
        save: dialog.getByRole('button', { name: 'Save', exact: true }),
      };
      for (const [name, part] of Object.entries(parts)) expect(await inView(part), `${name} in view`).toBe(true);
      // What does not fit is reached by scrolling the body: its last field comes into view.
      const body = dialog.locator('.dialog-body');
      expect(await body.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
      await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
      const last = body.locator('input, select, textarea').last();
      expect(await inView(last)).toBe(true);
    } finally {
      await context.close();
    }
  });

  test('with reduced motion asked for, nothing moves: spinners, the loader, transitions', async () => {
    const moving = async (reducedMotion: 'reduce' | 'no-preference') => {
      const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, reducedMotion });
      await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', 'true'));
      try {
        const page = await context.newPage();
        await page.goto(site.url);
        await page.getByTestId('explorer-sidebar').waitFor();
        // The app's loader: a spinner over the workspace.
        await page.evaluate(() =>
          window.dispatchEvent(new CustomEvent('zorva-loader', { detail: { open: true, title: 'Busy' } })),
        );
        await page.getByText('Busy', { exact: true }).waitFor();
        return page.evaluate(() => ({
          animations: document.getAnimations().filter((a) => a.playState === 'running').length,
          transitions: Array.from(document.querySelectorAll('*')).filter((el) =>
            getComputedStyle(el)
              .transitionDuration.split(',')
              .some((d) => parseFloat(d) > 0),
          ).length,
        }));
      } finally {
        await context.close();
      }
    };
    // The same page moves without the preference: the check sees motion where there is some.
    const normal = await moving('no-preference');
    expect(normal.animations).toBeGreaterThan(0);
    expect(normal.transitions).toBeGreaterThan(0);
    expect(await moving('reduce')).toEqual({ animations: 0, transitions: 0 });
  });

  test('axe-core finds nothing critical or serious in the REST API tab', async () => {
    const { context, page } = await open(false);
    try {
      await page
        .getByRole('navigation', { name: 'Toolbar' })
        .getByRole('button', { name: 'REST API', exact: true })
        .click();
      await poll(
        () => activeTab(page),
        (t) => !!t && /REST|API/i.test(t),
        'the API tab',
      );
      await page.waitForTimeout(300);
      expect(await page.locator('main').count()).toBe(1);
      await expectNoAxeFindings(page, 'REST API tab');
    } finally {
      await context.close();
    }
  });
});

// What a screen reader is told of the rows and controls it meets: names that say what a thing is (not the
// action of a control inside it, nor a drawn shortcut), and places counted in the whole list even where
// only the rows in view are drawn.
describe('names and places a screen reader is told', () => {
  const CONN = 'Names shop';
  const REDIS = 'Names redis';
  const REDIS_DB = 13;
  const manyFile = path.join(tmp, 'many.db');
  const TABLES = Array.from({ length: 300 }, (_, i) => `t${String(i).padStart(3, '0')}`);
  let context: BrowserContext;
  let page: Page;

  interface Row {
    name: string;
    check: (page: Page) => Promise<void>;
  }
  const treeOpen = async (page: Page) => {
    if (await tablesWindow(page).isVisible()) return;
    await expandConnection(page, CONN);
    await expandDatabase(page, CONN, 'main');
    const tables = treeRowNamed(page, /^Tables\s*300$/);
    await tables.waitFor({ timeout: 20_000 });
    if ((await tables.getAttribute('aria-expanded')) !== 'true') await tables.click();
    await tablesWindow(page).waitFor();
  };
  const rows: Row[] = [
    {
      name: 'a connection row is named by its connection, a folder by its label and count',
      check: async (page) => {
        await treeOpen(page);
        await treeRowNamed(page, new RegExp(`^${CONN}\\s*SQLITE$`)).waitFor();
        expect(await placeOf(treeRowNamed(page, 'main'))).toBe('1/1');
        expect(await placeOf(treeRowNamed(page, /^Tables\s*300$/))).toBe('1/5');
        expect(await placeOf(treeRowNamed(page, /^Procedures\s*0$/))).toBe('4/5');
        // The chevron's action is what aria-expanded says; the "+" is a control of its own.
        expect(await treeRowNamed(page, /Expand|Collapse|New Table|New Query/).count()).toBe(0);
      },
    },
    {
      name: 'a folder of 300 tables draws a window of rows, each counting its place in the whole list',
      check: async (page) => {
        await treeOpen(page);
        const top = await drawnTablePlaces(page);
        expect(top.length).toBeLessThan(100);
        expect(top.slice(0, 2)).toEqual(['t000 1/300', 't001 2/300']);
        await scrollToEnd(tablesWindow(page));
        const end = await poll(
          () => drawnTablePlaces(page),
          (r) => r.at(-1) === 't299 300/300',
          'the last table drawn',
        );
        const first = TABLES.indexOf(end[0].split(' ')[0]);
        expect(end).toEqual(TABLES.slice(first).map((t, i) => `${t} ${first + i + 1}/300`));
      },
    },
    {
      name: 'a result heading is named by its column; the cells leave the how-to to the grid, said once',
      check: async (page) => {
        await treeRowNamed(page, /^Tables\s*300$/).focus();
        await newQuery(page, 'SELECT 1 AS id, 2 AS qty');
        await page.keyboard.press('Control+Enter');
        await resultGrid(page).waitFor({ timeout: 20_000 });
        for (const column of ['id', 'qty']) expect(await resultHeading(page, column).count(), column).toBe(1);
        expect(await descriptionOf(resultGrid(page))).toMatch(/Double-click to EDIT/);
        const cells = resultGrid(page).locator('tbody td[id]');
        expect(await cells.evaluateAll((tds) => tds.filter((td) => td.hasAttribute('title')).length)).toBe(0);
      },
    },
    {
      name: 'a status-bar hint is named by its action; its drawn keys are its shortcut',
      check: async (page) => {
        expect(await statusButton(page, 'Export/Import').getAttribute('aria-keyshortcuts')).toBe('Control+E Meta+E');
        expect(await statusButton(page, 'Migrate').getAttribute('aria-keyshortcuts')).toBe(
          'Control+Shift+M Meta+Shift+M',
        );
      },
    },
    {
      name: "the connection dialog's tab list is named and its tabs follow the arrows",
      check: async (page) => {
        await openByKeyboard(page, {
          button: (p) =>
            p.getByRole('navigation', { name: 'Toolbar' }).getByRole('button', { name: 'Connection', exact: true }),
        });
        const dialog = page.getByRole('dialog', { name: 'Connection' });
        const tabs = dialog.getByRole('tablist', { name: 'Connection settings' });
        await tabs.getByRole('tab', { name: 'General' }).focus();
        await page.keyboard.press('ArrowRight');
        expect(await focused(page)).toMatchObject({ role: 'tab', name: 'SSH Tunnel' });
        expect(await tabs.getByRole('tab', { name: 'SSH Tunnel' }).getAttribute('aria-selected')).toBe('true');
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      },
    },
  ];
  if (process.env.ZORVA_TEST_REDIS_PORT)
    rows.push({
      name: 'each Redis delete button names its key',
      check: async (page) => {
        const db = connectionNode(page, REDIS).locator(`[data-testid="tree-database"][data-db="db${REDIS_DB}"]`);
        await expandConnection(page, REDIS);
        await db.getByTestId('tree-database-name').dblclick();
        const key = tableRow(db, 'names:a');
        await key.waitFor({ timeout: 20_000 });
        await key.focus();
        await page.keyboard.press('Enter');
        await redisManager(page).getByTestId('redis-key-row').first().waitFor({ timeout: 20_000 });
        for (const name of ['names:a', 'names:b'])
          expect(
            await redisManager(page)
              .getByRole('button', { name: `Delete key ${name}`, exact: true })
              .count(),
          ).toBe(1);
      },
    });

  beforeAll(async () => {
    execFileSync('sqlite3', [manyFile], { input: TABLES.map((t) => `CREATE TABLE ${t} (id INTEGER);`).join('\n') });
    const saved = await callService(service, '/connections', {
      name: CONN,
      type: 'sqlite',
      filePath: manyFile,
      database: manyFile,
    });
    expect(saved.success, JSON.stringify(saved)).not.toBe(false);
    await saveSeededRedis(REDIS, REDIS_DB, { 'names:a': 'one', 'names:b': 'two' });
    ({ context, page } = await open(false));
  });
  afterAll(async () => {
    await context?.close();
  });

  test.each(rows)('$name', async (row) => {
    await row.check(page);
  });
});

// Actions that replace or remove the control that started them: the focus stays on that control or goes
// to what the action opened, never to the page itself.
describe('after an action: where the focus goes and what is heard', () => {
  const CONN = 'After shop';
  const SSH = 'After ssh';
  const designFile = path.join(tmp, 'design.db');
  /** A folder of this flow's own in the SSH user's home, holding a subfolder with one file. */
  const sftpDir = path.join(process.env.ZORVA_TEST_SSH_HOME ?? tmp, `e2e-after-${process.pid}`);
  let context: BrowserContext;
  let page: Page;

  interface Row {
    name: string;
    /** Brings the page to the control and focuses it (the action's key comes next). */
    prepare: (page: Page) => Promise<void>;
    key: string;
    /** Waits for the action to be over. */
    done: (page: Page) => Promise<void>;
    /** Where the focus must be then. */
    lands: (f: FocusInfo) => boolean;
    /** Checks what the action did, read back outside the page. */
    check?: () => void;
    /** What a screen reader hears of it: the text of a live region that was there before the action. */
    hears?: { region: (page: Page) => Locator; text: RegExp };
    /** Puts away what the action opened. */
    teardown?: (page: Page) => Promise<void>;
  }
  const notesRow = (page: Page) => tableRow(dbNode(page, CONN, 'main'), 'notes');
  const treeOpen = async (page: Page) => {
    if (await notesRow(page).isVisible()) return;
    await expandConnection(page, CONN);
    await expandDatabase(page, CONN, 'main');
    await notesRow(page).waitFor();
  };
  const designerOpen = async (page: Page) => {
    await treeOpen(page);
    await openByKeyboard(page, {
      from: notesRow,
      menuKey: 'Shift+F10',
      step: 'ArrowDown',
      item: 'Design Table',
    });
    await page.getByTestId('table-designer').filter({ visible: true }).waitFor();
  };
  const designer = (page: Page) => page.getByTestId('table-designer').filter({ visible: true });
  const rows: Row[] = [
    {
      name: "the table designer's Save",
      prepare: async (page) => {
        await designerOpen(page);
        await designer(page).getByTitle('Add Field').focus();
        await page.keyboard.press('Enter');
        // The new field's name has the focus, its text chosen.
        await poll(
          () => focused(page),
          (f) => f.name === 'Name of field 2',
          'the new field name',
        );
        await page.keyboard.type('body');
        await designer(page).getByRole('button', { name: 'Save', exact: true }).focus();
      },
      key: 'Enter',
      done: (page) => designer(page).getByText('Table structure saved successfully!').waitFor({ timeout: 20_000 }),
      lands: (f) => f.tag === 'button' && f.name.startsWith('Save'),
      check: () =>
        expect(
          execFileSync('sqlite3', [designFile, "SELECT name FROM pragma_table_info('notes')"], { encoding: 'utf8' }),
        ).toBe('id\nbody\n'),
    },
    {
      // Ctrl+S in the designer saves too.
      name: 'Ctrl+S in the table designer',
      prepare: async (page) => {
        await designerOpen(page);
        await designer(page).getByTitle('Add Field').focus();
        await page.keyboard.press('Enter');
        await page.keyboard.type('extra');
      },
      key: 'Control+s',
      done: (page) => designer(page).getByText('Table structure saved successfully!').waitFor({ timeout: 20_000 }),
      lands: (f) => f.tag === 'input',
      check: () =>
        expect(
          execFileSync('sqlite3', [designFile, "SELECT name FROM pragma_table_info('notes')"], { encoding: 'utf8' }),
        ).toBe('id\nbody\nextra\n'),
    },
    {
      name: "the API workbench's Send",
      prepare: async (page) => {
        const api = page
          .getByRole('navigation', { name: 'Toolbar' })
          .getByRole('button', { name: 'REST API', exact: true });
        await api.focus();
        await page.keyboard.press('Enter');
        const url = page.getByLabel('URL').filter({ visible: true });
        await url.focus();
        await page.keyboard.press('Control+a');
        await page.keyboard.type(site.url);
        await page.getByRole('button', { name: 'Send', exact: true }).filter({ visible: true }).focus();
      },
      key: 'Enter',
      done: (page) => page.getByTestId('api-response-status').filter({ visible: true }).waitFor({ timeout: 20_000 }),
      lands: (f) => f.tag === 'button' && f.name === 'Send',
    },
    {
      name: 'Ctrl+W in the SQL editor',
      prepare: async (page) => {
        await treeOpen(page);
        await notesRow(page).focus();
        await newQuery(page, 'SELECT 1');
      },
      key: 'Control+w',
      done: (page) =>
        poll(
          () => page.locator('.cm-content:visible').count(),
          (n) => n === 0,
          'the query tab closed',
        ).then(() => undefined),
      lands: (f) => f.role === 'tab',
    },
  ];
  const jobDialog = (page: Page) => page.getByRole('dialog', { name: "Exporting table 'notes' to CSV..." });
  rows.push(
    {
      // The focus stays in the editor; the error is said through the status bar's alert region.
      name: 'a query that fails',
      prepare: async (page) => {
        await treeOpen(page);
        await notesRow(page).focus();
        await newQuery(page, 'SELECT * FROM nope');
      },
      key: 'Control+Enter',
      done: (page) => page.getByTestId('query-error').filter({ visible: true }).waitFor({ timeout: 20_000 }),
      lands: (f) => f.editor,
      hears: { region: (page) => page.getByTestId('query-error-announcer'), text: /^SQL Execution Error: .*nope/ },
    },
    {
      name: 'a query that succeeds',
      prepare: async () => undefined,
      key: 'Escape',
      // The live region's text is what is waited for.
      done: async (page) => {
        await page.keyboard.press('Control+a');
        await page.keyboard.type('SELECT id FROM notes');
        await page.keyboard.press('Control+Enter');
      },
      lands: (f) => f.editor,
      hears: { region: (page) => page.getByTestId('query-announcer'), text: /^Completed in [\d.]+ms \(0 rows\)/ },
    },
    {
      // The job's progress is a progress bar with its value; its end is said whatever has the focus.
      name: 'a table export that ends',
      prepare: async (page) => {
        await notesRow(page).focus();
        await page.keyboard.press('Enter');
        await page.locator('[data-testid="table-data-table"]:visible').waitFor({ timeout: 20_000 });
        await page.locator('button[title="Export to CSV"]:visible').focus();
      },
      key: 'Enter',
      done: async (page) => {
        await jobDialog(page).getByRole('progressbar').waitFor();
        await jobDialog(page).getByText('Operation Completed', { exact: true }).waitFor({ timeout: 20_000 });
        expect(await jobDialog(page).getByRole('progressbar').getAttribute('aria-valuenow')).toMatch(/^\d+$/);
      },
      lands: (f) => f.name === 'Done',
      hears: { region: (page) => page.getByTestId('job-announcer'), text: /^Operation Completed$/ },
      teardown: async (page) => {
        await page.keyboard.press('Escape');
        await jobDialog(page).waitFor({ state: 'detached' });
      },
    },
  );
  if (haveSshd) {
    const panel = sftpPanel;
    rows.push({
      name: 'Enter on a folder in the SFTP browser',
      prepare: async (page) => {
        await openSftpFolderByKeys(page, SSH, sftpDir);
        await panel(page).locator('[data-testid="sftp-row"][data-name="inner"]').waitFor({ timeout: 20_000 });
        await panel(page).getByRole('grid', { name: 'Remote files' }).focus();
        await page.keyboard.press('Home');
      },
      key: 'Enter',
      done: (page) =>
        panel(page).locator('[data-testid="sftp-row"][data-name="memo.txt"]').waitFor({ timeout: 20_000 }),
      lands: (f) => f.role === 'grid' && f.name === 'Remote files',
    });
  }

  beforeAll(async () => {
    execFileSync('sqlite3', [designFile, 'CREATE TABLE notes (id INTEGER PRIMARY KEY);']);
    const saved = await callService(service, '/connections', {
      name: CONN,
      type: 'sqlite',
      filePath: designFile,
      database: designFile,
    });
    expect(saved.success, JSON.stringify(saved)).not.toBe(false);
    if (haveSshd) {
      fs.rmSync(sftpDir, { recursive: true, force: true });
      fs.mkdirSync(path.join(sftpDir, 'inner'), { recursive: true });
      fs.writeFileSync(path.join(sftpDir, 'inner', 'memo.txt'), 'catatan\n');
      ownBySshUser(sftpDir);
      const added = await callService(service, '/connections', sshProfile(SSH));
      expect(added.success, JSON.stringify(added)).not.toBe(false);
    }
    ({ context, page } = await open(false));
  });
  afterAll(async () => {
    await context?.close();
    if (haveSshd) fs.rmSync(sftpDir, { recursive: true, force: true });
  });

  test('the toast region is there, empty, before any toast', async () => {
    const stack = page.getByTestId('toast-stack');
    expect(await stack.getAttribute('aria-live')).toBe('polite');
    expect(await stack.textContent()).toBe('');
  });

  test.each(rows)('$name', async (row) => {
    await row.prepare(page);
    await page.keyboard.press(row.key);
    await row.done(page);
    const after = await focused(page);
    expect(after.tag, `the focus after ${row.name}`).not.toBe('body');
    expect(row.lands(after), `the focus after ${row.name}: ${JSON.stringify(after)}`).toBe(true);
    row.check?.();
    if (row.hears) {
      const region = row.hears.region(page);
      expect(
        await region.evaluate(
          (el) =>
            el.getAttribute('aria-live') ?? { status: 'polite', alert: 'assertive' }[el.getAttribute('role') ?? ''],
        ),
      ).toMatch(/^(polite|assertive)$/);
      await poll(
        () => region.textContent(),
        (t) => row.hears!.text.test(t ?? ''),
        `"${String(row.hears.text)}" in the live region`,
        20_000,
      );
    }
    await row.teardown?.(page);
  });
});

// Every dialog of the app, opened the way a keyboard user opens it, in one page walked row by row: the
// focus goes inside, Tab and Shift+Tab keep it there, what lies behind is inert, Escape closes (or, for
// the dialogs that must not close by accident, is ignored and their own button closes them), and the
// focus comes back to what opened it.
describe('every dialog by keyboard', () => {
  const CONN = 'Keys shop';
  const REDIS = 'Keys redis';
  const REDIS_DB = 12;
  const MONGO = 'Keys mongo';
  const MONGO_DB = 'e2e_keys';
  const MONGO_COLL = 'notes';
  const SSH = 'Keys ssh';
  const MARIA = testMariaProfile('Keys maria');
  const MARIA_DB = 'zx_keys';
  const MARIA_TABLE = 'ledger';
  const haveMaria = !!(MARIA && process.env.ZORVA_TEST_MYSQL_SOCKET);
  const sqliteProfile = { name: CONN, type: 'sqlite', filePath: dbFile, database: dbFile };
  /** Lets go of a table lock a row took (its teardown, or the end of the flow if the row failed). */
  let releaseLock: (() => Promise<void>) | null = null;
  /** A folder of this flow's own in the SSH user's home, holding one file. */
  const sftpDir = path.join(process.env.ZORVA_TEST_SSH_HOME ?? tmp, `e2e-keys-${process.pid}`);
  const toolbar = (name: string) => (page: Page) =>
    page.getByRole('navigation', { name: 'Toolbar' }).getByRole('button', { name, exact: true });
  const userMenu = (page: Page) => page.getByTestId('user-menu-button');
  const itemsRow = (page: Page) => tableRow(dbNode(page, CONN, 'main'), 'items');
  const mainDb = (page: Page) => dbNode(page, CONN, 'main').locator('[role="treeitem"][aria-label="main"]');
  const connRow = (page: Page) => connectionNode(page, CONN).locator('[role="treeitem"]').first();
  const tableMenu = (item: string, sub?: string): Opening => ({
    from: itemsRow,
    menuKey: 'Shift+F10',
    step: 'ArrowDown',
    item,
    sub,
  });
  const dbMenu = (item: string, sub?: string): Opening => ({
    from: mainDb,
    menuKey: 'Shift+F10',
    step: 'ArrowDown',
    item,
    sub,
  });
  const toolsMenu = (item: string): Opening => ({ from: toolbar('Tools'), menuKey: 'Enter', step: 'ArrowDown', item });
  const diffMenu = (item: string): Opening => ({
    from: toolbar('Diff/Sync'),
    menuKey: 'Enter',
    step: 'ArrowDown',
    item,
  });
  const profileMenu = (item: string): Opening => ({ from: userMenu, menuKey: 'Enter', step: 'ArrowDown', item });

  /** The tree open down to the tables of the SQLite file. */
  async function treeOpen(page: Page) {
    if (await itemsRow(page).isVisible()) return;
    await page.getByTestId('sidebar-tab-sql').focus();
    await page.keyboard.press('Enter');
    await expandConnection(page, CONN);
    await expandDatabase(page, CONN, 'main');
    await itemsRow(page).waitFor();
  }
  /** A new query tab on the SQLite file, holding `sql`, with the focus in its editor. */
  const queryWith = (sql: string) => async (page: Page) => {
    await treeOpen(page);
    await itemsRow(page).focus();
    await newQuery(page, sql);
  };
  async function codeStudioOpen(page: Page) {
    await toolbar('Code Studio')(page).focus();
    await page.keyboard.press('Enter');
    await codeHistory(page).waitFor();
  }
  const dataGrid = (page: Page) => page.locator('[data-testid="table-data-table"]:visible');
  const clearHistory = (page: Page) => page.locator('button[title="Clear History"]:visible');
  const jsonButton = (page: Page) => page.locator('button[title="Open formatted JSON Viewer"]:visible').first();
  const codeHistory = (page: Page) =>
    page.getByRole('button', { name: 'History', exact: true }).filter({ visible: true });

  /** Two records of this flow's own in the audit trail, so its list has rows to move through. */
  async function auditRecords() {
    const ran = await callService<{ success?: boolean; error?: string }>(service, '/query', {
      connection: sqliteProfile,
      database: 'main',
      sql: "SELECT 'audit one'; SELECT 'audit two'",
    });
    expect(ran.success, ran.error).toBe(true);
  }
  /** The audit records from the keyboard: one tab stop, End/Home/arrows choose a row, Enter shows it again. */
  async function auditKeys(page: Page, dialog: Locator) {
    const grid = dialog.getByRole('grid', { name: 'Audit records' });
    await grid.locator('tbody tr').nth(1).waitFor();
    await tabUntil(page, (f) => f.role === 'grid' && f.name === 'Audit records', 'the audit records');
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)).toBe('solid');
    const state = () =>
      grid.evaluate((el) => {
        const rows = Array.from(el.querySelectorAll('tbody tr'));
        const at = document.getElementById(el.getAttribute('aria-activedescendant') ?? '')?.closest('tr') ?? null;
        const details = el.closest('[role="dialog"]')!.querySelector('[data-testid="audit-details"] .font-bold');
        return {
          count: rows.length,
          active: at ? rows.indexOf(at) : -1,
          chosen: rows.findIndex((r) => r.getAttribute('aria-selected') === 'true'),
          action: at?.children[2]?.firstElementChild?.textContent ?? '',
          details: details?.textContent ?? null,
        };
      });
    expect(await state()).toMatchObject({ active: -1, chosen: -1, details: null });
    const move = async (key: string, to: (count: number) => number) => {
      await page.keyboard.press(key);
      const now = await poll(
        state,
        (v) => v.active === to(v.count) && v.chosen === v.active,
        `the record chosen by ${key}`,
      );
      // The details are the chosen record's.
      expect(now.details).not.toBeNull();
      expect(now.action.startsWith(now.details!)).toBe(true);
    };
    await move('End', (n) => n - 1);
    await move('Home', () => 0);
    await move('ArrowDown', () => 1);
    // The details' own close button gives the focus back to the list, on the same row; Enter shows it again.
    await tabUntil(page, (f) => f.name === 'Close details', 'the close button of the details');
    await page.keyboard.press('Enter');
    await poll(state, (v) => v.details === null && v.active === 1, 'the details closed, the row kept');
    expect((await focused(page)).name).toBe('Audit records');
    await move('Enter', () => 1);
  }

  interface Row {
    name: string;
    open: Opening;
    /** Brings the page to where the opener is (idempotent). */
    prepare?: (page: Page) => Promise<void>;
    /** Keys pressed inside the open dialog, with what they must do, before its focus rules are walked. */
    inside?: (page: Page, dialog: Locator) => Promise<void>;
    /** The dialog ignores Escape on purpose; this button of its own closes it. */
    closeButton?: string;
    /** Closes what `prepare` opened around the dialog (a dialog it stacks on, a stored setting). */
    teardown?: (page: Page) => Promise<void>;
  }
  const rows: Row[] = [
    { name: 'Connection', open: { button: toolbar('Connection') } },
    {
      name: 'About ZorvaSQL Studio',
      open: { button: (page) => page.locator('button[title="About ZorvaSQL Studio"]') },
    },
    { name: 'Command Palette', open: { key: 'Control+k', from: toolbar('Connection') } },
    { name: 'Spotlight SQL Runner', open: { key: 'Alt+q', from: toolbar('New Query') } },
    { name: 'Quick Start Guide', open: profileMenu('Quick Start Guide') },
    { name: 'Profile & Security', open: profileMenu('Profile & Security PIN') },
    {
      name: 'Audit Trail & Activity Logging',
      prepare: auditRecords,
      open: toolsMenu('Action Audit Log'),
      inside: auditKeys,
    },
    { name: 'Automated Scheduled Backup Runner', open: toolsMenu('Scheduled Backup (Cron)') },
    { name: 'Backup & Restore Connections', open: toolsMenu('Backup Connections (.json)') },
    { name: 'Migrasi Koneksi dari Navicat (.ncx)', open: toolsMenu('Migrate Navicat (.ncx)') },
    { name: 'Import Data into Table', open: { button: toolbar('Import') } },
    { name: 'Schema Diff', open: diffMenu('Schema Diff & Sync') },
    { name: 'Table Data Diff', open: diffMenu('Table Data Diff') },
    { name: 'Rename Table', prepare: treeOpen, open: tableMenu('Rename Table') },
    { name: 'Paste / Duplicate Table', prepare: treeOpen, open: tableMenu('Duplicate Table', 'Structure Only') },
    { name: 'Generate Mock Data (Data Faker)', prepare: treeOpen, open: tableMenu('Generate Mock Data') },
    { name: 'Empty Table', prepare: treeOpen, open: tableMenu('Empty Table') },
    { name: 'Drop Table', prepare: treeOpen, open: tableMenu('Delete Table (Drop)') },
    {
      // The error dialog of a failing action: a rename onto a name the database already has. Nothing is
      // renamed, and closing the error gives the focus back to the button that asked.
      name: 'Rename Table Failed',
      prepare: async (page) => {
        await treeOpen(page);
        await openByKeyboard(page, tableMenu('Rename Table'));
        const name = dialogNamed(page, 'Rename Table').getByTestId('rename-table-name');
        await poll(
          () => name.evaluate((el) => el === document.activeElement),
          (f) => f,
          'the new name field',
        );
        await page.keyboard.press('Control+a');
        await page.keyboard.type('customers');
      },
      open: {
        button: (page) => dialogNamed(page, 'Rename Table').getByRole('button', { name: 'Rename', exact: true }),
      },
      teardown: async (page) => {
        await page.keyboard.press('Escape');
        await dialogNamed(page, 'Rename Table').waitFor({ state: 'detached' });
        expect(
          execFileSync('sqlite3', [dbFile, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"], {
            encoding: 'utf8',
          }),
        ).toBe('customers\nitems\n');
      },
    },
    { name: 'Export Data', prepare: treeOpen, open: tableMenu('Export Table Data') },
    { name: 'Execute SQL File', prepare: treeOpen, open: dbMenu('Execute SQL File') },
    { name: 'Dump SQL File', prepare: treeOpen, open: dbMenu('Dump SQL File', 'Structure Only') },
    { name: 'Drop Database', prepare: treeOpen, open: dbMenu('Drop Database') },
    { name: 'Edit Database', prepare: treeOpen, open: dbMenu('Edit Database') },
    {
      name: 'New Database',
      prepare: treeOpen,
      open: { from: connRow, menuKey: 'Shift+F10', step: 'ArrowDown', item: 'New Database' },
    },
    {
      name: 'Connection',
      prepare: treeOpen,
      open: { from: connRow, menuKey: 'Shift+F10', step: 'ArrowDown', item: 'Edit Connection' },
    },
    { name: 'Save SQL Query', prepare: queryWith('SELECT 1'), open: { key: 'Control+s' } },
    { name: 'Confirm Query Execution', prepare: queryWith('DELETE FROM customers'), open: { key: 'Control+Enter' } },
    {
      name: 'Create Group & Move Connection',
      prepare: treeOpen,
      open: { from: connRow, menuKey: 'Shift+F10', step: 'ArrowDown', item: 'Move to Group', sub: 'New Group' },
    },
    { name: 'ANALYZE TABLE Results', prepare: treeOpen, open: tableMenu('Maintain', 'Analyze Table') },
    {
      name: 'Record #1',
      prepare: async (page) => {
        await treeOpen(page);
        await itemsRow(page).focus();
        await page.keyboard.press('Enter');
        await dataGrid(page).waitFor();
        await page.getByText('item-1', { exact: true }).first().waitFor();
        // The first cell becomes the grid's active one (ArrowUp reaches the headings, ArrowDown the first row).
        await dataGrid(page).focus();
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('ArrowDown');
      },
      open: { from: dataGrid, menuKey: 'Shift+F10', step: 'ArrowDown', item: 'Open Row Details Modal' },
    },
    {
      name: 'SSH server',
      prepare: async (page) => {
        await page.getByTestId('sidebar-tab-ssh').focus();
        await page.keyboard.press('Enter');
      },
      open: { button: (page) => page.locator('button[title="Create New SSH / SFTP Server"]') },
      teardown: async (page) => {
        await page.getByTestId('sidebar-tab-sql').focus();
        await page.keyboard.press('Enter');
      },
    },
    {
      name: 'Configure Backup Schedule',
      prepare: async (page) => {
        await openByKeyboard(page, toolsMenu('Scheduled Backup (Cron)'));
        await dialogNamed(page, 'Automated Scheduled Backup Runner').waitFor();
      },
      open: { button: (page) => page.getByRole('button', { name: 'New Schedule' }) },
      teardown: async (page) => {
        await page.keyboard.press('Escape');
        await dialogNamed(page, 'Automated Scheduled Backup Runner').waitFor({ state: 'detached' });
      },
    },
    {
      name: 'Import from cURL',
      prepare: async (page) => {
        await toolbar('REST API')(page).focus();
        await page.keyboard.press('Enter');
      },
      open: { button: (page) => page.getByRole('button', { name: 'Import cURL' }).filter({ visible: true }) },
    },
    {
      // A destructive statement under PIN protection: its Execute asks for the PIN first.
      name: 'Authorize Destructive Query Execution',
      prepare: async (page) => {
        await page.evaluate(() => {
          localStorage.setItem('zorva_security_pin_hash', 'pbkdf2-sha256$1$AAAA$AAAA');
          localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
        });
        await queryWith('DELETE FROM customers')(page);
        await page.keyboard.press('Control+Enter');
        await dialogNamed(page, 'Confirm Query Execution').waitFor();
      },
      open: { button: (page) => page.getByRole('button', { name: 'Execute Statement' }) },
      closeButton: 'Cancel',
      teardown: async (page) => {
        await page.keyboard.press('Escape');
        await dialogNamed(page, 'Confirm Query Execution').waitFor({ state: 'detached' });
        await page.evaluate(() => {
          localStorage.removeItem('zorva_security_pin_hash');
          localStorage.removeItem('zorva_user_profile');
        });
      },
    },
    {
      // The cell's JSON button is no tab stop of its own; it is focused and pressed as the grid offers it.
      name: 'JSON Viewer',
      prepare: async (page) => {
        await queryWith(`SELECT '{"city": "Bandung"}' AS doc `)(page);
        await page.keyboard.press('Control+Enter');
        await jsonButton(page).waitFor({ timeout: 20_000 });
      },
      open: { button: jsonButton },
    },
    {
      // The app's own confirmation, here the one that clears the query history.
      name: 'Clear Query History',
      prepare: async (page) => {
        await queryWith('SELECT 1 AS one ')(page);
        await page.keyboard.press('Control+Enter');
        await page.locator('[data-testid="results-table"]:visible').waitFor({ timeout: 20_000 });
        await page.locator('button[title="Query Execution History"]:visible').focus();
        await page.keyboard.press('Enter');
        await clearHistory(page).waitFor();
      },
      open: { button: clearHistory },
    },
    {
      name: 'Code History & Unsaved Session Recovery',
      prepare: codeStudioOpen,
      open: { button: codeHistory },
      closeButton: 'Close',
    },
  ];

  // The Redis server the suite starts: a key manager's dialogs, on a database index of this flow's own.
  if (process.env.ZORVA_TEST_REDIS_PORT) {
    const redisDb = (page: Page) =>
      connectionNode(page, REDIS).locator(`[data-testid="tree-database"][data-db="db${REDIS_DB}"]`);
    const manager = (page: Page) => page.getByTestId('redis-manager').filter({ visible: true });
    rows.push({
      name: 'Add Redis Key',
      prepare: async (page) => {
        if (await manager(page).isVisible()) return;
        await expandConnection(page, REDIS);
        await redisDb(page).getByTestId('tree-database-name').dblclick();
        const key = redisDb(page).locator('[data-testid="tree-table"][data-table-name="seed:key"]');
        await key.waitFor();
        await key.focus();
        await page.keyboard.press('Enter');
        await manager(page).waitFor();
      },
      open: { button: (page) => manager(page).getByRole('button', { name: 'Add', exact: true }) },
    });
  }

  // The MongoDB test server: the collection browser's document editor and index list, on a database of
  // this flow's own holding one document.
  if (haveMongo) {
    const view = (page: Page) => page.getByTestId('mongo-collection-view').filter({ visible: true });
    async function collectionOpen(page: Page) {
      if (await view(page).isVisible()) return;
      await page.getByTestId('sidebar-tab-sql').focus();
      await page.keyboard.press('Enter');
      await expandConnection(page, MONGO);
      const db = dbNode(page, MONGO, MONGO_DB);
      await db.waitFor({ timeout: 20_000 });
      await databaseNames(db).dblclick();
      const coll = tableRow(db, MONGO_COLL);
      await coll.waitFor();
      await coll.focus();
      await page.keyboard.press('Enter');
      await view(page).getByTestId('mongo-card').first().waitFor({ timeout: 20_000 });
    }
    const viewButton = (name: string) => (page: Page) => view(page).getByRole('button', { name, exact: true });
    rows.push(
      { name: 'Insert New MongoDB Document', prepare: collectionOpen, open: { button: viewButton('Insert Document') } },
      {
        name: 'Edit MongoDB Document',
        prepare: collectionOpen,
        open: { button: (page) => view(page).getByTitle('Edit Document').first() },
      },
      { name: 'Indexes', prepare: collectionOpen, open: { button: viewButton('Indexes') } },
    );
  }

  // The suite's sshd: the SFTP browser's item dialogs and its delete confirmation, on a folder holding one
  // file, whose row is the list's selection.
  if (haveSshd) {
    const panel = sftpPanel;
    const files = (page: Page) => panel(page).getByRole('grid', { name: 'Remote files' });
    async function sftpOpen(page: Page) {
      const row = panel(page).locator('[data-testid="sftp-row"][data-name="memo.txt"]');
      if (!(await row.isVisible())) {
        await openSftpFolderByKeys(page, SSH, sftpDir);
        await row.waitFor({ timeout: 20_000 });
      }
      await files(page).focus();
      await page.keyboard.press('Home');
    }
    const toolButton = (title: string) => (page: Page) => panel(page).locator(`button[title="${title}"]`);
    const fileMenu = (item: string): Opening => ({ from: files, menuKey: 'Shift+F10', step: 'ArrowDown', item });
    rows.push(
      { name: 'Create New Folder', prepare: sftpOpen, open: { button: toolButton('Create New Folder') } },
      { name: 'Create New File', prepare: sftpOpen, open: { button: toolButton('Create New File') } },
      { name: 'Rename Item', prepare: sftpOpen, open: fileMenu('Rename') },
      { name: 'Change Permissions (chmod)', prepare: sftpOpen, open: fileMenu('Permissions (chmod)') },
      { name: 'Delete File', prepare: sftpOpen, open: fileMenu('Delete') },
    );
  }

  // The test MariaDB: the progress dialog of a table export while the job runs, held there by a write lock
  // on the table that the export waits for. Escape neither ends the job nor hides it; the dialog's own
  // button sends it to the background, and the job then finishes once the lock goes.
  if (haveMaria) {
    let jobId = '';
    rows.push({
      name: `Exporting table '${MARIA_TABLE}' to CSV...`,
      prepare: async (page) => {
        await page.getByTestId('sidebar-tab-sql').focus();
        await page.keyboard.press('Enter');
        await expandConnection(page, MARIA!.name);
        await expandDatabase(page, MARIA!.name, MARIA_DB);
        const table = tableRow(dbNode(page, MARIA!.name, MARIA_DB), MARIA_TABLE);
        await table.waitFor();
        await table.focus();
        await page.keyboard.press('Enter');
        await page.getByText('entry-1', { exact: true }).first().waitFor({ timeout: 20_000 });
        releaseLock = await holdTableLock(MARIA_DB, MARIA_TABLE);
        page.on('response', (reply) => {
          if (reply.url().endsWith('/jobs/export'))
            void reply.json().then((body: { jobId?: string }) => (jobId = body.jobId ?? jobId));
        });
      },
      open: { button: (page) => page.locator('button[title="Export to CSV"]:visible') },
      inside: async (_page, dialog) => {
        await dialog.getByText('Processing Data...').waitFor();
      },
      closeButton: 'Running in Background...',
      teardown: async () => {
        expect(jobId).not.toBe('');
        const running = await callService<{ job?: { status?: string } }>(service, `/jobs/${jobId}`);
        expect(running.job?.status).toBe('running');
        await releaseLock?.();
        releaseLock = null;
        await poll(
          () => callService<{ job?: { status?: string } }>(service, `/jobs/${jobId}`),
          (r) => r.job?.status === 'completed',
          'the export finished in the background',
          20_000,
        );
      },
    });
  }

  let context: BrowserContext;
  let page: Page;
  /** Set when a row left the page in a state the next one must not start from. */
  let dirty = true;

  beforeAll(async () => {
    const saved = await callService(service, '/connections', sqliteProfile);
    expect(saved.success, JSON.stringify(saved)).not.toBe(false);
    await saveSeededRedis(REDIS, REDIS_DB, { 'seed:key': 'one' });
    if (haveMongo) {
      const mongo = mongoProfile(MONGO);
      const added = await callService(service, '/connections', mongo);
      expect(added.success, JSON.stringify(added)).not.toBe(false);
      await insertMongoDocuments(service, mongo, MONGO_DB, MONGO_COLL, [{ _id: 'n1', text: 'Catatan' }]);
    }
    if (haveMaria) {
      const values = Array.from({ length: 40 }, (_, i) => `(${i + 1}, 'entry-${i + 1}')`).join(',');
      mariaRoot(`DROP DATABASE IF EXISTS ${MARIA_DB}; CREATE DATABASE ${MARIA_DB};
        CREATE TABLE ${MARIA_DB}.${MARIA_TABLE} (id INT PRIMARY KEY, note VARCHAR(40));
        INSERT INTO ${MARIA_DB}.${MARIA_TABLE} VALUES ${values};`);
      const added = await callService(service, '/connections', { ...MARIA, database: '' });
      expect(added.success, JSON.stringify(added)).not.toBe(false);
    }
    if (haveSshd) {
      fs.rmSync(sftpDir, { recursive: true, force: true });
      fs.mkdirSync(sftpDir);
      fs.writeFileSync(path.join(sftpDir, 'memo.txt'), 'catatan\n');
      ownBySshUser(sftpDir);
      const added = await callService(service, '/connections', sshProfile(SSH));
      expect(added.success, JSON.stringify(added)).not.toBe(false);
    }
  });
  afterAll(async () => {
    await context?.close();
    await releaseLock?.();
    if (haveMaria) mariaRoot(`DROP DATABASE IF EXISTS ${MARIA_DB}`);
    if (haveSshd) fs.rmSync(sftpDir, { recursive: true, force: true });
  });

  test.each(rows)('$name', async (row) => {
    if (dirty) {
      await context?.close();
      ({ context, page } = await open(false));
      dirty = false;
    }
    dirty = true;
    await row.prepare?.(page);
    const opener = await openByKeyboard(page, row.open);
    const dialog = dialogNamed(page, row.name);
    await dialog.waitFor({ timeout: 15_000 }).catch(async (e: unknown) => {
      const shown = await page
        .locator('[role="dialog"],[role="alertdialog"]')
        .evaluateAll((els) => els.map((el) => el.getAttribute('aria-label') ?? el.getAttribute('aria-labelledby')));
      throw new Error(`${String(e)}\nopen dialogs: ${JSON.stringify(shown)}`);
    });
    await poll(
      () => focused(page),
      (f) => f.dialog === row.name,
      `focus inside ${row.name}`,
    );
    await row.inside?.(page, dialog);
    // Behind the dialog everything is inert: no control outside it can be reached or clicked.
    const live = await dialog.evaluate((box) =>
      Array.from(document.querySelectorAll<HTMLElement>('button, input, select, textarea, a[href], [tabindex]'))
        // A dialog it stacks on holds it: that one's own window is covered, not a stop.
        .filter((el) => !box.contains(el) && !el.contains(box))
        .filter((el) => !el.closest('[inert],[data-dialog-exempt]') && el.getClientRects().length)
        .map((el) => `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') ?? el.textContent ?? '').trim()}"`),
    );
    expect(live, `controls left live behind ${row.name}`).toEqual([]);
    for (const back of [false, true]) {
      for (let i = 0; i < 25; i++) {
        await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
        const f = await focused(page);
        expect(f.dialog, `Tab ${i + 1}${back ? ' (back)' : ''} left ${row.name} for ${f.tag} "${f.name}"`).toBe(
          row.name,
        );
      }
    }
    await expectNoAxeFindings(page, `${row.name} dialog`);
    await page.keyboard.press('Escape');
    if (row.closeButton) {
      // Escape is kept from closing it: it stays, with the focus inside; its own button closes it.
      expect(await dialog.isVisible()).toBe(true);
      expect((await focused(page)).dialog).toBe(row.name);
      await dialog.getByRole('button', { name: row.closeButton, exact: true }).first().focus();
      await page.keyboard.press('Enter');
    }
    await dialog.waitFor({ state: 'detached' });
    const after = await poll(
      () => focused(page),
      (f) => f.tag !== 'body',
      `the focus back after ${row.name}`,
    );
    expect({ tag: after.tag, role: after.role, name: after.name, testId: after.testId }).toEqual({
      tag: opener.tag,
      role: opener.role,
      name: opener.name,
      testId: opener.testId,
    });
    await row.teardown?.(page);
    expect(await page.locator('[inert]').count()).toBe(0);
    dirty = false;
  });
});
