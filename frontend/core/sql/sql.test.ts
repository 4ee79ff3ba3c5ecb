import { describe, expect, test } from 'vitest';
import { detectModifyingOps } from './guard';
import { formatSql } from './format';
import { tokenizeSql } from './lexer';

describe('detectModifyingOps', () => {
  test.each([
    // text, engine, hits
    ['SELECT 1; -- drop later', 'sqlite', []],
    ["SELECT 'drop'", 'sqlite', ['DROP']],
    ["SELECT '--'; DELETE FROM t", 'sqlite', ['DELETE']],
    ['SELECT 1; /*!50000 DROP TABLE t */', 'mysql', ['DROP']],
    ['SELECT 1; /*!50000 DROP TABLE t */', 'sqlite', ['DROP']],
    ['SELECT 1 # drop it', 'mysql', []],
    ['SELECT 1 # 2; DROP TABLE t', 'postgres', ['DROP']],
    ['SELECT 1 # 2; DROP TABLE t', 'sqlite', ['DROP']],
    ['update t set deleted_at = now()', 'mysql', ['UPDATE']],
    ['INSERT INTO t VALUES (1); DELETE FROM t', 'sqlite', ['DELETE', 'INSERT']],
    [
      'drop table a; truncate b; alter table c add x int; update d set y=1',
      'mysql',
      ['UPDATE', 'ALTER', 'TRUNCATE', 'DROP'],
    ],
    ['SELECT * FROM `drop`', 'mysql', ['DROP']],
    ['/* DELETE */ SELECT 1', 'mysql', []],
    ['SELECT 1 --\nDROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 --x\nSELECT 2', 'sqlite', []],
    // ways round a lexer that knows one engine only
    ['SELECT 1; /*M! DROP TABLE t */', 'mysql', ['DROP']],
    ['SELECT 1; /*M!100100 DROP TABLE t */', 'mysql', ['DROP']],
    ["SELECT 'a\\' -- '\nDROP TABLE t", 'mysql', ['DROP']],
    ["SELECT 'a\\' -- ' DROP TABLE t", 'mysql', ['DROP']],
    ['SELECT "a\\" -- " DROP TABLE t', 'mysql', ['DROP']],
    ['SELECT $$ -- $$; DROP TABLE t', 'postgres', ['DROP']],
    ['SELECT $fn$ -- $fn$; DROP TABLE t', 'postgres', ['DROP']],
    ["SELECT E'a\\' -- '; DROP TABLE t", 'postgres', ['DROP']],
    ['SELECT 1 /* a /* b */ DROP TABLE t */', 'postgres', []],
    ['SELECT 1 /* a /* b */ c */ ; DROP TABLE t', 'postgres', ['DROP']],
    ['SELECT [a -- ] FROM t; DROP TABLE t', 'sqlite', ['DROP']],
    ['SELECT 1 /* unterminated DROP TABLE t', 'mysql', ['DROP']],
    ["SELECT 'unterminated -- DROP TABLE t", 'sqlite', ['DROP']],
    // an engine we do not know: every reading counts
    ["SELECT 'a\\' -- '\nDROP TABLE t", undefined, ['DROP']],
    ['SELECT $$ -- $$; DROP TABLE t', 'mssql', []],
    ['SELECT $$ -- $$; DROP TABLE t', undefined, ['DROP']],
    // comments exactly where the server sees them: MariaDB needs an ASCII blank after "--"
    ['SELECT 1 --\u00a0x; DROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 --\u2003x; DROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 --\u00a0x; DROP TABLE t', undefined, ['DROP']],
    ['SELECT 1 --\tdrop later', 'mysql', []],
    ['SELECT 1 --\x01drop later', 'mysql', []],
    ['SELECT 1 --\rDROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 #\u00a0drop later', 'mysql', []],
    // an executable comment's content is code: a quoted or commented */ does not close it
    ["/*!50000 SELECT '*/ -- ' */ ; DROP TABLE t", 'mysql', ['DROP']],
    ['/*M!100100 SELECT "*/ # " */ ; DROP TABLE t', 'mysql', ['DROP']],
    ['/*!50000 SELECT 1 /* x */ */ ; DROP TABLE t', 'mysql', ['DROP']],
    ['/*!50000 SELECT 1 -- */\n */ DROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 /*!50000 + 1 */ -- drop later', 'mysql', []],
    // a session may switch backslash escapes off (MySQL) or on (PostgreSQL)
    ["SELECT 'a\\' , 'x -- ' DROP TABLE t -- '", 'mysql', ['DROP']],
    ['SELECT "a\\" , "x -- " DROP TABLE t -- "', 'mysql', ['DROP']],
    ["SELECT 'a\\' , 'x -- ' DROP TABLE t -- '", 'postgres', ['DROP']],
    ["SELECT 'a\\' , 'x -- ' DROP TABLE t -- '", undefined, ['DROP']],
    // nested comments: PostgreSQL only
    ['SELECT 1 /* /* */ DROP TABLE t', 'sqlite', ['DROP']],
    ['SELECT 1 /* /* */ DROP TABLE t', 'mysql', ['DROP']],
    ['SELECT 1 /* /* */ DROP TABLE t', 'postgres', ['DROP']],
    ['SELECT 1 /*/ DROP TABLE t */', 'postgres', []],
    ['SELECT 1 /**/ ; DROP TABLE t', 'postgres', ['DROP']],
    // SQL Server doubles a ] inside a bracketed name
    ['SELECT [a]]--]; DROP TABLE t', 'mssql', ['DROP']],
    ['SELECT [a]]--]; DROP TABLE t', undefined, ['DROP']],
    // statements that destroy data under other words
    ['CREATE OR REPLACE TABLE t (id INT)', 'mysql', ['REPLACE']],
    ['create or replace temporary table t as select 1', 'mysql', ['REPLACE']],
    ['CREATE OR REPLACE VIEW v AS SELECT 1', 'mysql', []],
    ['REPLACE INTO t VALUES (1)', 'mysql', ['REPLACE']],
    ['REPLACE LOW_PRIORITY t SET a = 1', 'mysql', ['REPLACE']],
    ["SELECT REPLACE(name, 'a', 'b') FROM t", 'mysql', []],
    ['RENAME TABLE a TO old_a, b TO a', 'mysql', ['RENAME']],
    ["LOAD DATA INFILE '/tmp/x.csv' REPLACE INTO TABLE t", 'mysql', ['REPLACE', 'LOAD DATA']],
    ["PREPARE s FROM CONCAT('DR', 'OP TABLE t'); EXECUTE s", 'mysql', ['PREPARE', 'EXECUTE']],
    ["EXECUTE IMMEDIATE CONCAT('TRUNC', 'ATE t')", 'mysql', ['EXECUTE']],
    ["DO $$ BEGIN EXECUTE 'TRUNC' || 'ATE t'; END $$", 'postgres', ['EXECUTE']],
    ["VACUUM INTO '/home/u/copy.db'", 'sqlite', ['VACUUM INTO']],
    ["VACUUM main INTO 'copy.db'", 'sqlite', ['VACUUM INTO']],
    ['VACUUM', 'sqlite', []],
    ["ATTACH DATABASE '/tmp/other.db' AS o", 'sqlite', ['ATTACH']],
    ['SELECT 1 /* RENAME TABLE a TO b */', 'mysql', []],
  ] as const)('%j on %s → %j', (text, engine, hits) => {
    expect(detectModifyingOps(text, engine)).toEqual(hits);
  });
});

