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

  test('a decimal column sent as exact text sorts as numbers; the same texts in another column sort as text', () => {
    const prices = [{ p: '100.00' }, { p: '20.50' }, { p: null }, { p: '-3' }, { p: 'NaN' }, { p: 7 }, { p: '0.10' }];
    const positions = [0, 1, 2, 3, 4, 5, 6];
    const decimal = new ResultIndex(prices, undefined, new Set(['p']));
    expect(decimal.sort(positions, 'p', 'asc')).toEqual([3, 6, 5, 1, 0, 4, 2]);
    expect(decimal.sortHead(positions, 'p', 'asc', 3)).toEqual([3, 6, 5]);
    expect(decimal.withEdit(prices, 'p').sort(positions, 'p', 'desc')).toEqual([4, 0, 1, 5, 6, 3, 2]);
    // Without the column's type the texts keep their text order, as any text column does.
    expect(new ResultIndex(prices).sort(positions, 'p', 'asc')).toEqual([3, 6, 0, 1, 5, 4, 2]);
    // A decimal column holding a text that is no number sorts as text.
    const odd = [{ p: '10' }, { p: '9' }, { p: 'n/a' }];
    expect(new ResultIndex(odd, undefined, new Set(['p'])).sort([0, 1, 2], 'p', 'asc')).toEqual([0, 1, 2]);
  });

  test('ranks built piecewise in idle time, whole or cut off part way, sort as ranks built at once', () => {
    // 20,000 rows: the rank build pauses between slices of rows (and, for the 20,000 distinct texts of
    // `d`, between pieces of their sort), so a sort can meet a half-built rank.
    const big = Array.from({ length: 20_000 }, (_, i) => ({
      n: (i * 7919) % 1000,
      s: `v${(i * 31) % 977}`,
      d: `w${(i * 7919) % 20_000}${i % 3 ? 'é' : ''}`,
    }));
    const positions = big.map((_, i) => i);
    const fresh = new ResultIndex(big);
    const byText = positions.slice().sort((a, b) => (big[a].d < big[b].d ? -1 : big[a].d > big[b].d ? 1 : a - b));
    expect(fresh.sort(positions, 'd', 'asc')).toEqual(byText);
    for (const steps of [1, 3, 7, 15, 20, Infinity]) {
      const warmed = new ResultIndex(big);
      let taken = 0;
      while (taken < steps && warmed.warmSort()) taken++;
      if (steps === Infinity) expect(warmed.warmSort()).toBe(false);
      for (const column of ['n', 's', 'd'])
        for (const dir of ['asc', 'desc'] as const)
          expect(warmed.sort(positions, column, dir)).toEqual(fresh.sort(positions, column, dir));
    }
  });

  // Keys where a sort by precomputed keys could part from the plain comparison of values.
  test.each<[string, unknown[], number[]]>([
    ['numbers: negatives, fractions, -0 equal to 0, huge', [3, -1.5, 0, -0, 1e300, -2, 0.25], [5, 1, 2, 3, 6, 0, 4]],
    ['numbers with missing values: missing last, ties by position', [2, null, 1, undefined, 2, 1], [2, 5, 0, 4, 1, 3]],
    ['a number among texts: every value as text', ['b', 10, 'a', 9, '10'], [1, 4, 3, 2, 0]],
    ['booleans are texts', [true, false, 1], [2, 1, 0]],
    ['the empty text is present, first; missing last', ['x', '', null, 'a', ''], [1, 4, 3, 0, 2]],
    [
      'a text before its extensions, with NUL and high units',
      ['ab', 'a', 'a\u0000', 'abc', '\uffff', 'a'],
      [1, 5, 2, 0, 3, 4],
    ],
    // code units, not code points: a surrogate pair (D83D…) sorts before U+FF41
    ['non-ASCII in code-unit order', ['ａ', '😀', 'é', 'e', 'É', 'z'], [3, 5, 4, 2, 1, 0]],
    ['equal texts keep their order', ['k', 'j', 'k', 'j', 'k'], [1, 3, 0, 2, 4]],
  ])('%s: the sort, and its head before the rank is built', (_name, values, expected) => {
    const data = values.map((v) => (v === undefined ? {} : { v }));
    const positions = data.map((_, i) => i);
    // Descending reverses the distinct values, keeps ties by position and missing values last.
    const missing = expected.filter((p) => values[p] === null || values[p] === undefined);
    const full = { asc: expected, desc: byReference(values, 'desc').concat(missing) };
    for (const dir of ['asc', 'desc'] as const) {
      expect(new ResultIndex(data).sort(positions, 'v', dir)).toEqual(full[dir]);
      for (const count of [1, 3, values.length + 1])
        expect(new ResultIndex(data).sortHead(positions, 'v', dir, count)).toEqual(full[dir].slice(0, count));
    }
  });

  test('many values with shared prefixes and ties: sort and head agree with a comparison sort', () => {
    // Texts long and short over a small alphabet (with a surrogate half and a unit above it): many
    // ties, texts that are prefixes of others, and missing values.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const alphabet = ['a', 'b', 'ab', '\ud83d', '\ufb01', 'é'];
    const values = Array.from({ length: 5_000 }, (_, i) => {
      if (i % 97 === 0) return null;
      let s = i % 3 === 0 ? 'prefix-shared-by-many/' : '';
      const len = Math.floor(next() * 8);
      for (let k = 0; k < len; k++) s += alphabet[Math.floor(next() * alphabet.length)];
      return s;
    });
    const data = values.map((v) => ({ v }));
    const positions = data.map((_, i) => i);
    const missing = positions.filter((p) => values[p] === null);
    const index = new ResultIndex(data);
    for (const dir of ['asc', 'desc'] as const) {
      const full = byReference(values, dir).concat(missing);
      expect(index.sort(positions, 'v', dir)).toEqual(full);
      for (const count of [50, 200])
        expect(new ResultIndex(data).sortHead(positions, 'v', dir, count)).toEqual(full.slice(0, count));
      // Only the given positions (every third row here), ties in their order.
      const some = positions.filter((p) => p % 3 === 0);
      expect(new ResultIndex(data).sortHead(some, 'v', dir, 50)).toEqual(index.sort(some, 'v', dir).slice(0, 50));
    }
  });

  test('the head of numbers in a falling run (every row enters the head), and once the rank is built', () => {
    const data = Array.from({ length: 3_000 }, (_, i) => ({ v: i % 10 === 0 ? null : 3_000 - i - (i % 7) * 0.5 }));
    const positions = data.map((_, i) => i);
    const index = new ResultIndex(data);
    for (const dir of ['asc', 'desc'] as const) {
      const head = new ResultIndex(data).sortHead(positions, 'v', dir, 200);
      expect(head).toEqual(index.sort(positions, 'v', dir).slice(0, 200));
    }
    expect(index.hasRank('v')).toBe(true);
    expect(index.sortHead(positions, 'v', 'desc', 3)).toEqual(index.sort(positions, 'v', 'desc').slice(0, 3));
    expect(index.sortHead([5, 1], null, 'asc', 1)).toEqual([5]);
  });

  test('a rank built slice by slice for a chosen column', () => {
    const big = Array.from({ length: 50_000 }, (_, i) => ({ a: i, b: `t${i % 13}` }));
    const index = new ResultIndex(big);
    let calls = 1;
    while (!index.buildRank('b')) calls++;
    expect(calls).toBeGreaterThan(1);
    expect(index.hasRank('b')).toBe(true);
    expect(index.hasRank('a')).toBe(false);
    expect(index.sort([13, 0, 1], 'b', 'asc')).toEqual([13, 0, 1]);
  });

  // Columns with few distinct values (at most one per 8 rows): the order of a comparison sort over the
  // full values, with ties in position order and missing values last in both directions.
  test.each<[string, (i: number) => unknown]>([
    [
      'cities with nulls and missing keys',
      (i) => (i % 53 === 0 ? null : i % 71 === 0 ? undefined : CITIES[(i * 7) % 40]),
    ],
    ['cities sharing long prefixes, case and accents', (i) => `${i % 3 ? 'Saint ' : 'saint '}${CITIES[(i * 13) % 40]}`],
    ['integers, negatives and -0 among nulls', (i) => (i % 17 === 0 ? null : ((i * 31) % 25) - 12 || (i % 2 ? -0 : 0))],
    ['fractions', (i) => ((i * 11) % 9) / 4],
    ['numbers mixed with texts compare as text', (i) => (i % 5 === 0 ? String((i * 3) % 20) : (i * 3) % 20)],
    ['booleans and the empty text', (i) => (i % 7 === 0 ? '' : i % 19 === 0 ? null : i % 2 === 0)],
    ['one value throughout', () => 'same'],
  ])('few distinct values: %s', (_name, valueAt) => {
    const values = Array.from({ length: 12_000 }, (_, i) => valueAt(i));
    const data = values.map((v) => (v === undefined ? {} : { v }));
    const positions = data.map((_, i) => i);
    const missing = positions.filter((p) => values[p] === null || values[p] === undefined);
    const index = new ResultIndex(data);
    for (const dir of ['asc', 'desc'] as const) {
      const full = byReference(values, dir).concat(missing);
      expect(index.sort(positions, 'v', dir)).toEqual(full);
      expect(new ResultIndex(data).sortHead(positions, 'v', dir, 200)).toEqual(full.slice(0, 200));
      // A subset out of position order (as a search or filter hands it over): ties keep the given order.
      // Each row's group: its place among the runs of equal values in the full order.
      const group = new Int32Array(values.length);
      full.forEach(
        (p, k) => (group[p] = k === 0 ? 0 : group[full[k - 1]] + (sameKey(values[full[k - 1]], values[p]) ? 0 : 1)),
      );
      const some = positions.filter((p) => p % 3 !== 1).reverse();
      expect(index.sort(some, 'v', dir)).toEqual(some.slice().sort((a, b) => group[a] - group[b]));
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

  test.each([
    ['lower-cases longer', [{ v: 'İİİ' }, { v: 'x' }, { v: 'İx' }]],
    ['holds the separator', [{ v: 'a\u0000b' }, { v: 'x' }, { v: 'b\u0000x' }]],
    ['does both', [{ v: 'İ\u0000' }, { v: 'x' }, { v: 'İx' }]],
  ])('a value that %s keeps the rows after it in place', (_name, rs) => {
    const index = new ResultIndex(rs);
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

const CITIES = Array.from({ length: 40 }, (_, k) =>
  ['Jakarta', 'Bandung', 'Zürich', 'zagreb', 'Évry', 'Oslo', 'oslo', 'Ōsaka'][k % 8].concat(k < 8 ? '' : ` ${k}`),
);

/** Whether two values are equal as the sort sees them (both missing, or the same present value). */
function sameKey(a: unknown, b: unknown): boolean {
  const missing = (v: unknown) => v === null || v === undefined;
  if (missing(a) || missing(b)) return missing(a) && missing(b);
  return a === b;
}

/** Present positions ordered by a comparison sort of the values (numbers as numbers when all are). */
function byReference(values: readonly unknown[], dir: 'asc' | 'desc'): number[] {
  const present = values.flatMap((v, i) => (v === null || v === undefined ? [] : [i]));
  const numeric = present.every((i) => typeof values[i] === 'number');
  const key = (i: number) => (numeric ? (values[i] as number) : String(values[i]));
  return present.sort((a, b) => {
    const x = key(a);
    const y = key(b);
    const c = x < y ? -1 : x > y ? 1 : 0;
    return (dir === 'asc' ? c : -c) || a - b;
  });
}

describe('result index: the compact caches agree with a plain scan', () => {
  const naiveSearch = (rs: Record<string, unknown>[], needle: string) =>
    rs.flatMap((r, i) =>
      Object.values(r).some((v) => v !== null && v !== undefined && String(v).toLowerCase().includes(needle))
        ? [i]
        : [],
    );
  // 1,000 rows of values of many lengths (empty ones, missing ones, one that lower-cases longer), so hits
  // fall on the rows at and between the search text's marks, the first row and the last.
  const many = Array.from({ length: 1000 }, (_, i) => ({
    v: i % 7 === 0 ? null : i === 500 ? 'İİİ' : 'x'.repeat(i % 5) + `r${i}`,
    w: i % 3 === 0 ? '' : i * 3,
  }));
  test.each([['r0'], ['r999'], ['r16'], ['r15'], ['r17'], ['r1'], ['x'], ['i̇'], ['99'], ['3'], ['nope']])(
    'search %s',
    (needle) => {
      expect(new ResultIndex(many).search(needle)).toEqual(naiveSearch(many, needle.toLowerCase()));
    },
  );

  test.each([
    ['under 256 distinct values', 200],
    ['between 256 and 65,536', 3000],
    ['over 65,536', 70_000],
  ])('a rank of %s sorts as a comparison sort, missing values last', (_name, distinct) => {
    const n = distinct + 500;
    const rs = Array.from({ length: n }, (_, i) => ({ k: i % 11 === 0 ? null : (i * 7919) % distinct }));
    const positions = Array.from({ length: n }, (_, i) => i);
    const byValue = (dir: 1 | -1) =>
      [...positions].sort((a, b) => {
        const x = rs[a].k;
        const y = rs[b].k;
        if (x === null || y === null) return x === y ? a - b : x === null ? 1 : -1;
        return x === y ? a - b : (x - y) * dir;
      });
    const index = new ResultIndex(rs);
    expect(index.sort(positions, 'k', 'asc')).toEqual(byValue(1));
    expect(index.sort(positions, 'k', 'desc')).toEqual(byValue(-1));
  });
});
