import { describe, expect, test } from 'vitest';
import {
  sqlAlterDatabase,
  sqlCopyData,
  sqlCopyStructure,
  sqlCreateDatabase,
  sqlDropDatabase,
  sqlDropTable,
  sqlDropTables,
  sqlEmptyTable,
  sqlGenerate,
  sqlMaintainTables,
  sqlRenameTable,
  sqlShowCreateTable,
  sqlShowFullTables,
  sqlTruncateTable,
  SqlTokenError,
  tableNamesFromRows,
} from './sql';
import { proposeCopyName } from './copyName';

// (operation, names) → SQL. Names carry backticks, quotes and backslashes on purpose:
// a backtick is doubled inside the quotes, everything else stays as it is.
const cases: [string, () => string, string][] = [
  [
    'create database',
    () => sqlCreateDatabase(' shop ', 'utf8mb4', 'utf8mb4_unicode_ci'),
    'CREATE DATABASE `shop` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;',
  ],
  [
    'create database, backtick name',
    () => sqlCreateDatabase('a`b', 'latin1', 'utf8mb4_general_ci'),
    'CREATE DATABASE `a``b` CHARACTER SET latin1 COLLATE utf8mb4_general_ci;',
  ],
  [
    'alter database',
    () => sqlAlterDatabase("o'db", 'utf8', 'utf8mb4_0900_ai_ci'),
    "ALTER DATABASE `o'db` CHARACTER SET utf8 COLLATE utf8mb4_0900_ai_ci;",
  ],
  ['drop database', () => sqlDropDatabase('x`; DROP DATABASE y; --'), 'DROP DATABASE `x``; DROP DATABASE y; --`;'],
  [
    'empty table',
    () => sqlEmptyTable('db', 'or`ders'),
    'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `db`.`or``ders`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  [
    'truncate table',
    () => sqlTruncateTable('d"b', 't\\x'),
    'SET FOREIGN_KEY_CHECKS = 0; TRUNCATE TABLE `d"b`.`t\\x`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  [
    'drop table',
    () => sqlDropTable('db', 't'),
    'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE `db`.`t`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  [
    'drop three tables, one statement',
    () => sqlDropTables('db', ['a', 'b`c', 'd']),
    'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE IF EXISTS `db`.`a`, `db`.`b``c`, `db`.`d`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  [
    'copy structure (trimmed new name)',
    () => sqlCopyStructure('tgt', ' orders_copy1 ', 'src', 'orders'),
    'CREATE TABLE `tgt`.`orders_copy1` LIKE `src`.`orders`;',
  ],
  [
    'copy data',
    () => sqlCopyData('tgt', 'n`1', 'src', 'o'),
    'SET FOREIGN_KEY_CHECKS = 0; INSERT INTO `tgt`.`n``1` SELECT * FROM `src`.`o`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  [
    'copy data of chosen columns',
    () => sqlCopyData('tgt', 'n', 'src', 'o', ['id', 'a`b']),
    'SET FOREIGN_KEY_CHECKS = 0; INSERT INTO `tgt`.`n` (`id`, `a``b`) SELECT `id`, `a``b` FROM `src`.`o`; SET FOREIGN_KEY_CHECKS = 1;',
  ],
  ['rename table', () => sqlRenameTable('db', 'old`', ' new '), 'RENAME TABLE `db`.`old``` TO `db`.`new`;'],
  ['maintain one table', () => sqlMaintainTables('CHECK', 'db', ['t']), 'CHECK TABLE `db`.`t`;'],
  [
    'maintain database',
    () => sqlMaintainTables('OPTIMIZE', 'd`b', ['a', 'b']),
    'OPTIMIZE TABLE `d``b`.`a`, `d``b`.`b`;',
  ],
  ['show full tables', () => sqlShowFullTables('d`b'), 'SHOW FULL TABLES FROM `d``b`;'],
  ['show create table', () => sqlShowCreateTable('t`'), 'SHOW CREATE TABLE `t```;'],
  ['generate select', () => sqlGenerate('select', 'db', 't`'), 'SELECT * FROM `db`.`t``` LIMIT 100;'],
  ['generate insert', () => sqlGenerate('insert', 'db', 't'), 'INSERT INTO `db`.`t` () VALUES ();'],
  [
    'generate update',
    () => sqlGenerate('update', 'db', 't'),
    'UPDATE `db`.`t`\nSET column_name = value\nWHERE condition;',
  ],
  ['generate delete', () => sqlGenerate('delete', 'db', 't'), 'DELETE FROM `db`.`t`\nWHERE condition;'],
];

describe('operation SQL', () => {
  test.each(cases)('%s', (_name, build, expected) => {
    expect(build()).toBe(expected);
  });

  test.each([
    ['charset outside the list', () => sqlCreateDatabase('x', 'utf8mb4; DROP DATABASE y', 'utf8mb4_unicode_ci')],
    ['collation outside the list', () => sqlAlterDatabase('x', 'utf8mb4', 'utf8mb4_bin')],
    ['lower-case verb', () => sqlMaintainTables('check', 'db', ['t'])],
    ['verb outside the list', () => sqlMaintainTables('DROP', 'db', ['t'])],
    ['no tables to maintain', () => sqlMaintainTables('CHECK', 'db', [])],
    ['no tables to drop', () => sqlDropTables('db', [])],
  ])('refuses %s when building', (_n, build) => {
    expect(build).toThrow(SqlTokenError);
  });

  test('SHOW TABLES rows give their first values in order', () => {
    expect(tableNamesFromRows([{ Tables_in_db: 'b' }, { Tables_in_db: 'a' }, {}])).toEqual(['b', 'a']);
  });

  test('SHOW FULL TABLES rows give the base tables only', () => {
    expect(
      tableNamesFromRows([
        { Tables_in_db: 'big_orders', Table_type: 'VIEW' },
        { Tables_in_db: 'orders', Table_type: 'BASE TABLE' },
        { Tables_in_db: 'seq', Table_type: 'SEQUENCE' },
        { Tables_in_db: 'users', Table_type: 'BASE TABLE' },
      ]),
    ).toEqual(['orders', 'users']);
  });
});

describe('proposeCopyName', () => {
  test.each([
    ['orders', [], 'orders_copy1'],
    ['users', ['Users_Copy1'], 'users_copy2'],
    ['orders_copy1', ['orders_copy1'], 'orders_copy2'],
    ['orders_copy', [], 'orders_copy1'],
    ['users_copy7', [], 'users_copy1'],
    ['ORDERS_COPY3', ['orders_copy1'], 'ORDERS_copy2'],
    ['_copy', [], '_copy_copy1'],
    ['a_copy_copy2', [], 'a_copy_copy1'],
  ])('%s with %j → %s', (src, existing, expected) => {
    expect(proposeCopyName(src, existing)).toBe(expected);
  });
});
