// The collection browser against a scripted service: every request waits until the test answers it,
// so replies can arrive late and out of order.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ConnectionProfile } from '../../core';
import { MongoCollectionView } from './MongoCollectionView';

interface Pending {
  path: string;
  body: Record<string, unknown>;
  answer: (reply: unknown) => Promise<void>;
}
let pending: Pending[] = [];

function scriptFetch() {
  pending = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url: string, init: { body?: string }) =>
        new Promise<Response>((resolve) => {
          pending.push({
            path: url.replace(/^.*\/api/, ''),
            body: init.body ? JSON.parse(init.body) : {},
            answer: async (reply) => {
              await act(async () => {
                resolve(new Response(JSON.stringify(reply), { status: 200 }));
                await new Promise((r) => setTimeout(r, 0));
              });
            },
          });
        }),
    ),
  );
}
const take = (path: string) => {
  const i = pending.findIndex((p) => p.path === path);
  if (i < 0) throw new Error(`no pending ${path} in ${pending.map((p) => p.path).join(', ')}`);
  return pending.splice(i, 1)[0];
};
const conn = { id: 'm1', name: 'Docs', type: 'mongodb', host: '127.0.0.1', port: 27017 } as ConnectionProfile;
const docs = [
  { _id: { $oid: '65a1b2c3d4e5f6a7b8c9d0e1' }, name: 'Ana', tags: ['x'] },
  { name: 'no id', extra: null },
];
let notes: [string, string][] = [];

async function open(documents: unknown[] = docs, total = documents.length) {
  notes = [];
  render(
    <MongoCollectionView
      connection={conn}
      database="app"
      collection="people"
      onShowNotification={(m, k) => notes.push([m, k])}
    />,
  );
  for (const p of pending.splice(0).filter((r) => r.path === '/mongo/documents'))
    await p.answer({ success: true, documents, totalCount: total, durationMs: 3 });
}

beforeEach(() => {
  scriptFetch();
  localStorage.clear();
});
afterEach(() => vi.unstubAllGlobals());

describe('loading', () => {
  test('first load sends the initial texts; "{}" goes as ""', async () => {
    render(<MongoCollectionView connection={conn} database="app" collection="people" />);
    const first = take('/mongo/documents');
    expect(first.body).toMatchObject({
      database: 'app',
      collection: 'people',
      filter: '',
      sort: '{ "_id": -1 }',
      limit: 50,
      skip: 0,
    });
    expect(first.body.connection).toMatchObject({ id: 'm1' });
  });

  test('cards, counter and the id of a document without _id', async () => {
    await open();
    expect(screen.getByTestId('mongo-counter').textContent).toBe('Showing 1 - 2 of 2 docs');
    const ids = screen.getAllByTestId('mongo-card-id').map((e) => e.textContent);
    expect(ids).toEqual(['_id: {"$oid":"65a1b2c3d4e5f6a7b8c9d0e1"}', '_id: 1']);
  });

  test('the reply of the newest load wins', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Find/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh Documents' }));
    const older = take('/mongo/documents');
    const newer = take('/mongo/documents');
    await newer.answer({ success: true, documents: [{ _id: 'new' }], totalCount: 1 });
    await older.answer({ success: true, documents: [{ _id: 'old' }], totalCount: 1 });
    expect(screen.getAllByTestId('mongo-card-id').map((e) => e.textContent)).toEqual(['_id: new']);
  });

  test('a failed load shows the error in the body, not as a notification', async () => {
    await open();
    fireEvent.keyDown(screen.getByLabelText('Filter'), { key: 'Enter' });
    await take('/mongo/documents').answer({ success: false, error: 'unknown top level operator: $foo' });
    expect(screen.getByTestId('mongo-error').textContent).toContain('Query Error');
    expect(screen.getByTestId('mongo-error').textContent).toContain('unknown top level operator: $foo');
    expect(notes).toEqual([]);
  });

  test('next and previous pages move skip by the page size', async () => {
    await open(docs, 120);
    fireEvent.change(screen.getByLabelText('Page size'), { target: { value: '20' } });
    expect(take('/mongo/documents').body).toMatchObject({ limit: 20, skip: 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    const next = take('/mongo/documents');
    expect(next.body).toMatchObject({ limit: 20, skip: 20 });
    await next.answer({ success: true, documents: docs, totalCount: 120 });
    expect(screen.getByTestId('mongo-counter').textContent).toBe('Showing 21 - 22 of 120 docs');
    fireEvent.click(screen.getByRole('button', { name: 'Previous page' }));
    expect(take('/mongo/documents').body).toMatchObject({ skip: 0 });
  });
});

describe('table view', () => {
  test('columns are the union in order; null reads "null"; a missing key is empty', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Table' }));
    const headers = screen.getByTestId('mongo-table').querySelectorAll('th');
    expect([...headers].map((h) => h.textContent)).toEqual(['#', 'Actions', '_id', 'name', 'tags', 'extra']);
    const rows = screen.getByTestId('mongo-table').querySelectorAll('tbody tr');
    const cells = (r: Element) => [...r.querySelectorAll('td')].slice(2).map((c) => c.textContent);
    expect(cells(rows[0])).toEqual(['{"$oid":"65a1b2c3d4e5f6a7b8c9d0e1"}', 'Ana', '["x"]', '']);
    expect(cells(rows[1])).toEqual(['', 'no id', '', 'null']);
  });
});

