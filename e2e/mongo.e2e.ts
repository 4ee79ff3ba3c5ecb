// The MongoDB collection browser in Debian's Chromium against the built front end, the real service
// (through the MongoDB C driver) and the test script's MongoDB wire-protocol test server; every write
// is read back from the test server's own store.

import { beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { expectNoAxeFindings } from './support/pages/axe';
import { callService } from './support/service';
import { siteForFlows } from './support/site';
import { openApp } from './support/pages/app';
import { newConnection, testConnection } from './support/pages/connection-dialog';
import { ConnectionForm } from './support/pages/connections';
import { haveMongo, insertMongoDocuments, mongoProfile } from './support/pages/mongo';
import { MongoCollection } from './support/pages/mongo-collection';
import { authorize, wrongPinMessage } from './support/pages/pin';
import { toast } from './support/pages/toasts';

const env = process.env;
const DB = 'e2e_shop';
const COLL = 'orders';

const profile = () => mongoProfile();

/** The stored documents of a collection, in canonical Extended JSON, from the test server itself. */
async function stored(coll = COLL): Promise<Record<string, unknown>[]> {
  const res = await fetch(`${env.ZORVA_TEST_MONGO_INSPECT_URL}/${DB}/${coll}`);
  return (await res.json()) as Record<string, unknown>[];
}

describe.runIf(haveMongo)('MongoDB collection browser', () => {
  const site = siteForFlows({ service: true });
  const openPage = async (): Promise<Page> =>
    (await openApp(site.browser, site.url, { viewport: { width: 1400, height: 900 } })).page;

  beforeAll(async () => {
    const saved = await callService(site.service, '/connections', profile());
    expect(saved.success).toBe(true);
    // 25 seeded orders with ids o01 … o25.
    const orders = Array.from({ length: 25 }, (_, k) => {
      const i = k + 1;
      return { _id: `o${String(i).padStart(2, '0')}`, item: i % 2 ? 'Teh' : 'Roti', qty: i };
    });
    await insertMongoDocuments(site.service, profile(), DB, COLL, orders);
  });

  test('the connection dialog tests a MongoDB login through the driver', async () => {
    const page = await openPage();
    const dialog = await newConnection(page);
    const form = new ConnectionForm(dialog);
    await form.pickEngine('MongoDB');
    await form.setServer({
      host: '127.0.0.1',
      port: env.ZORVA_TEST_MONGO_PORT ?? '',
      user: env.ZORVA_TEST_MONGO_USER ?? '',
      password: 'wrong-password',
    });
    await testConnection(dialog, 'MongoDB login failed');
    // The password has URI delimiters in it: it reaches the server percent-encoded.
    await form.setPassword(env.ZORVA_TEST_MONGO_PASSWORD ?? '');
    await testConnection(dialog, /^Connection OK! \(MongoDB 7\.0\.0-zorva-test\)$/);
    await page.close();
  });

  test('open from the tree, page, insert, find, edit and delete through the PIN', async () => {
    const page = await openPage();

    const coll = await MongoCollection.open(page, 'Mongo E2E', DB, COLL);
    expect(await coll.badge()).toBe(COLL);
    const counter = () => coll.counter();
    await expect.poll(counter, { timeout: 20_000 }).toBe('Showing 1 - 25 of 25 docs');
    const ids = () => coll.ids();
    expect((await ids())[0]).toBe('_id: o25');
    await expectNoAxeFindings(page, 'MongoDB collection');

    // Page through 20 at a time; the last card of the second page is the oldest order.
    await coll.setPageSize('20');
    await expect.poll(counter).toBe('Showing 1 - 20 of 25 docs');
    await coll.nextPage();
    await expect.poll(counter).toBe('Showing 21 - 25 of 25 docs');
    const lastCard = coll.cards.last();
    await lastCard.scrollIntoViewIfNeeded();
    expect(await coll.cardId(lastCard)).toBe('_id: o01');
    expect(await lastCard.textContent()).toContain('#25');
    expect(await coll.nextPageButton.isDisabled()).toBe(true);
    await coll.previousPage();
    await expect.poll(counter).toBe('Showing 1 - 20 of 25 docs');

    // Insert a document with types that plain JSON would lose.
    const insert = await coll.insertDocument();
    expect(await insert.text()).toContain('"name": "New Item"');
    await expectNoAxeFindings(page, 'MongoDB document editor');
    await insert.save(
      '{"_id": "e2e-1", "item": "Kopi", "qty": 2, "big": {"$numberLong": "9007199254740993"}, "at": {"$date": "2024-05-01T08:00:00.000Z"}}',
    );
    await toast(page, 'Document inserted successfully!').waitFor();
    await insert.dialog.waitFor({ state: 'detached' });
    let back = (await stored()).find((d) => d._id === 'e2e-1');
    expect(back).toMatchObject({ item: 'Kopi', qty: { $numberInt: '2' }, big: { $numberLong: '9007199254740993' } });
    expect(back?.at).toEqual({ $date: { $numberLong: String(Date.UTC(2024, 4, 1, 8)) } });

    // Find it with a filter.
    await coll.filter('{ "item": "Kopi" }');
    await expect.poll(ids).toEqual(['_id: e2e-1']);
    expect(await counter()).toBe('Showing 1 - 1 of 1 docs');

    // A filter the service cannot read comes back as the body's error.
    await coll.find('{ "item": ');
    expect(await coll.queryError()).toContain('Invalid JSON in filter');
    await coll.find('{ "item": "Kopi" }');
    await expect.poll(ids).toEqual(['_id: e2e-1']);

    // Edit: the editor shows the stored types; change qty and save; the other types stay.
    const edit = await coll.editDocument();
    const text = await edit.text();
    expect(JSON.parse(text)).toEqual({
      _id: 'e2e-1',
      item: 'Kopi',
      qty: 2,
      big: { $numberLong: '9007199254740993' },
      at: { $date: '2024-05-01T08:00:00.000Z' },
    });
    await edit.save(text.replace('"qty": 2', '"qty": 5'));
    await toast(page, 'Document updated successfully!').waitFor();
    back = (await stored()).find((d) => d._id === 'e2e-1');
    expect(back).toMatchObject({ qty: { $numberInt: '5' }, big: { $numberLong: '9007199254740993' } });
    await expect.poll(() => coll.cards.first().textContent()).toContain('"qty": 5');

    // Delete through the PIN (stored in its old short form: 1234): a wrong PIN deletes nothing.
    await page.evaluate(() => {
      localStorage.setItem('zorva_user_profile', JSON.stringify({ isPinEnabled: true }));
      localStorage.setItem('zorva_security_pin_hash', 'fdc422fd');
    });
    await coll.deleteDocument('e2e-1');
    await authorize(page, '9999');
    await wrongPinMessage(page).waitFor();
    expect((await stored()).some((d) => d._id === 'e2e-1')).toBe(true);
    await authorize(page, '1234');
    await toast(page, 'Document deleted successfully').waitFor({ timeout: 30_000 });
    await coll.waitForText('No documents matched your filter');
    expect(await counter()).toBe('Showing 0 - 0 of 0 docs');
    const left = await stored();
    expect(left.some((d) => d._id === 'e2e-1')).toBe(false);
    expect(left).toHaveLength(25);
    await page.close();
  });
});
