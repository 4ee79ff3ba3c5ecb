import { describe, expect, test } from 'vitest';
import { escapeSqlText, isCharsetOrCollation, isHexOrBitLiteral, isSqlNumber, quoteIdent } from './escape';

describe('escapeSqlText', () => {
  test.each<[unknown, string, string]>([
    ["O'Brien", 'mysql', "'O''Brien'"],
    ["O'Brien", 'postgres', "'O''Brien'"],
    ['C:\\dir\\', 'mysql', "'C:\\\\dir\\\\'"],
    ['C:\\dir\\', 'sqlite', "'C:\\dir\\'"],
    ['C:\\dir\\', 'postgresql', "'C:\\dir\\'"],
    ['ends with \\', 'mariadb', "'ends with \\\\'"],
    ["\\'", 'mysql', "'\\\\'''"],
    ["'); DROP TABLE t; --", 'sqlite', "'''); DROP TABLE t; --'"],
    ["'); DROP TABLE t; --", 'mssql', "'''); DROP TABLE t; --'"],
    ['emoji 🐬 ü', 'mysql', "'emoji 🐬 ü'"],
    ['', 'mysql', "''"],
    [null, 'mysql', 'NULL'],
    [undefined, 'postgres', 'NULL'],
    [42, 'mysql', "'42'"],
  ])('%j on %s', (value, engine, expected) => {
    expect(escapeSqlText(value, engine)).toBe(expected);
  });

  test('the MySQL family is the default', () => {
    expect(escapeSqlText('a\\b')).toBe("'a\\\\b'");
  });

  // Reading the literal back with each engine's rules must give the value: the quote can never end it early.
  test.each(['mysql', 'sqlite', 'postgres'])('a literal always closes at its last quote on %s', (engine) => {
    for (const value of ["'", "\\'", "''\\", "a\\\\'b", "'); DROP TABLE t; --\\"]) {
      const lit = escapeSqlText(value, engine);
      const inner = lit.slice(1, -1);
      const backslashEscapes = engine === 'mysql';
      let decoded = '';
      for (let i = 0; i < inner.length; i++) {
        const c = inner[i];
        if (backslashEscapes && c === '\\') {
          decoded += inner[++i];
          continue;
        }
        if (c === "'") {
          expect(inner[i + 1]).toBe("'");
          decoded += "'";
          i++;
          continue;
        }
        decoded += c;
      }
      expect(decoded).toBe(value);
    }
  });
});

describe('quoteIdent', () => {
  test.each([
    ['orders', '`orders`'],
    ['we`ird', '`we``ird`'],
    ['``', '``````'],
    ['a b', '`a b`'],
  ])('%s', (name, expected) => expect(quoteIdent(name)).toBe(expected));
});

describe('strict fragment checks', () => {
  test.each<[(s: string) => boolean, string, boolean]>([
    [isSqlNumber, '-12.5e3', true],
    [isSqlNumber, '.5', true],
    [isSqlNumber, '1; DROP TABLE t', false],
    [isSqlNumber, '', false],
    [isHexOrBitLiteral, '0xDEADbeef', true],
    [isHexOrBitLiteral, "X'0aff'", true],
    [isHexOrBitLiteral, "X'0af'", false],
    [isHexOrBitLiteral, "b'101'", true],
    [isHexOrBitLiteral, '0x12 OR 1=1', false],
    [isCharsetOrCollation, 'utf8mb4_unicode_ci', true],
    [isCharsetOrCollation, 'utf8; DROP', false],
  ])('%o(%s) is %s', (check, text, expected) => expect(check(text)).toBe(expected));
});
