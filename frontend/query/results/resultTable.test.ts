import { describe, expect, test } from 'vitest';
import { buildCsv, buildJson, sheetRows } from './exports';
import { distinctValues, filterPositions, formatResultCell, type ColumnFilter } from './gridPipeline';
import { ResultIndex } from './resultIndex';
import {
  CompactTable,
  RowsTable,
  TableBuilder,
  rowObjects,
  type GridRow,
  type ResultTable,
} from '../reply/resultTable';

/** A compact table of `rows` as the page gets it from the Worker (plain data through a structured clone). */
function compactOf(rows: readonly unknown[]): CompactTable {
  const builder = new TableBuilder();
  expect(builder.add(rows)).toBe(true);
  return new CompactTable(structuredClone(builder.finish()!));
}

// 600 rows, so that columns of many distinct values are kept as numbers and joined texts, and the rest
// as codes into a list of values; every kind holds missing values, and the texts hold what a joined text
// could trip over (the separator itself, a letter that lower-cases longer, upper case, empty texts).
const N = 600;
const rows: GridRow[] = Array.from({ length: N }, (_, i) => ({
  id: i + 1,
  score: i % 9 === 0 ? null : i === 7 ? -0.5 : (i * 7919) / 1000,
  big: i === 3 ? null : i * 10_000_000,
  name: i % 11 === 0 ? null : i === 5 ? 'a\u0000b' : i === 8 ? 'İstanbul' : i % 4 === 0 ? '' : `Name${i}`,
  lower: `user${i}@example.test`,
  city: i % 7 === 0 ? null : ['Oslo', 'oslo', 'Zürich', 'Évry'][i % 4],
  flag: i % 3 === 0,
  mixed: i % 5 === 0 ? '10' : i % 5,
  doc: i % 10 === 0 ? null : { k: i % 2 ? 'Deep' : [i] },
  odd: i % 2 ? i : `t${i}`,
  __proto__: i,
}));
// Object literals treat `__proto__` as the prototype: give each row an own key of that name, as JSON.parse does.
for (const [i, row] of rows.entries()) {
  Object.setPrototypeOf(row, Object.prototype);
  Object.defineProperty(row, '__proto__', { value: `p${i}`, enumerable: true, writable: true, configurable: true });
}
const columns = Object.keys(rows[0]);
const compact = compactOf(rows);
const plain = new RowsTable(rows);
const all = rows.map((_, i) => i);

describe('compact result table', () => {
  test('each column takes the form its values allow', () => {
    const kinds = Object.fromEntries(columns.map((c) => [c, compact.compact(c)]));
    expect(kinds.id).toMatchObject({ kind: 'number', missing: null });
    const array = (c: string) => {
      const k = kinds[c];
      return k?.kind === 'number' ? k.values.constructor.name : null;
    };
    expect([array('id'), array('score'), array('big')]).toEqual(['Int32Array', 'Float64Array', 'Float64Array']);
    for (const c of ['name', 'lower', '__proto__']) expect(kinds[c]?.kind).toBe('text');
    for (const c of ['city', 'flag', 'mixed']) expect(kinds[c]?.kind).toBe('dict');
    for (const c of ['doc', 'odd']) expect(kinds[c]?.kind).toBe('any');
  });

  test('gives back every row as JSON.parse gave it, keys in order', () => {
    const back = rowObjects(compact);
    expect(back).toEqual(rows);
    expect(back.map((r) => Object.keys(r))).toEqual(rows.map(() => columns));
    expect(Object.hasOwn(back[2], '__proto__')).toBe(true);
    expect(Object.getPrototypeOf(back[2])).toBe(Object.prototype);
  });

  test.each([
    ['objects whose keys differ', [{ a: 1 }, { b: 1 }]],
    ['a row with a key more', [{ a: 1 }, { a: 1, b: 2 }]],
    ['a row with a key less', [{ a: 1, b: 2 }, { a: 1 }]],
    [
      'keys in another order',
      [
        { a: 1, b: 2 },
        { b: 2, a: 1 },
      ],
    ],
    ['arrays', [[1, 2]]],
    ['a value that is no object', [{ a: 1 }, 3]],
  ])('takes no rows that are not objects of one set of keys: %s', (_name, list) => {
    const builder = new TableBuilder();
    expect(builder.add(list)).toBe(false);
    expect(builder.finish()).toBeNull();
  });

  test('rows given in pieces make the same table', () => {
    const builder = new TableBuilder();
    for (let at = 0; at < N; at += 97) builder.add(rows.slice(at, at + 97));
    expect(rowObjects(new CompactTable(builder.finish()!))).toEqual(rows);
  });

  test('reads nothing past its rows or from a column it lacks', () => {
    for (const c of columns) expect([compact.value(-1, c), compact.value(N, c)]).toEqual([undefined, undefined]);
    expect(compact.value(0, 'nope')).toBeUndefined();
  });
});

