import { describe, expect, test } from 'vitest';
import {
  clickSelect,
  formatDataLength,
  formatRecords,
  navigateIndex,
  nextSort,
  shownTables,
  typeAhead,
} from './objectsModel';

const tables = ['orders', 'Order_Items', 'users', 'options', 'audit'].map((name, i) => ({
  name,
  rows: [5, 50, 7, 0, 2][i],
}));

describe('formatDataLength', () => {
  test.each([
    [0, '16 KB'],
    [undefined, '16 KB'],
    [512, '512 Bytes'],
    [1536, '1.5 KB'],
    [1048576, '1 MB'],
    [1024 ** 4, '1 TB'],
    [1024 ** 5, '1024 TB'],
  ])('%s → %s', (v, s) => expect(formatDataLength(v)).toBe(s));
});

describe('formatRecords', () => {
  test.each([
    [0, '0'],
    [1234, (1234).toLocaleString()],
    [null, 'unknown'],
    [undefined, 'unknown'],
  ])('%s → %s', (v, s) => expect(formatRecords(v)).toBe(s));
});

describe('shown list and sorting', () => {
  test('search is case-insensitive and sorting by name is by lower-case text', () => {
    expect(shownTables(tables, 'ORD', 'name', 'asc').map((t) => t.name)).toEqual(['Order_Items', 'orders']);
  });
  test('records sort as numbers, missing as 0; first click descending, then ascending', () => {
    let s = nextSort({ field: 'name', order: 'asc' }, 'rows');
    expect(s).toEqual({ field: 'rows', order: 'desc' });
    expect(shownTables(tables, '', s.field, s.order).map((t) => t.rows)).toEqual([50, 7, 5, 2, 0]);
    s = nextSort(s, 'rows');
    expect(s.order).toBe('asc');
    expect(nextSort(s, 'engine')).toEqual({ field: 'engine', order: 'asc' });
  });
});

describe('selection and keys', () => {
  const shown = shownTables(tables, '', 'name', 'asc'); // audit options Order_Items orders users
  test('click, ctrl-click toggle, shift range from the anchor', () => {
    let s = clickSelect({ selected: [], anchor: null }, shown, 1, { ctrl: false, shift: false });
    expect(s).toMatchObject({ selected: ['options'], anchor: 1, tellWorkspace: 'options' });
    s = clickSelect(s, shown, 3, { ctrl: true, shift: false });
    expect(s.selected).toEqual(['options', 'orders']);
    s = clickSelect(s, shown, 1, { ctrl: true, shift: false });
    expect(s.selected).toEqual(['orders']);
    s = clickSelect(s, shown, 0, { ctrl: false, shift: true });
    expect(s).toMatchObject({ selected: ['audit', 'options'], anchor: 1, tellWorkspace: null });
  });
  test.each([
    ['ArrowDown', 'users', 4],
    ['ArrowDown', 'audit', 1],
    ['ArrowUp', 'audit', 0],
    ['ArrowUp', null, 0],
    ['ArrowDown', 'gone', 0],
    ['Home', 'users', 0],
    ['End', null, 4],
  ] as const)('%s from %s → %i', (key, cur, idx) => {
    expect(navigateIndex(shown, cur, key)).toBe(idx);
  });
});

describe('type-ahead', () => {
  const shown = shownTables(tables, '', 'name', 'asc'); // audit options Order_Items orders users
  test('o, o cycles through names starting with o and wraps', () => {
    let r = typeAhead('', 'o', shown, null);
    expect(r).toEqual({ buffer: 'o', index: 1 });
    r = typeAhead(r.buffer, 'o', shown, shown[r.index!].name);
    expect(r).toEqual({ buffer: 'o', index: 2 });
    r = typeAhead(r.buffer, 'O', shown, 'orders');
    expect(r).toEqual({ buffer: 'o', index: 1 });
  });
  test('o, r selects the first name starting with "or"; a contained match is the fallback', () => {
    expect(typeAhead('o', 'r', shown, 'options')).toEqual({ buffer: 'or', index: 2 });
    expect(typeAhead('', 'e', shown, null)).toEqual({ buffer: 'e', index: 2 });
    expect(typeAhead('', 'z', shown, null)).toEqual({ buffer: 'z', index: null });
  });
});
