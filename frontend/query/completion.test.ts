import { describe, expect, test, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { CompletionContext } from '@codemirror/autocomplete';
import { clearCompletionCache, columnsFromRows, emptyCompletionData, sqlCompletionSource, subscribeCompletion, type CompletionData } from './completion';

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
