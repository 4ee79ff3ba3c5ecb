import { describe, expect, test, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { CompletionContext } from '@codemirror/autocomplete';
import {
  changesSchema,
  clearCompletionCache,
  columnsFromRows,
  columnsFromRowsInSlices,
  COLUMN_ROWS_PER_SLICE,
  completionCacheKey,
  emptyCompletionData,
  sqlCompletionSource,
  subscribeCompletion,
  type CompletionData,
} from './completion';
import { splitStatements } from '../run/statements';
import { emit } from '../../core';

const rows = [
  ...['id', 'customer_id', 'total'].map((c) => ({ TABLE_NAME: 'orders', COLUMN_NAME: c, DATA_TYPE: 'INT' })),
  ...Array.from({ length: 200 }, (_, i) => ({ TABLE_NAME: 'wide', COLUMN_NAME: `c${i}`, DATA_TYPE: 'text' })),
];
const data: CompletionData = { tables: ['orders', 'wide'], ...columnsFromRows(rows) };

function complete(doc: string, explicit = false, at = doc.length) {
  const state = EditorState.create({ doc });
  return sqlCompletionSource(() => data)(new CompletionContext(state, at, explicit));
}

describe('completion source', () => {
  test.each([
    ['SELECT o. FROM orders o', 9],
    ['SELECT o.to FROM orders AS o', 11],
    ['SELECT `orders`.', undefined],
    ['SELECT orders.', undefined],
  ])('%j completes the columns of orders', (doc, at) => {
    const r = complete(doc, false, at);
    expect(r?.options.map((o) => o.label)).toEqual(['id', 'customer_id', 'total']);
    expect(r?.options[0]).toMatchObject({ type: 'property', boost: 12, detail: 'int', info: 'Column of orders (int)' });
    expect(doc.slice(r!.from, at ?? doc.length)).not.toContain('.');
  });

  test('an empty word needs explicit completion', () => {
    expect(complete('SELECT ')).toBeNull();
    expect(complete('SELECT ', true)?.options.length).toBeGreaterThan(0);
  });

  test('the unqualified answer: tables, the first 80 columns, then keywords', () => {
    const r = complete('SELECT wi')!;
    const byType = (t: string) => r.options.filter((o) => o.type === t);
    expect(byType('class').map((o) => o.boost)).toEqual([8, 8]);
    expect(byType('property')).toHaveLength(80);
    expect(byType('keyword')).toHaveLength(61);
    expect(r.from).toBe(7);
  });

  test('an unknown qualifier falls back to the unqualified answer', () => {
    const r = complete('SELECT x.', true)!;
    expect(r.options.some((o) => o.type === 'keyword')).toBe(true);
  });
});

describe('shared completion cache', () => {
  test('two tabs on one connection and database load once; a failed answer keeps the data', async () => {
    clearCompletionCache();
    const loaders = { loadTables: vi.fn(async () => ['t']), loadColumnRows: vi.fn(async () => null) };
    const seen: CompletionData[] = [];
    const off1 = subscribeCompletion('k', loaders, (d) => seen.push(d));
    const off2 = subscribeCompletion('k', loaders, () => {});
    await vi.waitFor(() => expect(seen.at(-1)?.tables).toEqual(['t']));
    expect(loaders.loadTables).toHaveBeenCalledTimes(1);
    expect(seen.at(-1)?.flatColumns).toEqual(emptyCompletionData().flatColumns);
    off1();
    off2();
  });
});

describe('column lists built in idle slices', () => {
  const columnRows = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ TABLE_NAME: `t${i % 3}`, COLUMN_NAME: `c${i}`, DATA_TYPE: 'INT' }));

  test.each([0, 1, 4, 5, 11])('%i rows in slices of 4 give the lists of one pass, in reply order', async (n) => {
    const sliced = await columnsFromRowsInSlices(columnRows(n), 4);
    const whole = columnsFromRows(columnRows(n));
    expect(sliced.flatColumns).toEqual(whole.flatColumns);
    expect([...sliced.columnsByTable]).toEqual([...whole.columnsByTable]);
  });

  test('a large database: its tables and every column, the last slice included, reach the completion', async () => {
    clearCompletionCache();
    const n = COLUMN_ROWS_PER_SLICE + 1;
    const loaders = {
      loadTables: async () => ['orders', 't0', 't1', 't2'],
      loadColumnRows: async () => [
        ...columnRows(n - 1),
        { TABLE_NAME: 'orders', COLUMN_NAME: 'shipped_at', DATA_TYPE: 'DATE' },
      ],
    };
    let latest = emptyCompletionData();
    const off = subscribeCompletion(completionCacheKey('c1', 'big'), loaders, (d) => (latest = d));
    await vi.waitFor(() => expect(latest.flatColumns).toHaveLength(n));
    const offered = (doc: string) =>
      sqlCompletionSource(() => latest)(
        new CompletionContext(EditorState.create({ doc }), doc.length, true),
      )?.options.map((o) => o.label);
    expect(offered('SELECT * FROM ord')).toContain('orders');
    expect(offered('SELECT orders.')).toEqual(['shipped_at']);
    off();
  });
});

