import { describe, expect, test } from 'vitest';
import {
  buildCellUpdate,
  cellLiteral,
  checkEditable,
  exactLiteral,
  inferTableName,
  readEditSource,
  resolvedSource,
} from './cellWriter';
import { splitStatements } from '../run/statements';

describe('editable-cell rule', () => {
  const users = [{ name: 'id', primaryKey: true }, { name: 'name' }, { name: 'email' }];
  const lines = [{ name: 'order_id', key: 'PRI' }, { name: 'line_no', isPrimaryKey: true }, { name: 'qty' }];
  const nokey = [{ name: 'a' }, { name: 'b' }];
  const source = (sql: string) => readEditSource(splitStatements(sql, 'sqlite')[0]);

  test.each([
    ['SELECT * FROM users', ['id', 'name', 'email'], users, { table: 'users', keyColumns: ['id'] }],
    [
      'select id, `name` from `users` u where id > 3 order by name limit 5;',
      ['id', 'name'],
      users,
      { table: 'users', keyColumns: ['id'] },
    ],
    [
      'SELECT u.* FROM shop.users AS u',
      ['id', 'name', 'email'],
      users,
      { database: 'shop', table: 'users', keyColumns: ['id'] },
    ],
    [
      'SELECT * FROM order_lines',
      ['order_id', 'line_no', 'qty'],
      lines,
      { table: 'order_lines', keyColumns: ['order_id', 'line_no'] },
    ],
    // refused
    ['SELECT order_id, qty FROM order_lines', ['order_id', 'qty'], lines, 'key column line_no'],
    ['SELECT name, email FROM users', ['name', 'email'], users, 'key column id'],
    ['SELECT * FROM t', ['a', 'b'], nokey, 'no primary key'],
    ['SELECT * FROM users u JOIN orders o ON o.user_id = u.id', ['id'], users, 'single table'],
    ['SELECT * FROM users, orders', ['id'], users, 'single table'],
    ['SELECT * FROM users LEFT JOIN orders ON 1', ['id'], users, 'single table'],
    ['SELECT id, upper(name) FROM users', ['id', 'upper(name)'], users, 'single table'],
    ['SELECT id, name AS email FROM users', ['id', 'email'], users, 'single table'],
    ['SELECT DISTINCT id FROM users', ['id'], users, 'single table'],
    ['SELECT id FROM users UNION SELECT id FROM admins', ['id'], users, 'single table'],
    ['SELECT id, count(*) FROM users GROUP BY id', ['id'], users, 'single table'],
    ['SELECT * FROM (SELECT * FROM users) x', ['id'], users, 'single table'],
    ['SELECT *, id FROM users', ['id'], users, 'single table'],
    ['SELECT * FROM users', ['id', 'name', 'extra'], users, 'extra is not a column'],
    ['SELECT * FROM users', ['id'], null, 'could not be read'],
    ['UPDATE users SET a = 1', [], users, 'single table'],
    ['SELECT /*!50000 * FROM users JOIN x */ * FROM users', ['id'], users, 'single table'],
  ] as const)('%s', (sql, fields, structure, expected) => {
    const check = checkEditable(source(sql), fields, structure, 'main');
    if (typeof expected === 'string') {
      expect(check.editable).toBe(false);
      if (!check.editable) expect(check.reason).toContain(expected);
    } else {
      expect(check).toEqual({ editable: true, target: { database: 'main', columnTypes: {}, ...expected } });
    }
  });

  const q = (n: string) => '`' + n.replace(/`/g, '``') + '`';
  const esc = (v: string) => `'${v.replace(/'/g, "''")}'`;

  test.each([
    [
      'the engine found the table in another schema of the search path',
      'SELECT * FROM artist',
      [
        { name: 'id', schema: 'public', table: 'artist' },
        { name: 'name', schema: 'public', table: 'artist' },
      ],
      { database: 'public', table: 'artist' },
    ],
    [
      'an unquoted name folded to lower case',
      'SELECT * FROM Artist',
      [{ name: 'id', schema: 'public', table: 'artist' }],
      { database: 'public', table: 'artist' },
    ],
    [
      'the engine says nothing (MariaDB, SQLite)',
      'SELECT * FROM artist',
      [{ name: 'id' }],
      { database: undefined, table: 'artist' },
    ],
    [
      'fields of two tables',
      'SELECT * FROM artist',
      [
        { name: 'id', schema: 'public', table: 'artist' },
        { name: 'n', schema: 'sales', table: 'artist' },
      ],
      { database: undefined, table: 'artist' },
    ],
    [
      'another table than the statement names',
      'SELECT * FROM artist',
      [{ name: 'id', schema: 'x', table: 'v_base' }],
      { database: undefined, table: 'artist' },
    ],
    [
      'a schema written in the statement wins',
      'SELECT * FROM sales.artist',
      [{ name: 'id', schema: 'public', table: 'artist' }],
      { database: 'sales', table: 'artist' },
    ],
  ])('the edited table: %s', (_label, sql, fields, expected) => {
    expect(resolvedSource(source(sql)!, fields)).toMatchObject(expected);
  });

  test('the UPDATE keys on every primary-key column', () => {
    const out = buildCellUpdate(
      { database: 'main', table: 'order`lines', keyColumns: ['order_id', 'line_no'] },
      'qty',
      "O'Brien ",
      { order_id: 7, line_no: "x'y", qty: 1 },
      q,
      esc,
    );
    expect(out).toEqual({
      sql: "UPDATE `main`.`order``lines` SET `qty` = 'O''Brien ' WHERE `order_id` = '7' AND `line_no` = 'x''y';",
    });
  });

  test('a binary key is matched as its bytes; the column types come from the structure', () => {
    const check = checkEditable(
      source('SELECT * FROM tokens'),
      ['id', 'label'],
      [
        { name: 'id', type: 'BINARY(16)', primaryKey: true },
        { name: 'label', type: 'VARCHAR(20)' },
      ],
      'main',
    );
    expect(check.editable).toBe(true);
    if (!check.editable) return;
    expect(buildCellUpdate(check.target, 'label', 'x', { id: '0x00FF', label: 'a' }, q, esc)).toEqual({
      sql: "UPDATE `main`.`tokens` SET `label` = 'x' WHERE `id` = X'00FF';",
    });
  });

  test.each([
    ['empty text stays empty text', '', 'VARCHAR(10)', "''"],
    ['hex-looking text stays text', '0x4A', 'VARCHAR(10)', "'0x4A'"],
    ['blanks are kept', ' b ', 'TEXT', "' b '"],
    ['a missing value is NULL', null, 'TEXT', 'NULL'],
    ['a blob as read is written as its bytes', '0x4A00', 'BLOB', "X'4A00'"],
    ['a bit as read is written as its bits', '0x05', 'BIT', "b'101'"],
    ['a number as its text', 12.5, 'DOUBLE', "'12.5'"],
  ])('a revert writes back exactly what was read: %s', (_name, value, type, expected) => {
    expect(exactLiteral(value, type, esc)).toBe(expected);
    const target = { database: 'd', table: 't', keyColumns: ['id'], columnTypes: { c: type } };
    const out = buildCellUpdate(target, 'c', value === null ? null : String(value), { id: 1 }, q, esc, { exact: true });
    expect(out).toEqual({ sql: `UPDATE \`d\`.\`t\` SET \`c\` = ${expected} WHERE \`id\` = '1';` });
  });

  test.each([
    [{ id: null }, 'no exact value'],
    [{ id: 2 ** 60 }, 'no exact value'],
    [{ id: { a: 1 } }, 'no exact value'],
  ])('a key value that cannot address one row refuses the write: %j', (row, message) => {
    const out = buildCellUpdate({ database: 'd', table: 't', keyColumns: ['id'] }, 'c', 'v', row, q, esc);
    expect('error' in out && out.error).toContain(message);
  });

  test.each([
    ['0x4A', '0x4A'],
    [' 0X4a ', '0X4a'],
    ["X'4A'", "X'4A'"],
    ["b'101'", "b'101'"],
    ['0x4G', "'0x4G'"],
    ["b'102'", "'b''102'''"],
    ['0x00; DROP TABLE users; --', "'0x00; DROP TABLE users; --'"],
    ['', 'NULL'],
    [null, 'NULL'],
    ['  padded  ', "'  padded  '"],
  ])('cell literal of %j', (value, expected) => {
    expect(cellLiteral(value, esc)).toBe(expected);
  });

  test.each([
    ['select * from orders o', 'orders'],
    ['SELECT 1 FROM `my_table`', 'my_table'],
    ['select 1', null],
  ])('table name proposed for %j', (sql, name) => {
    expect(inferTableName(sql)).toBe(name);
  });
});