/** What each reader of a result makes of a table: the same for row objects and for the compact table. */
const readers: [string, (t: ResultTable) => unknown][] = [
  ['the value at each row and column', (t) => all.map((i) => columns.map((c) => t.value(i, c)))],
  ['the column readers', (t) => columns.map((c) => all.map(t.reader(c)))],
  ["a cell's shown and copied text", (t) => all.map((i) => columns.map((c) => formatResultCell(t.value(i, c), c)))],
  [
    'CSV export of the rows in a sorted order',
    (t) =>
      buildCsv(
        columns,
        exportOrder(t).map((i) => t.row(i)),
      ),
  ],
  ['JSON export', (t) => buildJson(exportOrder(t).map((i) => t.row(i)))],
  [
    'worksheet rows',
    (t) =>
      sheetRows(
        columns,
        exportOrder(t).map((i) => t.row(i)),
      ),
  ],
  [
    'sorts of every column both ways',
    (t) => columns.flatMap((c) => (['asc', 'desc'] as const).map((d) => new ResultIndex(t).sort(all, c, d))),
  ],
  [
    'sorts shown from their head',
    (t) => columns.map((c) => new ResultIndex(t).sortHead(all.slice().reverse(), c, 'desc', 120)),
  ],
  [
    'sorts of decimal texts',
    (t) => new ResultIndex(t, undefined, new Set(['mixed', 'name'])).sort(all, 'mixed', 'asc'),
  ],
  [
    'searches',
    (t) => {
      const index = new ResultIndex(t);
      const needles = [
        'name1',
        'NAME59',
        'oslo',
        'zü',
        'i̇st',
        'a\u0000b',
        '\u0000',
        'true',
        '10',
        '-0.5',
        'deep',
        '"k"',
      ];
      return needles.map((n) => index.search(n)).concat([index.search('p59'), index.search('@EXAMPLE')]);
    },
  ],
  [
    'searches after idle time built every search text',
    (t) => {
      const index = new ResultIndex(t);
      while (index.warmSearch());
      while (index.warmSort());
      return ['name1', 'oslo', 'user59@', 'false', '3'].map((n) => index.search(n));
    },
  ],
  ["every column's distinct values", (t) => columns.map((c) => distinctValues(t, c))],
  [
    'column filters',
    (t) => {
      const f = (condition: ColumnFilter['condition'], conditionValue = '', selected: string[] = []): ColumnFilter => ({
        condition,
        conditionValue,
        selectedValues: new Set(selected),
        isActive: true,
      });
      return [
        filterPositions(t, all, new Map([['city', f('equals', 'OSLO')]])),
        filterPositions(t, all, new Map([['name', f('null')]])),
        filterPositions(
          t,
          all,
          new Map([
            ['flag', f('none', '', ['true'])],
            ['score', f('contains', '.5')],
          ]),
        ),
      ];
    },
  ],
];

/** The order an export of a sorted and searched grid writes its rows in. */
const exportOrder = (t: ResultTable) => {
  const index = new ResultIndex(t);
  return index.sort(index.search('a'), 'city', 'desc');
};

describe('every reader of a result reads a compact table as it reads row objects', () => {
  test.each(readers)('%s', (_name, read) => {
    expect(read(compact)).toEqual(read(plain));
  });

  test.each(readers)('%s, after an edit in each kind of column', (_name, read) => {
    let c: ResultTable = compact;
    let p: ResultTable = plain;
    const edits: [number, string, unknown][] = [
      [1, 'id', 'x'],
      [2, 'name', 'OSLO edited'],
      [3, 'city', null],
      [4, 'doc', 'Deep'],
      [5, 'flag', 'oslo'],
      [6, 'fresh', 'new column'],
    ];
    for (const [pos, column, value] of edits) {
      c = c.withValue(pos, column, value);
      p = p.withValue(pos, column, value);
    }
    expect(read(c)).toEqual(read(p));
    // The result as it came is not changed by the edits.
    expect(compact.value(2, 'name')).toBe('Name2');
  });

  test("an edit is seen by the search and sort of its column, through an index that kept the other columns' caches", () => {
    const index = new ResultIndex(compact);
    expect(index.search('oslo edited')).toEqual([]);
    const first = index.sort(all, 'city', 'asc')[0];
    const edited = index.withEdit(compact.withValue(first, 'city', 'Zz').withValue(9, 'name', 'OSLO edited'), 'name');
    const again = edited.withEdit((edited.table as CompactTable).withValue(first, 'city', 'Zz'), 'city');
    expect(again.search('oslo edited')).toEqual([9]);
    expect(again.sort(all, 'city', 'asc')).not.toContain(undefined);
    expect(again.sort(all, 'city', 'asc').indexOf(first)).toBe(
      new ResultIndex(plain.withValue(first, 'city', 'Zz')).sort(all, 'city', 'asc').indexOf(first),
    );
  });
});