describe('completion after the schema changed', () => {
  const tabOn = (connectionId: string, database: string, tables: string[][]) => {
    let call = 0;
    const loaders = {
      loadTables: vi.fn(async () => tables[Math.min(call++, tables.length - 1)]),
      loadColumnRows: vi.fn(async () => null),
    };
    const seen: CompletionData[] = [];
    const off = subscribeCompletion(completionCacheKey(connectionId, database), loaders, (d) => seen.push(d));
    return { loaders, seen, off };
  };

  test('a change of one database reloads the tabs on it only; a change of a connection reloads all of its databases', async () => {
    clearCompletionCache();
    const shop = tabOn('c1', 'shop', [['orders'], ['orders', 'invoices']]);
    const crm = tabOn('c1', 'crm', [['people']]);
    const other = tabOn('c2', 'shop', [['x']]);
    await vi.waitFor(() => expect(shop.seen.at(-1)?.tables).toEqual(['orders']));

    emit('zorva:schema-changed', { connectionId: 'c1', database: 'shop' });
    await vi.waitFor(() => expect(shop.seen.at(-1)?.tables).toEqual(['orders', 'invoices']));
    expect(crm.loaders.loadTables).toHaveBeenCalledTimes(1);
    expect(other.loaders.loadTables).toHaveBeenCalledTimes(1);

    emit('zorva:schema-changed', { connectionId: 'c1' });
    await vi.waitFor(() => expect(crm.loaders.loadTables).toHaveBeenCalledTimes(2));
    expect(shop.loaders.loadTables).toHaveBeenCalledTimes(3);
    expect(other.loaders.loadTables).toHaveBeenCalledTimes(1);
    for (const t of [shop, crm, other]) t.off();
  });

  test('a change while a load runs loads once more afterwards; an entry no tab shows loads fresh on next use', async () => {
    clearCompletionCache();
    let release: () => void = () => {};
    const loadTables = vi
      .fn()
      .mockImplementationOnce(
        () =>
          new Promise<string[]>((r) => {
            release = () => r(['a']);
          }),
      )
      .mockResolvedValue(['a', 'b']);
    const seen: CompletionData[] = [];
    const off = subscribeCompletion(
      completionCacheKey('c1', 'db'),
      { loadTables, loadColumnRows: async () => null },
      (d) => seen.push(d),
    );
    emit('zorva:schema-changed', { connectionId: 'c1', database: 'db' });
    expect(loadTables).toHaveBeenCalledTimes(1);
    release();
    await vi.waitFor(() => expect(seen.at(-1)?.tables).toEqual(['a', 'b']));
    expect(loadTables).toHaveBeenCalledTimes(2);
    off();
    emit('zorva:schema-changed', {});
    const again = tabOn('c1', 'db', [['c']]);
    await vi.waitFor(() => expect(again.seen.at(-1)?.tables).toEqual(['c']));
    again.off();
  });

  test.each([
    ['ALTER TABLE t ADD c INT', true],
    ['SELECT 1; create table x (a int)', true],
    ['/* drop */ DROP VIEW v', true],
    ['RENAME TABLE a TO b', true],
    ["SELECT 'ALTER TABLE t'", false],
    ['INSERT INTO t VALUES (1)', false],
    ['-- CREATE TABLE x\nSELECT 1', false],
  ])('%j changes the schema: %s', (sql, expected) => {
    expect(changesSchema(splitStatements(sql, 'mysql'))).toBe(expected);
  });
});
