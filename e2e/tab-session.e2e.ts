// A query tab's own session against the real service on a SQLite file: a transaction begun in one run is
// committed in the next, the tab and the status bar show it while it is open, closing the tab asks and rolls
// it back, and a reload brings the typed text back. Every write is read back with sqlite3.
import { describe, expect, test } from 'vitest';
import { savedSqliteConnection, siteForFlows, sqliteFileForFlows } from './support/site';
import { poll } from './support/wait';
import { newAppPage } from './support/pages/app';
import { activeEditorContent, openQueryTab, runConfirmed, runQuery, setEditorText } from './support/pages/query';
import { activeTabId, tabWithId } from './support/pages/tabs';
import {
  answerTransactionOpen,
  closeTabByButton,
  heldMark,
  runShownQuery,
  transactionOpenQuestion,
  transactionStatus,
  waitForShownText,
} from './support/pages/query-session';

const shop = sqliteFileForFlows(
  'tab-session',
  () => "CREATE TABLE customers (id INTEGER PRIMARY KEY, city TEXT); INSERT INTO customers VALUES (1, 'Bandung');",
);
const site = siteForFlows({ service: true });
savedSqliteConnection(site, shop, 'Shop');

/** sqlite3 on the file; `wait` 0 fails at once when another session holds the write lock. */
const sqlite = shop.sqlite;
const city = () => sqlite('SELECT city FROM customers WHERE id = 1');

describe("a query tab's own session", () => {
  test('BEGIN and an UPDATE in one run, COMMIT in the next; closing with one open asks and rolls back', async () => {
    const { page } = await newAppPage(site.browser);
    const editor = await openQueryTab(page, site.url, 'Shop', 'main');
    const tab = (await activeTabId(page))!;

    await setEditorText(page, "BEGIN; UPDATE customers SET city = 'Solo' WHERE id = 1;");
    await runConfirmed(page, editor);
    await heldMark(page, tab).waitFor();
    await transactionStatus(page).waitFor();
    expect(city()).toBe('Bandung');

    await setEditorText(page, 'COMMIT;');
    await runQuery(editor);
    await heldMark(page, tab).waitFor({ state: 'detached' });
    await transactionStatus(page).waitFor({ state: 'detached' });
    expect(city()).toBe('Solo');

    await setEditorText(page, "BEGIN; UPDATE customers SET city = 'Medan' WHERE id = 1;");
    await runConfirmed(page, editor);
    await heldMark(page, tab).waitFor();
    await page.keyboard.press('ControlOrMeta+W');
    await transactionOpenQuestion(page).waitFor();
    await answerTransactionOpen(page, 'Cancel');
    expect(await tabWithId(page, tab).count()).toBe(1);

    await closeTabByButton(page, tab);
    await answerTransactionOpen(page, 'Roll Back');
    await tabWithId(page, tab).waitFor({ state: 'detached' });
    // The session is gone with its tab: its lock too, so a write goes through at once.
    await poll(
      () => {
        try {
          return sqlite('UPDATE customers SET city = city WHERE id = 1; SELECT city FROM customers WHERE id = 1', 0);
        } catch {
          return '';
        }
      },
      (v) => v === 'Solo',
      'the rolled-back row, writable again',
    );
    await page.close();
  });

  test('the typed text of a query tab and its connection come back after a reload', async () => {
    const { page } = await newAppPage(site.browser);
    const editor = await openQueryTab(page, site.url, 'Shop', 'main');
    const tab = (await activeTabId(page))!;
    await setEditorText(page, 'SELECT city AS kept FROM customers;');
    await poll(
      () => page.evaluate(() => localStorage.getItem('zorva_saved_session_v2') ?? ''),
      (s) => s.includes('SELECT city AS kept FROM customers;'),
      'the saved session with the text',
    );
    expect(await editor.count()).toBe(1);

    await page.goto(site.url);
    await tabWithId(page, tab).click();
    await poll(
      () => activeEditorContent(page).textContent(),
      (t) => t === 'SELECT city AS kept FROM customers;',
      'the restored text',
    );
    await runShownQuery(page);
    await waitForShownText(page, city());
    await page.close();
  });
});
