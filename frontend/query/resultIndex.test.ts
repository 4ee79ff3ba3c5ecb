import { describe, expect, test } from 'vitest';
import { ResultIndex } from './resultIndex';

const rows = [
  { id: 10, t: 'b', m: 'x', j: { k: 'Deep' } },
  { id: 9, t: 'B', m: 10, j: null },
  { id: null, t: 'a', m: 9, j: [1, 2] },
  { id: 100, t: 'é', m: null, j: 'İzmir' },
  { id: 9, t: 'z', m: 'y' },
];
const all = [0, 1, 2, 3, 4];

describe('result index: sort', () => {
  test.each([
    // numbers as numbers, equal values by position, missing last both ways
    ['id', 'asc', [1, 4, 0, 3, 2]],
    ['id', 'desc', [3, 0, 1, 4, 2]],
    // text in code-unit order: upper case before lower case, accents after z
    ['t', 'asc', [1, 2, 0, 4, 3]],
    ['t', 'desc', [3, 4, 0, 2, 1]],
    // a column mixing numbers and texts compares every value as text: "10" < "9" < "x" < "y"
    ['m', 'asc', [1, 2, 0, 4, 3]],
    // objects by their JSON text ('[' < '{' < 'İ'); a missing key counts as missing
    ['j', 'asc', [2, 0, 3, 1, 4]],
  ] as const)('%s %s', (column, dir, expected) => {
    expect(new ResultIndex(rows).sort(all, column, dir)).toEqual(expected);
  });

  test('ranks built piecewise in idle time, whole or cut off part way, sort as ranks built at once', () => {
    // 50,000 rows: the rank build pauses between slices of rows, so a sort can meet a half-built rank.
    const big = Array.from({ length: 50_000 }, (_, i) => ({ n: (i * 7919) % 1000, s: `v${(i * 31) % 977}` }));
    const positions = big.map((_, i) => i);
    const fresh = new ResultIndex(big);
    for (const steps of [1, 3, 7, Infinity]) {
      const warmed = new ResultIndex(big);
      let taken = 0;
      while (taken < steps && warmed.warmSort()) taken++;
      if (steps === Infinity) expect(warmed.warmSort()).toBe(false);
      for (const column of ['n', 's'])
        for (const dir of ['asc', 'desc'] as const)
          expect(warmed.sort(positions, column, dir)).toEqual(fresh.sort(positions, column, dir));
    }
  });

  test('sorts only the given positions, keeping their order for ties; no column keeps the order', () => {
    const index = new ResultIndex(rows);
    expect(index.sort([4, 1, 3], 'id', 'asc')).toEqual([4, 1, 3]);
    expect(index.sort([3, 0], null, 'asc')).toEqual([3, 0]);
  });
});

describe('result index: search', () => {
  test.each([
    ['B', [0, 1]],
    ['deep', [0]],
    ['"k"', [0]],
    ['1', [0, 1, 2, 3]],
    ['izmir', []],
    ['i̇zmir', [3]],
    ['null', []],
    // a hit never spans two values of a row
    ['bx', []],
    ['\u0000', []],
    ['', all],
    ['  ', all],
  ])('%j', (needle, expected) => {
    expect(new ResultIndex(rows).search(needle)).toEqual(expected);
  });

  test('rows with keys the first row lacks are searched too', () => {
    expect(new ResultIndex([{ a: 1 }, { a: 2, extra: 'found' }]).search('FOUND')).toEqual([1]);
  });

  test('a value that lower-cases longer keeps the rows after it in place', () => {
    const index = new ResultIndex([{ v: 'İİİ' }, { v: 'x' }, { v: 'İx' }]);
    expect(index.search('x')).toEqual([1, 2]);
  });

  test('warming builds one column a call and stops', () => {
    const index = new ResultIndex(rows);
    let calls = 0;
    while (index.warmSearch()) calls++;
    expect(calls).toBe(5); // the key list, then one column a call
    expect(index.search('y')).toEqual([4]);
  });

  test('an edit is seen by the search and the sort of its column; other columns keep their caches', () => {
    const index = new ResultIndex(rows);
    expect(index.search('b')).toEqual([0, 1]);
    expect(index.sort(all, 't', 'asc')[0]).toBe(1);
    const next = rows.slice();
    next[4] = { ...next[4], t: 'A' };
    const edited = index.withEdit(next, 't');
    expect(edited.search('a')).toEqual([2, 4]);
    expect(edited.sort(all, 't', 'asc')[0]).toBe(4);
    expect(edited.search('deep')).toEqual([0]);
    expect(index.search('a')).toEqual([2]);
  });
});
