import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import {
  PendingRowMap,
  RowKeyError,
  buildDeleteRowSql,
  buildInsertRowSql,
  buildUpdateRowSql,
  formatSqlLiteral,
  sqliteAffinity,
  saveTableChanges,
  type EditColumn,
  type RowRecord,
  type TableTarget,
} from './editSql';

const col = (name: string, type: string, extra: Partial<EditColumn> = {}): EditColumn => ({
  name,
  type,
  nullable: true,
  ...extra,
});

describe('formatSqlLiteral', () => {
  const notNull = { nullable: false };
  test.each<[string, unknown, EditColumn, string, string]>([
    ['bit true', 'true', col('b', 'bit(1)'), 'mysql', "b'1'"],
    ['bit digits', '101', col('b', 'bit(3)'), 'mysql', "b'101'"],
    ['bit decimal', '2', col('b', 'bit(8)'), 'mysql', '2'],
    ['bit garbage', 'abc', col('b', 'bit(1)'), 'mysql', "b'0'"],
    ['bit as the service sends it', '0x01', col('b', 'bit(1)'), 'mysql', "b'1'"],
    ['bit zero as the service sends it', '0x00', col('b', 'bit(1)'), 'mysql', "b'0'"],
    ['wide bit as the service sends it', '0x0105', col('b', 'bit(12)'), 'mysql', "b'100000101'"],
    ['decimal bare', '12.5', col('n', 'decimal(5,2)'), 'mysql', '12.5'],
    ['not a whole number', '12a', col('n', 'int'), 'mysql', "'12a'"],
    ['hex-looking number is quoted', '0x1F', col('n', 'int'), 'mysql', "'0x1F'"],
    ['big integer as text stays exact', '9007199254740993', col('n', 'bigint'), 'mysql', '9007199254740993'],
    ['whole hex into a blob', '0xFF', col('b', 'blob'), 'mysql', '0xFF'],
    [
      'hex prefix cannot smuggle SQL',
      '0x00; DROP TABLE t; --',
      col('b', 'blob'),
      'mysql',
      "_binary'0x00; DROP TABLE t; --'",
    ],
    ['blob text on SQLite as X literal', 'hi', col('b', 'blob'), 'sqlite', "X'6869'"],
    ['SQLite: BLOB SUB_TYPE TEXT has TEXT affinity', 'hi', col('t', 'BLOB SUB_TYPE TEXT'), 'sqlite', "'hi'"],
    ['SQLite: CLOB before BLOB', '0xFF', col('t', 'blob_clob'), 'sqlite', "'0xFF'"],
    ['SQLite: INT before BLOB', '7', col('n', 'INTBLOB'), 'sqlite', '7'],
    ['SQLite: no type takes text as text', 'hi', col('x', ''), 'sqlite', "'hi'"],
    ['SQLite: a blob as the service sends it', '0x00FF', col('b', 'LONGBLOB'), 'sqlite', "X'00FF'"],
    ['SQLite: odd hex digits', '0xf', col('b', 'blob'), 'sqlite', "X'0F'"],
    ['SQLite: X literal as it is', "x'0a'", col('b', 'blob'), 'sqlite', "x'0a'"],
    ['empty nullable number', '', col('n', 'int'), 'mysql', 'NULL'],
    ['empty NOT NULL number', '', col('n', 'int', notNull), 'mysql', '0'],
    ['empty NOT NULL bit', '', col('b', 'bit(1)', notNull), 'mysql', "b'0'"],
    ['null into a text column', null, col('t', 'varchar(10)'), 'mysql', 'NULL'],
    ['empty text stays empty text', '', col('t', 'varchar(10)'), 'mysql', "''"],
    ['blanks of text are kept', '  padded  ', col('t', 'text'), 'mysql', "'  padded  '"],
    ['quote and backslash on MariaDB', "O'Brien \\", col('t', 'text'), 'mysql', "'O''Brien \\\\'"],
    ['backslash as is on SQLite', 'C:\\dir\\', col('t', 'text'), 'sqlite', "'C:\\dir\\'"],
  ])('%s', (_name, value, column, engine, expected) => {
    expect(formatSqlLiteral(value, column, engine)).toBe(expected);
  });
});

