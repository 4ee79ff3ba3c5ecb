// The workspace with the keyboard alone, in Debian's Chromium against the built front end and the real
// service: the main road from a fresh load (welcome guide, a new SQLite connection, a table's data from
// the tree, a query and a result cell below the fold), every dialog's focus rules, and axe-core over the
// main views (critical and serious findings fail, but for the kept colour pairs listed in the page object).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './support/browser';
import { serveDist, type StaticServer } from './support/static-server';
import { startService, type RunningService } from './support/service';
import { expectNoAxeFindings } from './support/pages/axe';
import { activeCell, focused, tabUntil, type FocusInfo } from './support/pages/keyboard';
import { activeTab } from './support/pages/tabs';
import { poll } from './support/wait';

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
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  if (!fresh) await context.addInitScript(() => localStorage.setItem('zorva_onboarding_seen', 'true'));
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(site.url);
  await page.getByTestId('explorer-sidebar').waitFor();
  return { context, page };
}

const named = (name: string) => (f: FocusInfo) => f.name === name;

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
      await tabUntil(page, (f) => f.role === 'radio' && f.name === 'SQLite', 'the SQLite engine');
      await page.keyboard.press('Space');
      await dialog.getByText('New Connection - SQLite').waitFor();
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
      await page.keyboard.press('ArrowRight');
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
      await page.keyboard.press('Control+t');
      await poll(
        () => focused(page),
        (f) => f.editor,
        'the new query editor',
      );
      // The new tab starts with a template statement: it is replaced.
      await page.keyboard.press('Control+a');
      await page.keyboard.type('SELECT id, name, qty FROM items ORDER BY id ');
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

  // Each dialog: how to reach its opener from the page's start, the key that opens it and its name.
  const dialogs: { name: string; opener: (f: FocusInfo) => boolean; openKeys: string[] }[] = [
    { name: 'Connection', opener: named('Connection'), openKeys: ['Enter'] },
    { name: 'About ZorvaSQL Studio', opener: named('About ZorvaSQL Studio'), openKeys: ['Enter'] },
    { name: 'Command Palette', opener: named('Connection'), openKeys: ['Control+k'] },
    {
      name: 'Quick Start Guide',
      opener: named('Profile & Security Settings'),
      openKeys: ['Enter', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Enter'],
    },
    {
      name: 'Profile & Security',
      opener: named('Profile & Security Settings'),
      openKeys: ['Enter', 'Tab', 'Enter'],
    },
  ];

  test.each(dialogs)('$name: focus inside, Tab kept inside, Escape closes, focus back on the opener', async (d) => {
    const { context, page } = await open(false);
    try {
      const opener = await tabUntil(page, d.opener, `the opener of ${d.name}`);
      for (const key of d.openKeys) await page.keyboard.press(key);
      const dialog = page.getByRole('dialog', { name: d.name });
      await dialog.waitFor();
      await poll(
        () => focused(page),
        (f) => f.dialog === d.name,
        `focus inside ${d.name}`,
      );
      // Behind the dialog everything is inert: a click there reaches nothing.
      expect(await page.locator('[data-testid="explorer-sidebar"]').evaluate((el) => !!el.closest('[inert]'))).toBe(
        true,
      );
      for (const back of [false, true]) {
        for (let i = 0; i < 25; i++) {
          await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
          const f = await focused(page);
          expect(f.dialog, `Tab ${i + 1}${back ? ' (back)' : ''} left ${d.name} for ${f.tag} "${f.name}"`).toBe(d.name);
        }
      }
      await expectNoAxeFindings(page, `${d.name} dialog`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      const after = await focused(page);
      expect(after.name).toBe(opener.name);
      expect(await page.locator('[inert]').count()).toBe(0);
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
