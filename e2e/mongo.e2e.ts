// The MongoDB collection browser in Debian's Chromium against the built front end, the real service
// (through the MongoDB C driver) and the test script's MongoDB wire-protocol test server; every write
// is read back from the test server's own store.

import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from './support/browser';
import { expectNoAxeFindings } from './support/pages/axe';
import { serveDist, type StaticServer } from './support/static-server';
import { callService, startService, type RunningService } from './support/service';
import { openApp } from './support/pages/app';
import { newConnection, testConnection } from './support/pages/connection-dialog';
import { haveMongo, insertMongoDocuments, mongoProfile } from './support/pages/mongo';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { toast } from './support/pages/toasts';
import { databaseNames, dbNode, expandConnection, tableRow } from './support/pages/tree';

const env = process.env;
const DB = 'e2e_shop';
const COLL = 'orders';

let browser: Browser;
let site: StaticServer;
let service: RunningService;

const profile = () => mongoProfile();

/** The stored documents of a collection, in canonical Extended JSON, from the test server itself. */
async function stored(coll = COLL): Promise<Record<string, unknown>[]> {
  const res = await fetch(`${env.ZORVA_TEST_MONGO_INSPECT_URL}/${DB}/${coll}`);
  return (await res.json()) as Record<string, unknown>[];
}