describe('editor and deletion', () => {
  test('a text that does not parse is refused before any request', async () => {
    await open();
    fireEvent.click(screen.getAllByTitle('Edit Document')[0]);
    fireEvent.change(screen.getByLabelText('Document JSON'), { target: { value: '{"name": ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(notes[0][0]).toMatch(/^Invalid JSON syntax: /);
    expect(notes[0][1]).toBe('error');
    expect(pending.filter((p) => p.path === '/mongo/document/save')).toEqual([]);
    expect(screen.getByRole('dialog', { name: 'Edit MongoDB Document' })).toBeTruthy();
  });

  test('an edit sends the text as typed with isNew false, then reloads', async () => {
    await open();
    fireEvent.click(screen.getAllByTitle('Edit Document')[0]);
    const text = '{"_id": {"$oid": "65a1b2c3d4e5f6a7b8c9d0e1"},   "name": "Ana B"}';
    fireEvent.change(screen.getByLabelText('Document JSON'), { target: { value: text } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const save = take('/mongo/document/save');
    expect(save.body).toMatchObject({ document: text, isNew: false, database: 'app', collection: 'people' });
    await save.answer({ success: true });
    expect(notes).toEqual([['Document updated successfully!', 'success']]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(take('/mongo/documents').body.skip).toBe(0);
  });

  test('a failed save keeps the editor open with its text', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Insert Document/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const save = take('/mongo/document/save');
    expect(save.body.isNew).toBe(true);
    expect(JSON.parse(save.body.document as string)).toMatchObject({ name: 'New Item' });
    await save.answer({ success: false, error: 'E11000 duplicate key' });
    expect(notes).toEqual([['E11000 duplicate key', 'error']]);
    expect(screen.getByRole('dialog', { name: 'Insert New MongoDB Document' })).toBeTruthy();
  });

  test('with PIN protection off, delete sends the object id at once; a document without _id sends no id', async () => {
    await open();
    fireEvent.click(screen.getAllByTitle('Delete Document')[0]);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const first = take('/mongo/document/delete');
    expect(first.body.id).toEqual({ $oid: '65a1b2c3d4e5f6a7b8c9d0e1' });
    await first.answer({ success: true });
    expect(notes).toEqual([['Document deleted successfully', 'success']]);
    await take('/mongo/documents').answer({ success: true, documents: docs, totalCount: 2 });
    fireEvent.click(screen.getAllByTitle('Delete Document')[1]);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const second = take('/mongo/document/delete');
    expect('id' in second.body).toBe(false);
  });

  test('indexes: a failed first load shows "No indexes found"', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Indexes/ }));
    await take('/mongo/indexes').answer({ success: false, error: 'x' });
    expect(screen.getByText('No indexes found')).toBeTruthy();
    expect(notes).toEqual([]);
  });
});
