import { describe, expect, test } from 'vitest';
import {
  buildOrderByClause,
  buildPageSql,
  buildWhereClause,
  pageCount,
  toggleHeaderSort,
  type FilterRow,
} from './queryBuilders';

const f = (col: string, op: string, val = '', logic: 'AND' | 'OR' = 'AND'): FilterRow => ({
  id: 'x',
  logic,
  col,
  op,
  val,
});

describe('buildWhereClause', () => {
  test.each<[string, FilterRow[], string, string]>([
    ['nothing usable', [f('a', '=', '  ')], 'mysql', ''],
    [
      'quote and IN with OR',
      [f('name', '=', "O'Brien"), f('tag', 'IN', 'a, b', 'OR')],
      'mysql',
      " WHERE `name` = 'O''Brien' OR `tag` IN ('a', 'b')",
    ],
    ['backslash at the end stays inside on MySQL', [f('p', '=', 'C:\\dir\\')], 'mysql', " WHERE `p` = 'C:\\\\dir\\\\'"],
    ['backslash kept as typed on SQLite', [f('p', '=', 'C:\\dir\\')], 'sqlite', " WHERE `p` = 'C:\\dir\\'"],
    ['backtick in a column name', [f('we`ird', '!=', '1')], 'mysql', " WHERE `we``ird` != '1'"],
    [
      'IS NULL counts without a value',
      [f('a', 'IS NULL'), f('b', 'IS NOT NULL', '', 'OR')],
      'sqlite',
      ' WHERE `a` IS NULL OR `b` IS NOT NULL',
    ],
    ['a dropped first row takes its logic with it', [f('a', '='), f('b', '>', '5', 'OR')], 'mysql', " WHERE `b` > '5'"],
    [
      'LIKE family',
      [f('a', 'LIKE', 'x'), f('b', 'NOT LIKE', 'y'), f('c', 'STARTS WITH', 'z'), f('d', 'ENDS WITH', 'w')],
      'mysql',
      " WHERE `a` LIKE '%x%' AND `b` NOT LIKE '%y%' AND `c` LIKE 'z%' AND `d` LIKE '%w'",
    ],
    [
      'unknown operator is dropped',
      [f('a', '; DROP TABLE t; --', '1'), f('b', '<=', '2')],
      'mysql',
      " WHERE `b` <= '2'",
    ],
    ['value is not trimmed', [f('a', '=', ' x ')], 'mysql', " WHERE `a` = ' x '"],
    ['no column', [f('', '=', '1')], 'mysql', ''],
  ])('%s', (_name, rows, engine, expected) => {
    expect(buildWhereClause(rows, engine)).toBe(expected);
  });
});

test('ORDER BY keeps the rows with a column, in order', () => {
  expect(buildOrderByClause([])).toBe('');
  expect(
    buildOrderByClause([
      { id: '1', col: 'b', dir: 'DESC' },
      { id: '2', col: '', dir: 'ASC' },
      { id: '3', col: 'a`', dir: 'ASC' },
    ]),
  ).toBe(' ORDER BY `b` DESC, `a``` ASC');
});

test('header clicks cycle ascending, descending, none', () => {
  let applied = toggleHeaderSort([], 'age', 'id').applied;
  expect(applied).toEqual([{ id: 'header_age', col: 'age', dir: 'ASC' }]);
  applied = toggleHeaderSort(applied, 'age', 'id').applied;
  expect(applied[0].dir).toBe('DESC');
  const cleared = toggleHeaderSort(applied, 'age', 'id');
  expect(cleared.applied).toEqual([]);
  expect(cleared.rows).toEqual([{ id: 'o_init', col: 'id', dir: 'ASC' }]);
  // A click on another column replaces the sort.
  expect(toggleHeaderSort([{ id: 'o', col: 'a', dir: 'DESC' }], 'b', 'id').applied).toEqual([
    { id: 'header_b', col: 'b', dir: 'ASC' },
  ]);
});

test('pages and page SQL', () => {
  expect([pageCount(250, 100), pageCount(0, 100), pageCount(100, 100), pageCount(5001, 5000)]).toEqual([3, 1, 1, 2]);
  expect(buildPageSql('shop', 'orders', '', ' ORDER BY `id` ASC', 3, 50)).toBe(
    'SELECT * FROM `shop`.`orders` ORDER BY `id` ASC LIMIT 100, 50;',
  );
});
