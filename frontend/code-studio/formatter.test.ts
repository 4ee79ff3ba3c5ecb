import { describe, expect, test } from 'vitest';
import { indentStyleName, reindentCode, validateJsonDocument } from './formatter';

describe('reindentCode', () => {
  test.each([
    [
      'JSON with tabs: one tab per level, no final line feed',
      '{"a":[1,{}],"b":[]}',
      'json',
      'tabs',
      '{\n\t"a": [\n\t\t1,\n\t\t{}\n\t],\n\t"b": []\n}',
    ],
    ['JSON with 4 spaces', '{"a":1}', 'json', '4spaces', '{\n    "a": 1\n}'],
    [
      'JSON re-serialised: duplicates, 1.0, index keys first',
      '{"b":1.0,"2":0,"1":0,"b":2}',
      'json',
      '2spaces',
      '{\n  "1": 0,\n  "2": 0,\n  "b": 2\n}',
    ],
    ['invalid JSON falls back to brace depth', '{\n"a": [1,\n}', 'json', '2spaces', '{\n  "a": [1,\n  }'],
    [
      'Pascal: EndTime counts as an end line',
      'begin\nEndTime := Now;\nend;',
      'pascal',
      '2spaces',
      'begin\nEndTime := Now;\nend;',
    ],
    ['Pascal: try followed by a comment opens nothing', 'try // x\na;', 'pascal', '2spaces', 'try // x\na;'],
    [
      'Pascal: begin after a header opens a level',
      'procedure P;\nbegin\nx;\nend;',
      'pascal',
      '2spaces',
      'procedure P;\nbegin\n  x;\nend;',
    ],
    [
      'Pascal: except stands out from its body',
      'try\na;\nexcept\nb;\nend;',
      'delphi',
      '2spaces',
      'try\n  a;\nexcept\n  b;\nend;',
    ],
    [
      'Pascal: end else begin outdents then opens',
      'if a then begin\nx;\nend else begin\ny;\nend;',
      'pascal',
      '4spaces',
      'if a then begin\n    x;\nend else begin\n    y;\nend;',
    ],
    [
      'braces: } else { keeps the depth',
      'if (a) {\nx;\n} else {\ny;\n}',
      'javascript',
      '2spaces',
      'if (a) {\n  x;\n} else {\n  y;\n}',
    ],
    ['braces: a call split over two lines', 'f(\na, b) + 1;\nz;', 'go', '2spaces', 'f(\n  a, b) + 1;\nz;'],
    ['braces: CR is trimmed', 'a {\r\nb\r\n}', 'c', '2spaces', 'a {\n  b\n}'],
    ['rescale keeps CR', 'a\r\n    b\r\n', 'python', '2spaces', 'a\r\n  b\r\n'],
    [
      'rescale in a tab text: four spaces become four levels',
      'a\n\tb\n\tc\n    d',
      'yaml',
      '2spaces',
      'a\n  b\n  c\n        d',
    ],
    ['rescale rounds halves up and keeps blank-only lines', 'a\n  b\n   c\n  ', 'kotlin', 'tabs', 'a\n\tb\n\t\tc\n\t'],
    [
      'COBOL falls under the brace rule and loses its columns',
      '       IDENTIFICATION DIVISION.',
      'cobol',
      '2spaces',
      'IDENTIFICATION DIVISION.',
    ],
  ])('%s', (_name, text, language, style, expected) => {
    expect(reindentCode(text, language, style)).toBe(expected);
  });

  test('style names', () => {
    expect([
      indentStyleName('tabs'),
      indentStyleName('4spaces'),
      indentStyleName('2spaces'),
      indentStyleName('x'),
    ]).toEqual(['Tabs', '4 Spaces', '2 Spaces', '2 Spaces']);
  });
});

describe('validateJsonDocument', () => {
  test.each([
    ['[1, 2, 3]', 3],
    ['{"a": 1, "b": 2}', 2],
    ['42', 0],
    ['"abc"', 3],
    ['null', 0],
  ])('%s reports %i top-level keys', (text, keys) => {
    const r = validateJsonDocument(text);
    expect(r.error).toBeUndefined();
    expect(r.logs).toEqual([{ type: 'info', text: `Valid JSON structure with ${keys} top-level keys.` }]);
    expect(r.result).toEqual(JSON.parse(text));
  });

  test('a failure carries the parser message with its place, null result and 0 ms', () => {
    expect(validateJsonDocument('')).toEqual({
      logs: [],
      result: null,
      error: 'JSON Parse Error: Unexpected end of input, expected a value at line 1, column 1',
      timeMs: 0,
    });
    expect(validateJsonDocument('{\n "a": }').error).toMatch(/^JSON Parse Error: .*line 2, column 7$/);
  });
});