describe('formatSql', () => {
  test.each([
    ["select * from t where a = 1 and b = 'x and y'", "SELECT *\nFROM t\nWHERE a = 1\n  AND b = 'x and y'"],
    ['select * from a left join b on a.id = b.id', 'SELECT *\nFROM a\nLEFT JOIN b\n  ON a.id = b.id'],
    ['delete from t where id = 1', 'DELETE FROM t\nWHERE id = 1'],
    ['select now() from dual', 'SELECT NOW()\nFROM dual'],
    ['select * from t where x between 1 and 5', 'SELECT *\nFROM t\nWHERE x BETWEEN 1\n  AND 5'],
    ["select '$$ and $& and $1' from t", "SELECT '$$ and $& and $1'\nFROM t"],
    ['select a from x union all select b from y', 'SELECT a\nFROM x\nUNION ALL SELECT b\nFROM y'],
    ['   \n ', ''],
    // comments and quoted names are set aside like literals
    ['SELECT * FROM t -- old: delete from t2', 'SELECT *\nFROM t -- old: delete from t2'],
    ['SELECT * FROM t /* where x and y */ where a=1', 'SELECT *\nFROM t /* where x and y */\nWHERE a=1'],
    ['select `from`, `and or` from `select`', 'SELECT `from`, `and or`\nFROM `select`'],
    ['select 1 -- note\nfrom t', 'SELECT 1 -- note\nFROM t'],
    ['select "a from b" from t', 'SELECT "a from b"\nFROM t'],
    ['select \uE0000\uE001 from t', 'SELECT \uE0000\uE001\nFROM t'],
  ])('%j', (input, expected) => {
    const once = formatSql(input);
    expect(once).toBe(expected);
    expect(formatSql(once)).toBe(once);
  });

  test('a MySQL literal with a backslash-escaped quote stays one literal', () => {
    const text = "select 'it\\'s from here' from t";
    expect(formatSql(text, 'mysql')).toBe("SELECT 'it\\'s from here'\nFROM t");
  });

  test('a PostgreSQL dollar-quoted body is untouched', () => {
    const text = 'select $$ where a and b from c $$ from t';
    expect(formatSql(text, 'postgres')).toBe('SELECT $$ where a and b from c $$\nFROM t');
  });

  test('formatting never changes what the guard sees', () => {
    const texts = [
      'SELECT * FROM t -- old: delete from t2',
      "select 'drop' from t /* truncate */ where a = 1 # x\n and b = 2",
      'select * from a join b on a.id=b.id where x in (select y from z)',
    ];
    for (const t of texts) {
      for (const engine of ['mysql', 'sqlite', 'postgres']) {
        expect(detectModifyingOps(formatSql(t, engine), engine)).toEqual(detectModifyingOps(t, engine));
      }
    }
  });
});

