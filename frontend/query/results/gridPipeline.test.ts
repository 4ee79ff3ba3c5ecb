import { describe, expect, test } from 'vitest';
import {
  distinctValues,
  effectiveFilter,
  filterPositions,
  formatResultCell,
  pageCount,
  pageSlice,
  searchPositions,
  sortPositions,
  type ColumnFilter,
} from './gridPipeline';

const rows = [
  { id: 1, name: 'Alice', city: 'Paris', score: 10 },
  { id: 2, name: 'bob', city: null, score: 3 },
  { id: 3, name: 'Carol', city: 'Berlin', score: null },
  { id: 4, name: 'dave', city: 'paris', score: 7 },
  { id: 5, name: 'Eve', city: '', score: 3 },
];
const f = (p: Partial<ColumnFilter>): ColumnFilter => ({
  condition: 'none',
  conditionValue: '',
  selectedValues: new Set(),
  isActive: true,
  ...p,
});

describe('grid pipeline', () => {
  test.each([
    ['', [0, 1, 2, 3, 4]],
    ['   ', [0, 1, 2, 3, 4]],
    ['PAR', [0, 3]],
    ['3', [1, 2, 4]],
    ['null', []],
    [' bob', []],
    ['.', []],
    ['(', []],
    ['ALICE', [0]],
  ])('search %j', (search, expected) => {
    expect(searchPositions(rows, search)).toEqual(expected);
  });

  test.each<[string, ColumnFilter, number[]]>([
    ['city', f({ selectedValues: new Set(['(NULL)', 'Berlin']) }), [1, 2]],
    ['city', f({ condition: 'null' }), [1, 4]],
    ['city', f({ condition: 'not_null' }), [0, 2, 3]],
    ['city', f({ condition: 'equals', conditionValue: 'PARIS' }), [0, 3]],
    ['name', f({ condition: 'starts_with', conditionValue: 'c' }), [2]],
    ['name', f({ condition: 'ends_with', conditionValue: 'E' }), [0, 3, 4]],
    ['name', f({ condition: 'contains', conditionValue: 'o' }), [1, 2]],
    ['name', f({}), [0, 1, 2, 3, 4]],
  ])('filter on %s', (column, filter, expected) => {
    expect(filterPositions(rows, [0, 1, 2, 3, 4], new Map([[column, filter]]))).toEqual(expected);
  });

  test.each([
    ['score', 'asc', [1, 4, 3, 0, 2]],
    ['score', 'desc', [0, 3, 1, 4, 2]],
    ['city', 'asc', [2, 0, 4, 3, 1]].map((x, i) => (i === 2 ? [4, 2, 0, 3, 1] : x)),
    ['city', 'desc', [3, 0, 2, 4, 1]],
  ] as [string, 'asc' | 'desc', number[]][])('sort %s %s: stable, missing values last', (column, dir, expected) => {
    expect(sortPositions(rows, [0, 1, 2, 3, 4], column, dir)).toEqual(expected);
  });

  test('stages compose: search then filter then sort then page', () => {
    const many = Array.from({ length: 130 }, (_, i) => ({ id: i, tag: i % 2 ? 'odd' : 'even', v: 130 - i }));
    const searched = searchPositions(many, 'odd');
    const filtered = filterPositions(
      many,
      searched,
      new Map([['v', f({ condition: 'contains', conditionValue: '1' })]]),
    );
    const sorted = sortPositions(many, filtered, 'v', 'asc');
    const { page, items } = pageSlice(sorted, 2, 10);
    expect(page).toBe(2);
    expect(items.map((i) => many[i].v)).toEqual([61, 71, 81, 91, 101, 103, 105, 107, 109, 111]);
  });

  test.each([
    [0, 1, 1, 0],
    [120, 1, 3, 50],
    [120, 3, 3, 20],
    [120, 9, 3, 20],
    [50, 2, 1, 50],
  ])('%i rows, page %i → %i pages, %i rows shown', (total, page, pages, shown) => {
    expect(pageCount(total)).toBe(pages);
    expect(pageSlice(Array.from({ length: total }), page).items).toHaveLength(shown);
  });

  test('distinct values put (NULL) first and count', () => {
    expect(distinctValues(rows, 'city')).toEqual([
      { value: '(NULL)', count: 1 },
      { value: '', count: 1 },
      { value: 'Berlin', count: 1 },
      { value: 'paris', count: 1 },
      { value: 'Paris', count: 1 },
    ]);
  });

  test.each([
    ['none', '', 5, null],
    ['contains', '  ', 5, null],
    ['null', '', 5, 'null'],
    ['none', '', 0, 'none'], // selection cleared: stored, lets every row through
  ] as const)('filter %s %j with %i of 5 values selected', (condition, value, selected, expected) => {
    const set = new Set(['a', 'b', 'c', 'd', 'e'].slice(0, selected));
    expect(effectiveFilter(condition, value, set, 5)?.condition ?? null).toBe(expected);
  });

  test.each([
    ['2024-05-01 00:00:00', 'created_date', undefined, '2024-05-01'],
    ['2024-05-01T00:00:00.000Z', 'x', 'date', '2024-05-01'],
    ['2024-05-01 00:00:00 UTC', 'tgl_lahir', undefined, '2024-05-01 UTC'],
    ['2024-05-01 10:00:00', 'created_date', undefined, '2024-05-01 10:00:00'],
    ['2024-05-01 00:00:00', 'created', undefined, '2024-05-01 00:00:00'],
    [null, 'x', undefined, 'NULL'],
    [12.5, 'x', undefined, '12.5'],
  ])('formatResultCell(%j, %s)', (value, column, type, expected) => {
    expect(formatResultCell(value, column, type)).toBe(expected);
  });
});