describe('SQLite affinity', () => {
  test.each([
    ['INTEGER', 'INTEGER'],
    ['BIGINT UNSIGNED', 'INTEGER'],
    ['POINT', 'INTEGER'],
    ['VARCHAR(20)', 'TEXT'],
    ['BLOB SUB_TYPE TEXT', 'TEXT'],
    ['CLOB', 'TEXT'],
    ['BLOB', 'BLOB'],
    ['', 'BLOB'],
    ['DOUBLE PRECISION', 'REAL'],
    ['FLOATING POINT', 'INTEGER'],
    ['DECIMAL(10,2)', 'NUMERIC'],
    ['DATETIME', 'NUMERIC'],
  ])('%s → %s', (declared, affinity) => {
    expect(sqliteAffinity(declared)).toBe(affinity);
  });

  // The edit's UPDATE run by SQLite's own client on a real file, and the value read back there: the
  // storage class it got, and whether = and LIKE still find it.
  test('an edit keeps the storage class of its column on a real file', () => {
    const dir = mkdtempSync(join(tmpdir(), 'zorva-edit-'));
    try {
      const file = join(dir, 'edit.db');
      const sqlite = (sql: string) => execFileSync('sqlite3', ['-batch', file, sql], { encoding: 'utf8' }).trim();
      sqlite(
        'CREATE TABLE notes (id INTEGER PRIMARY KEY, memo BLOB SUB_TYPE TEXT, pic BLOB, any_value); ' +
          "INSERT INTO notes VALUES (1, 'old', X'00', 'old');",
      );
      const columns = [
        col('id', 'integer', { primaryKey: true, nullable: false }),
        col('memo', 'blob sub_type text'),
        col('pic', 'blob'),
        col('any_value', ''),
      ];
      const t: TableTarget = {
        database: 'main',
        table: 'notes',
        engine: 'sqlite',
        columns,
        displayColumns: columns.map((c) => c.name),
      };
      const original: RowRecord = { __rowKey: 'r1', id: 1, memo: 'old', pic: '0x00', any_value: 'old' };
      sqlite(
        buildUpdateRowSql({ ...original, memo: 'Jakarta 2024', pic: '0x00FF10', any_value: 'teks' }, original, t)!,
      );
      expect(sqlite('SELECT typeof(memo), typeof(pic), hex(pic), typeof(any_value) FROM notes')).toBe(
        'text|blob|00FF10|text',
      );
      expect(sqlite("SELECT count(*) FROM notes WHERE memo = 'Jakarta 2024' AND memo LIKE 'Jak%'")).toBe('1');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

const columns: EditColumn[] = [
  col('id', 'int', { primaryKey: true, nullable: false, autoIncrement: true }),
  col('name', 'varchar(20)', { nullable: false }),
  col('born', 'date', { nullable: false }),
  col('qty', 'int', { nullable: false }),
  col('note', 'text'),
];
const target: TableTarget = {
  database: 'shop',
  table: 'people',
  engine: 'mysql',
  columns,
  displayColumns: columns.map((c) => c.name),
};

describe('INSERT of a draft row', () => {
  test('empty key and defaults are left to the database', () => {
    const draft: RowRecord = { __rowKey: 'new_1', __isNew: true, id: '', name: 'Ann', born: '', qty: '', note: '' };
    expect(buildInsertRowSql(draft, target)).toBe("INSERT INTO `shop`.`people` (`name`, `qty`) VALUES ('Ann', 0);");
  });
  test('an all-nullable empty draft gives no statement', () => {
    const t = { ...target, columns: [col('a', 'int'), col('b', 'text')], displayColumns: ['a', 'b'] };
    expect(buildInsertRowSql({ __rowKey: 'n', __isNew: true, a: '', b: '' }, t)).toBeNull();
  });
});

describe('UPDATE and DELETE find the row by its original keys', () => {
  const original: RowRecord = { __rowKey: 'r', id: 7, name: 'Ann', born: '2000-01-01', qty: 3, note: 'x ' };

  test('only changed columns are set, blanks kept', () => {
    expect(buildUpdateRowSql({ ...original, note: 'x  y ' }, original, target)).toBe(
      "UPDATE `shop`.`people` SET `note` = 'x  y ' WHERE `id` = '7';",
    );
    expect(buildUpdateRowSql({ ...original }, original, target)).toBeNull();
  });

  test('an edited key cell still updates the row it was loaded as', () => {
    expect(buildUpdateRowSql({ ...original, id: 8 }, original, target)).toBe(
      "UPDATE `shop`.`people` SET `id` = 8 WHERE `id` = '7';",
    );
  });

  test('composite keys use every key column; quotes are escaped', () => {
    const t: TableTarget = {
      ...target,
      columns: [col('a', 'varchar(5)', { primaryKey: true }), col('b', 'int', { primaryKey: true }), col('v', 'text')],
      displayColumns: ['a', 'b', 'v'],
    };
    const orig = { __rowKey: 'r', a: "it's", b: 2, v: 'old' };
    expect(buildUpdateRowSql({ ...orig, v: 'new' }, orig, t)).toBe(
      "UPDATE `shop`.`people` SET `v` = 'new' WHERE `a` = 'it''s' AND `b` = '2';",
    );
    expect(buildDeleteRowSql(orig, t)).toBe("DELETE FROM `shop`.`people` WHERE `a` = 'it''s' AND `b` = '2';");
  });

  test('without a primary or unique NOT NULL key, update and delete are refused', () => {
    const t: TableTarget = { ...target, columns: [col('a', 'int'), col('b', 'text')], displayColumns: ['a', 'b'] };
    const orig = { __rowKey: 'r', a: 1, b: 'x' };
    expect(() => buildUpdateRowSql({ ...orig, b: 'y' }, orig, t)).toThrow(RowKeyError);
    expect(() => buildDeleteRowSql(orig, t)).toThrow(/no primary key/);
    const unique = { ...t, columns: [col('a', 'int', { key: 'UNI', nullable: false }), col('b', 'text')] };
    expect(buildDeleteRowSql(orig, unique)).toBe("DELETE FROM `shop`.`people` WHERE `a` = '1';");
  });

  test('a binary key is matched as its bytes, not as its hex text', () => {
    const t: TableTarget = {
      ...target,
      columns: [col('id', 'binary(16)', { primaryKey: true, nullable: false }), col('v', 'text')],
      displayColumns: ['id', 'v'],
    };
    const orig = { __rowKey: 'r', id: '0x00112233445566778899AABBCCDDEEFF', v: 'old' };
    const where = "WHERE `id` = X'00112233445566778899AABBCCDDEEFF';";
    expect(buildUpdateRowSql({ ...orig, v: 'new' }, orig, t)).toBe(
      `UPDATE \`shop\`.\`people\` SET \`v\` = 'new' ${where}`,
    );
    expect(buildDeleteRowSql(orig, t)).toBe(`DELETE FROM \`shop\`.\`people\` ${where}`);
    // A text that only looks like hex, or a binary key sent as text, stays quoted.
    expect(buildDeleteRowSql({ ...orig, id: "0x1'; --" }, t)).toContain("WHERE `id` = '0x1''; --'");
    const bitKey = { ...t, columns: [col('id', 'bit(8)', { primaryKey: true }), col('v', 'text')] };
    expect(buildDeleteRowSql({ ...orig, id: '0x05' }, bitKey)).toContain("WHERE `id` = b'101';");
    const textKey = { ...t, columns: [col('id', 'varchar(40)', { primaryKey: true }), col('v', 'text')] };
    expect(buildDeleteRowSql(orig, textKey)).toContain("WHERE `id` = '0x00112233445566778899AABBCCDDEEFF'");
  });

  test('an empty key value is refused', () => {
    expect(() => buildDeleteRowSql({ __rowKey: 'r', id: '' }, target)).toThrow(
      'Cannot delete row without a valid Primary Key value (`id`).',
    );
  });
});

describe('saving', () => {
  const rows: RowRecord[] = [
    { __rowKey: 'new_a', __isNew: true, id: '', name: 'A', born: '', qty: '1', note: '' },
    { __rowKey: 'new_b', __isNew: true, id: '', name: 'B', born: '', qty: '2', note: '' },
    { __rowKey: 'new_c', __isNew: true, id: '', name: 'C', born: '', qty: '3', note: '' },
  ];
  const pending = rows.reduce((m, r) => m.put(r), PendingRowMap.empty);

  test('the pending map keeps first-entry order when a row is put again', () => {
    const again = pending.put({ ...rows[0], name: 'A2' });
    expect(again.keys()).toEqual(['new_a', 'new_b', 'new_c']);
    expect(again.get('new_a')?.name).toBe('A2');
  });

  test('a failure in the middle stops the save and a retry never writes a row twice', async () => {
    const sent: string[] = [];
    let failB = true;
    const execute = async (sql: string) => {
      sent.push(sql);
      if (sql.includes("'B'") && failB) return { success: false, error: 'Duplicate entry' };
      return { success: true };
    };
    const first = await saveTableChanges(pending, new Map(), target, execute);
    expect(first.failure).toMatchObject({ kind: 'insert', error: 'Duplicate entry' });
    expect(first.pending.keys()).toEqual(['new_b', 'new_c']);
    expect(sent).toHaveLength(2);

    failB = false;
    sent.length = 0;
    const second = await saveTableChanges(first.pending, new Map(), target, execute);
    expect(second.failure).toBeUndefined();
    expect(second.pending.size).toBe(0);
    expect(sent.map((s) => /VALUES \('(\w)'/.exec(s)?.[1])).toEqual(['B', 'C']);
  });

  test('an UPDATE goes as a one-row write; one the service refused fails and stays pending', async () => {
    const orig: RowRecord = { __rowKey: 'r1', id: 7, name: 'Ann', born: '2000-01-01', qty: 3, note: '' };
    const map = PendingRowMap.empty.put({ ...orig, note: 'changed' });
    const originals = new Map([['r1', orig]]);
    const twoRows = "Nothing was updated: this row's key matches 2 rows";
    const cases: Array<[string, { success: boolean; error?: string; matchedRows?: number }, RegExp | null]> = [
      [
        'no row',
        { success: false, error: 'refused', matchedRows: 0 },
        /^No row was updated: .*The change stays pending\.$/,
      ],
      [
        'two rows',
        { success: false, error: twoRows, matchedRows: 2 },
        /^Nothing was updated: this row's key matches 2/,
      ],
      ['one row', { success: true }, null],
    ];
    for (const [name, reply, fails] of cases) {
      const oneRow: boolean[] = [];
      const out = await saveTableChanges(map, originals, target, async (_sql, asOneRow) => {
        oneRow.push(asOneRow);
        return reply;
      });
      expect(oneRow, name).toEqual([true]);
      expect(out.failure?.kind, name).toBe(fails ? 'update' : undefined);
      if (fails) expect(out.failure?.error, name).toMatch(fails);
      expect(out.pending.size, name).toBe(fails ? 1 : 0);
    }
    // An INSERT reports its own count; drafts are never judged by it.
    const draft = PendingRowMap.empty.put({
      __rowKey: 'new_x',
      __isNew: true,
      id: '',
      name: 'Z',
      born: '',
      qty: '1',
      note: '',
    });
    const inserts: boolean[] = [];
    const inserted = await saveTableChanges(draft, new Map(), target, async (_sql, asOneRow) => {
      inserts.push(asOneRow);
      return { success: true, affectedRows: 1 };
    });
    expect(inserted.failure).toBeUndefined();
    expect(inserts).toEqual([false]);
  });

  test.each([
    ['FLOAT', 'float', true],
    ['DOUBLE', 'double', true],
    ['REAL (SQLite)', 'REAL', true],
    ['DECIMAL', 'decimal(10,2)', false],
    ['INT', 'int', false],
  ])('an UPDATE keyed by a %s column that reaches no row says why', async (_label, type, approximate) => {
    const t: TableTarget = {
      ...target,
      columns: [col('price', type, { primaryKey: true, nullable: false }), col('name', 'text')],
      displayColumns: ['price', 'name'],
    };
    const orig: RowRecord = { __rowKey: 'r1', price: 1.1, name: 'a' };
    const out = await saveTableChanges(
      PendingRowMap.empty.put({ ...orig, name: 'b' }),
      new Map([['r1', orig]]),
      t,
      async () => ({ success: false, error: 'refused', affectedRows: 0, matchedRows: 0 }),
    );
    const error = out.failure?.error ?? '';
    expect(error.includes("floating-point values can't be matched exactly")).toBe(approximate);
    expect(error.includes('changed or deleted meanwhile')).toBe(!approximate);
    if (approximate) expect(error).toContain('`price`');
    expect(out.pending.size).toBe(1);
  });

  test('an update of a keyless table reports the key failure without sending', async () => {
    const t: TableTarget = { ...target, columns: [col('a', 'int'), col('b', 'text')], displayColumns: ['a', 'b'] };
    const orig = { __rowKey: 'r1', a: 1, b: 'x' };
    const sent: string[] = [];
    const out = await saveTableChanges(
      PendingRowMap.empty.put({ ...orig, b: 'y' }),
      new Map([['r1', orig]]),
      t,
      async (s) => {
        sent.push(s);
        return { success: true };
      },
    );
    expect(out.failure?.kind).toBe('key');
    expect(sent).toEqual([]);
    expect(out.pending.size).toBe(1);
  });
});