describe('tokenizeSql', () => {
  test('MySQL needs a blank after the double dash', () => {
    expect(tokenizeSql('1--2', 'mysql').map((t) => t.kind)).toEqual(['number', 'punct', 'punct', 'number']);
    expect(tokenizeSql('1--2', 'sqlite').map((t) => t.kind)).toEqual(['number', 'line-comment']);
  });
  test('MySQL takes only an ASCII blank or control character after the double dash', () => {
    expect(tokenizeSql('1 --\u00a0x', 'mysql').map((t) => t.kind)).toEqual([
      'number',
      'space',
      'punct',
      'punct',
      'punct',
      'word',
    ]);
    expect(tokenizeSql('1 --\u00a0x', 'postgres').map((t) => t.kind)).toEqual(['number', 'space', 'line-comment']);
  });
  test('an executable comment runs to the */ that closes its code', () => {
    const tokens = tokenizeSql("/*!50000 SELECT '*/' */ x", 'mysql');
    expect(tokens[0]).toMatchObject({ kind: 'exec-comment', text: "/*!50000 SELECT '*/' */" });
    expect(tokenizeSql("/*!50000 SELECT '*/' */ x", 'sqlite')[0]).toMatchObject({
      kind: 'exec-comment',
      text: "/*!50000 SELECT '*/",
    });
  });
  test('doubled quotes stay inside a string and a name', () => {
    expect(tokenizeSql("'it''s' `a``b`", 'sqlite').map((t) => t.text)).toEqual(["'it''s'", ' ', '`a``b`']);
  });
});