describe.runIf(haveMongo)('MongoDB collection browser', () => {
  beforeAll(async () => {
    site = await serveDist();
    service = await startService({ allowedOrigins: [site.url.replace(/\/$/, '')] });
    const saved = await callService(service, '/connections', profile());
    expect(saved.success).toBe(true);
    // 25 seeded orders with ids o01 … o25.
    const orders = Array.from({ length: 25 }, (_, k) => {
      const i = k + 1;
      return { _id: `o${String(i).padStart(2, '0')}`, item: i % 2 ? 'Teh' : 'Roti', qty: i };
    });
    await insertMongoDocuments(service, profile(), DB, COLL, orders);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await service?.stop();
    await site?.close();
  });

  test('the connection dialog tests a MongoDB login through the driver', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });
    const dialog = await newConnection(page);
    await dialog.getByRole('radio', { name: 'MongoDB' }).click();
    await dialog.getByLabel('Host / IP').fill('127.0.0.1');
    await dialog.getByLabel('Port').fill(env.ZORVA_TEST_MONGO_PORT ?? '');
    await dialog.getByLabel('User Name').fill(env.ZORVA_TEST_MONGO_USER ?? '');
    await dialog.getByLabel('Password', { exact: true }).fill('wrong-password');
    await testConnection(dialog, 'MongoDB login failed');
    // The password has URI delimiters in it: it reaches the server percent-encoded.
    await dialog.getByLabel('Password', { exact: true }).fill(env.ZORVA_TEST_MONGO_PASSWORD ?? '');
    await testConnection(dialog, /^Connection OK! \(MongoDB 7\.0\.0-zorva-test\)$/);
    await page.close();
  });

  test('open from the tree, page, insert, find, edit and delete through the PIN', async () => {
    const { page } = await openApp(browser, site.url, { viewport: { width: 1400, height: 900 } });

    await expandConnection(page, 'Mongo E2E');
    const db = dbNode(page, 'Mongo E2E', DB);
    await db.waitFor({ timeout: 20_000 });
    await databaseNames(db).dblclick();
    const collRow = tableRow(db, COLL);
    await collRow.waitFor();
    await collRow.dblclick();
    const view = page.getByTestId('mongo-collection-view');
    await view.waitFor();
    expect(await view.getByTestId('mongo-collection-badge').textContent()).toBe(COLL);
    const counter = view.getByTestId('mongo-counter');
    await expect.poll(() => counter.textContent(), { timeout: 20_000 }).toBe('Showing 1 - 25 of 25 docs');
    const ids = () => view.getByTestId('mongo-card-id').allTextContents();
    expect((await ids())[0]).toBe('_id: o25');
    await expectNoAxeFindings(page, 'MongoDB collection');

    // Page through 20 at a time; the last card of the second page is the oldest order.
    await view.getByLabel('Page size').selectOption('20');
    await expect.poll(() => counter.textContent()).toBe('Showing 1 - 20 of 25 docs');
    await view.getByRole('button', { name: 'Next page' }).click();
    await expect.poll(() => counter.textContent()).toBe('Showing 21 - 25 of 25 docs');
    const lastCard = view.getByTestId('mongo-card').last();
    await lastCard.scrollIntoViewIfNeeded();
    expect(await lastCard.getByTestId('mongo-card-id').textContent()).toBe('_id: o01');
    expect(await lastCard.textContent()).toContain('#25');
    expect(await view.getByRole('button', { name: 'Next page' }).isDisabled()).toBe(true);
    await view.getByRole('button', { name: 'Previous page' }).click();
    await expect.poll(() => counter.textContent()).toBe('Showing 1 - 20 of 25 docs');

    // Insert a document with types that plain JSON would lose.
    await view.getByRole('button', { name: 'Insert Document' }).click();
    const insert = page.getByRole('dialog', { name: 'Insert New MongoDB Document' });
    expect(await insert.getByLabel('Document JSON').inputValue()).toContain('"name": "New Item"');
    await expectNoAxeFindings(page, 'MongoDB document editor');
    await insert
      .getByLabel('Document JSON')
      .fill(
        '{"_id": "e2e-1", "item": "Kopi", "qty": 2, "big": {"$numberLong": "9007199254740993"}, "at": {"$date": "2024-05-01T08:00:00.000Z"}}',
      );
    await insert.getByRole('button', { name: 'Save' }).click();
    await toast(page, 'Document inserted successfully!').waitFor();
    await insert.waitFor({ state: 'detached' });
    let back = (await stored()).find((d) => d._id === 'e2e-1');
    expect(back).toMatchObject({ item: 'Kopi', qty: { $numberInt: '2' }, big: { $numberLong: '9007199254740993' } });
    expect(back?.at).toEqual({ $date: { $numberLong: String(Date.UTC(2024, 4, 1, 8)) } });

    // Find it with a filter.
    await view.getByLabel('Filter').fill('{ "item": "Kopi" }');
    await view.getByLabel('Filter').press('Enter');
    await expect.poll(ids).toEqual(['_id: e2e-1']);
    expect(await counter.textContent()).toBe('Showing 1 - 1 of 1 docs');

    // A filter the service cannot read comes back as the body's error.
    await view.getByLabel('Filter').fill('{ "item": ');
    await view.getByRole('button', { name: 'Find' }).click();
    await view.getByText('Query Error').waitFor();
    expect(await view.getByTestId('mongo-error').textContent()).toContain('Invalid JSON in filter');
    await view.getByLabel('Filter').fill('{ "item": "Kopi" }');
    await view.getByRole('button', { name: 'Find' }).click();
    await expect.poll(ids).toEqual(['_id: e2e-1']);

    // Edit: the editor shows the stored types; change qty and save; the other types stay.
    await view.getByTitle('Edit Document').click();
    const edit = page.getByRole('dialog', { name: 'Edit MongoDB Document' });
    const text = await edit.getByLabel('Document JSON').inputValue();
    expect(JSON.parse(text)).toEqual({
      _id: 'e2e-1',
      item: 'Kopi',
      qty: 2,
      big: { $numberLong: '9007199254740993' },
      at: { $date: '2024-05-01T08:00:00.000Z' },
    });
    await edit.getByLabel('Document JSON').fill(text.replace('"qty": 2', '"qty": 5'));
    await edit.getByRole('button', { name: 'Save' }).click();
    await toast(page, 'Document updated successfully!').waitFor();
    back = (await stored()).find((d) => d._id === 'e2e-1');
    expect(back).toMatchObject({ qty: { $numberInt: '5' }, big: { $numberLong: '9007199254740993' } });
    await expect.poll(() => view.getByTestId('mongo-card').first().textContent()).toContain('"qty": 5');

    // Delete through the PIN (stored in its old short form: 1234): a wrong PIN deletes nothing.
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    await view.getByTitle('Delete Document').click();
    await page.getByText('DELETE DOCUMENT (_id: e2e-1)').waitFor();
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect((await stored()).some((d) => d._id === 'e2e-1')).toBe(true);
    await authorize(page, '1234');
    await toast(page, 'Document deleted successfully').waitFor({ timeout: 30_000 });
    await view.getByText('No documents matched your filter').waitFor();
    expect(await counter.textContent()).toBe('Showing 0 - 0 of 0 docs');
    const left = await stored();
    expect(left.some((d) => d._id === 'e2e-1')).toBe(false);
    expect(left).toHaveLength(25);
    await page.close();
  });
});
