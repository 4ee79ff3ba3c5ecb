import { describe, expect, test } from 'vitest';
import { buildCsv, buildJson, exportBaseName, isJsonCellText, sheetName, utf8Size } from './exports';

describe('exports', () => {
  test('CSV quotes the header like values and writes rows + 1 lines', () => {
    const csv = buildCsv(
      ['id', 'say "hi", then'],
      [
        { id: 1, 'say "hi", then': 'a"b' },
        { id: null, 'say "hi", then': 'x\ny' },
      ],
    );
    expect(csv).toBe('\uFEFF"id","say ""hi"", then"\n"1","a""b"\n"","x\ny"');
  });

  test('an empty filtered list still writes the header', () => {
    expect(buildCsv(['a'], [])).toBe('\uFEFF"a"');
  });

  test('JSON keeps fields the grid does not show', () => {
    expect(JSON.parse(buildJson([{ a: 1, hidden: 'x' }]))).toEqual([{ a: 1, hidden: 'x' }]);
  });

  test.each([
    ['x'.repeat(40), 'x'.repeat(31)],
    [undefined, 'Query Results'],
  ])('sheet name of %j', (name, expected) => {
    expect(sheetName(name)).toBe(expected);
  });

  test('file name without a table', () => {
    expect(exportBaseName(undefined, 42)).toBe('query_export_42');
  });

  test.each([
    ['[1,2]', true],
    [' {"a":1} ', true],
    ['[oops]', false],
    ['{}x', false],
    ['[', false],
    [null, false],
    [12, false],
  ])('JSON cell %j → %s', (v, expected) => {
    expect(isJsonCellText(v)).toBe(expected);
  });

  test('size counts UTF-8 bytes', () => {
    expect(utf8Size('€')).toBe(3);
  });
});
