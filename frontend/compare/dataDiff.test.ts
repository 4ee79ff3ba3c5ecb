import { describe, expect, it } from 'vitest';
import {
  countResults,
  diffRows,
  insertStatement,
  keyColumnOf,
  selectSql,
  updateStatement,
  type DiffTarget,
} from './dataDiff';

const mysql: DiffTarget = { engine: 'mysql', database: 'shop', table: 'users' };

describe('diffRows', () => {
  it('classifies keys and writes UPDATE for modified and INSERT for source-only rows, nothing for target-only rows', () => {
    const { results, sql } = diffRows(
      [
        { id: 1, name: 'a' },
        { id: 2, name: 'b' },
        { id: 3, name: 'c' },
      ],
      [
        { id: 1, name: 'a' },
        { id: 2, name: 'B' },
        { id: 4, name: 'd' },
      ],
      'id',
      mysql,
    );
    expect(results.map((r) => `${r.type}:${r.pkVal}`)).toEqual(['identical:1', 'modified:2', 'removed:3', 'added:4']);
    expect(results[1].changedFields).toEqual([{ field: 'name', sourceVal: 'b', targetVal: 'B' }]);
    expect(sql).toBe(
      "UPDATE `shop`.`users` SET `name` = 'b' WHERE `id` = '2' LIMIT 1;\n" +
        "INSERT INTO `shop`.`users` (`id`, `name`) VALUES ('3', 'c');",
    );
    expect(countResults(results)).toEqual({ all: 4, modified: 1, removed: 1, added: 1 });
  });

  it.each([
    ['number 1 and text 1 are equal', 1, '1', 'identical'],
    ['NULL and empty text differ', null, '', 'modified'],
    ['NULL and the text NULL differ', null, 'NULL', 'modified'],
    ['0 and 0 are equal', 0, 0, 'identical'],
    ['a number and its exact decimal text are equal', 2.5, '2.50', 'identical'],
    ['a small number and its decimal text are equal', 1e-20, '0.00000000000000000001', 'identical'],
    ['negative zero scale', -3, '-3.000', 'identical'],
    ['zero and 0.00', 0, '0.00', 'identical'],
    ['a number and another decimal differ', 2.5, '2.51', 'modified'],
    ['sign matters', 2.5, '-2.50', 'modified'],
    ['a number and a word differ', 2, 'two', 'modified'],
    ['two texts compare as texts', '2.50', '2.5', 'modified'],
    ['NULL and 0 differ', null, 0, 'modified'],
  ])('%s', (_name, a, b, kind) => {
    const { results } = diffRows([{ id: 1, v: a }], [{ id: 1, v: b }], 'id', mysql);
    expect(results[0].type).toBe(kind);
  });

  it('keeps key 0, leaves out NULL keys, lets a later duplicate win, ignores __ fields', () => {
    const { results, sql } = diffRows(
      [
        { id: 0, v: 'x', __rowid: 1 },
        { id: null, v: 'n' },
        { id: 5, v: 'first' },
        { id: 5, v: 'second' },
      ],
      [{ id: 0, v: 'x', __rowid: 2 }],
      'id',
      mysql,
    );
    expect(results.map((r) => `${r.type}:${r.pkVal}`)).toEqual(['identical:0', 'removed:5']);
    expect(sql).toBe("INSERT INTO `shop`.`users` (`id`, `v`) VALUES ('5', 'second');");
  });

  it('with no key column every row is left out', () => {
    expect(diffRows([{ a: 1 }], [{ a: 2 }], 'id', mysql).results).toEqual([]);
  });

  it('a column only the target has is not written from an invented source value', () => {
    const { results, sql } = diffRows([{ id: 1, a: 'x' }], [{ id: 1, a: 'x', extra: 'y' }], 'id', mysql);
    expect(results[0].type).toBe('identical');
    expect(sql).toBe('');
  });
});

describe('statements', () => {
  const awkward = { id: "k'1", name: "O'Brien", path: 'C:\\dir\\', inj: "'); DROP TABLE t; --", none: null };
  it.each([
    [
      'mysql',
      "INSERT INTO `shop`.`users` (`id`, `name`, `path`, `inj`, `none`) VALUES ('k''1', 'O''Brien', 'C:\\\\dir\\\\', '''); DROP TABLE t; --', NULL);",
    ],
    [
      'sqlite',
      "INSERT INTO `main`.`users` (`id`, `name`, `path`, `inj`, `none`) VALUES ('k''1', 'O''Brien', 'C:\\dir\\', '''); DROP TABLE t; --', NULL);",
    ],
    [
      'postgres',
      "INSERT INTO `shop`.`users` (`id`, `name`, `path`, `inj`, `none`) VALUES ('k''1', 'O''Brien', 'C:\\dir\\', '''); DROP TABLE t; --', NULL);",
    ],
  ])('values escaped for the %s target', (engine, expected) => {
    expect(insertStatement({ engine, database: 'shop', table: 'users' }, awkward)).toBe(expected);
  });
  // The target engine decides the database prefix and whether UPDATE ends with LIMIT 1.
  it.each([
    ['mysql', "UPDATE `shop`.`users` SET `n` = 'x' WHERE `id` = '1' LIMIT 1;"],
    ['mariadb', "UPDATE `shop`.`users` SET `n` = 'x' WHERE `id` = '1' LIMIT 1;"],
    ['postgres', "UPDATE `shop`.`users` SET `n` = 'x' WHERE `id` = '1' LIMIT 1;"],
    ['sqlite', "UPDATE `main`.`users` SET `n` = 'x' WHERE `id` = '1' LIMIT 1;"],
    ['sqlite3', "UPDATE `main`.`users` SET `n` = 'x' WHERE `id` = '1' LIMIT 1;"],
    ['mssql', "UPDATE `shop`.`users` SET `n` = 'x' WHERE `id` = '1';"],
    ['sqlserver', "UPDATE `shop`.`users` SET `n` = 'x' WHERE `id` = '1';"],
  ])('UPDATE for the %s target', (engine, expected) => {
    const changed = [{ field: 'n', sourceVal: 'x', targetVal: 'y' }];
    expect(updateStatement({ engine, database: 'shop', table: 'users' }, 'id', '1', changed)).toBe(expected);
  });
  it('UPDATE quotes the key and names with backticks inside', () => {
    expect(
      updateStatement({ engine: 'mysql', database: 'd`b', table: 't`t' }, 'i`d', "a'b", [
        { field: 'f`', sourceVal: null, targetVal: 1 },
      ]),
    ).toBe("UPDATE `d``b`.`t``t` SET `f``` = NULL WHERE `i``d` = 'a''b' LIMIT 1;");
  });
  it('the read takes 500 rows and drops backticks from the name', () => {
    expect(selectSql('we`ird')).toBe('SELECT * FROM `weird` LIMIT 500');
  });
  it('the key column: source key, else target key, else id', () => {
    expect(keyColumnOf([{ name: 'a' }, { name: 'k', primaryKey: true }], [{ name: 't', primaryKey: true }])).toBe('k');
    expect(keyColumnOf([{ name: 'a' }], [{ name: 't', primaryKey: true }])).toBe('t');
    expect(keyColumnOf([], undefined)).toBe('id');
  });
});
