import { describe, expect, test } from 'vitest';
import { analyzeIndentation, checkDelimiters, checkPascalBlocks, computeMetrics, runDiagnostics } from './analysers';
import { parseJson } from './jsonParse';

const ids = (issues: { id: string }[]) => issues.map((i) => i.id);

describe('analyzeIndentation', () => {
  test.each([
    ['empty text', '', { dominantStyle: 'none', indentUnit: 4, totalIndentedLines: 0, maxDepth: 0 }],
    ['blank-only lines are not indented lines', 'a\n   \n\t\nb', { dominantStyle: 'none', totalIndentedLines: 0 }],
    [
      '3 tab lines vs 2 space lines: spaces decide',
      'a\n\tb\n\tc\n\td\n  e\n  f',
      { dominantStyle: '2-spaces', tabCount: 3, spaceCount: 2 },
    ],
    [
      '4 tab lines vs 2 space lines: tabs',
      'a\n\tb\n\tc\n\td\n\t\te\n  f\n  g',
      { dominantStyle: 'tabs', indentUnit: 1, maxDepth: 2 },
    ],
    ['only odd indents give 4-spaces', 'a\n b\n   c', { dominantStyle: '4-spaces', indentUnit: 4, maxDepth: 2 }],
    ['four-space text', 'a\n    b\n        c', { dominantStyle: '4-spaces', maxDepth: 4 }],
    [
      'more than 30 % mixed lines',
      'a\n\t  b\n \tc\n    d',
      { dominantStyle: 'mixed', indentUnit: 4, mixedLines: [2, 3], irregularLines: [] },
    ],
  ])('%s', (_name, text, expected) => {
    expect(analyzeIndentation(text)).toMatchObject(expected);
  });

  test('irregular lines carry their expected multiple and example', () => {
    expect(analyzeIndentation('a\n b\n   c').irregularLines).toEqual([
      { line: 2, spaces: 1, expected: 'multiple of 4 spaces (e.g. 4)' },
      { line: 3, spaces: 3, expected: 'multiple of 4 spaces (e.g. 4)' },
    ]);
    const six = analyzeIndentation('a\n    b\n    c\n      d').irregularLines;
    expect(six).toEqual([{ line: 4, spaces: 6, expected: 'multiple of 4 spaces (e.g. 8)' }]);
    const two = analyzeIndentation('a\n  b\n  c\n   d').irregularLines;
    expect(two).toEqual([{ line: 4, spaces: 3, expected: 'multiple of 2 spaces (e.g. 4)' }]);
  });
});

describe('checkDelimiters', () => {
  test.each([
    ['(] gives one mismatch and no unclosed error', '(]', ['mismatched_bracket_1_1']],
    ['nothing after -- is scanned', 'a = b--; f(', []],
    ['a block comment hides its opener', 'x /* ( */ )', ['unmatched_close_1_10']],
    ['# starts no comment: the apostrophe warns', "# don't", ['unclosed_single_quote_1']],
    ['an open double quote hides the rest, silently', 'a "b\n(((\n', []],
    [
      'three openers left on line 2 report innermost first',
      'x\n(((',
      ['unclosed_open_2_3', 'unclosed_open_2_2', 'unclosed_open_2_1'],
    ],
    ['(* can be closed by */', '(* ( */ )', ['unmatched_close_1_8']],
    ['a block comment spans lines', '/* (\n ) */ []', []],
    ['escaped quote inside a string', 'f("a\\"(")', []],
    ['a string ending in two backslashes stays open, hiding the closer', 'f("a\\\\")', ['unclosed_open_1_2']],
    ['brackets inside backticks', 'f(`(`)', []],
  ])('%s', (_name, text, expected) => {
    expect(ids(checkDelimiters(text))).toEqual(expected);
  });

  test('messages name the brackets and the opener position', () => {
    const [mismatch] = checkDelimiters('{\n  (]');
    expect(mismatch).toMatchObject({
      line: 2,
      column: 4,
      severity: 'error',
      rule: 'delimiter-matching',
      snippet: '(]',
      message: "Mismatched bracket: expected closing for '(' (opened at line 2:3), but found ']'",
    });
  });
});

describe('checkPascalBlocks', () => {
  test.each([
    ['repeat … end accepted, then until is orphan', 'repeat\nx;\nend;\nuntil y;', ['pascal_orphan_until_4']],
    [
      'until with begin on top errs and leaves begin open',
      'begin\nuntil x;',
      ['pascal_orphan_until_2', 'pascal_unclosed_begin_1'],
    ],
    ['final end. with nothing open is fine', 'unit A;\ninterface\nimplementation\nend.', []],
    ['end. five lines before the end is extraneous', 'end.\na\nb\nc\nd\ne', ['pascal_orphan_end_1']],
    ['words in brace comments count', '{ begin }', ['pascal_unclosed_begin_1']],
    ["'it''s' is one string", "begin\nx := 'it''s end';\nend;", []],
    ['a line comment adds nothing', 'begin // begin\nend;', []],
    ['case and record close with end', 'case x of\n1: ;\nend;\ntype R = record\na: integer;\nend;', []],
  ])('%s', (_name, text, expected) => {
    expect(ids(checkPascalBlocks(text))).toEqual(expected);
  });
});

describe('computeMetrics', () => {
  test.each([
    ['empty text', '', { totalLines: 1, emptyLines: 1, codeLines: 0, characters: 0, words: 0, bytes: 0 }],
    ['café', 'café', { words: 1, characters: 4, bytes: 5 }],
    [
      'comment kinds and a lone brace',
      '// a\n-- b\n# c\n/* d */\n{\nx = 1\n\n  ',
      { commentLines: 5, codeLines: 1, emptyLines: 2, totalLines: 8 },
    ],
    ['emoji: two UTF-16 units, four bytes', 'a😀', { characters: 3, bytes: 5, maxLineLength: 3 }],
    ['longest line', 'ab\nabcd\n', { maxLineLength: 4, totalLines: 3 }],
  ])('%s', (_name, text, expected) => {
    expect(computeMetrics(text)).toMatchObject(expected);
  });
});

describe('runDiagnostics', () => {
  test('an empty text is valid with no issues', () => {
    const d = runDiagnostics('');
    expect(d).toMatchObject({ valid: true, issues: [], language: 'text' });
    expect(d.metrics.totalLines).toBe(1);
  });

  test('20 irregular lines give 15 infos while the report keeps all 20', () => {
    const text = ['a', '    b', '    c', '    d', '    e', ...Array.from({ length: 20 }, () => '  x')].join('\n');
    // 4 four-lines of 24 even lines: below 60 %, so the style is 2-spaces … make the odd lines irregular instead
    const odd = ['a', ...Array.from({ length: 4 }, () => '    y'), ...Array.from({ length: 20 }, () => '     z')].join(
      '\n',
    );
    const d = runDiagnostics(odd);
    expect(d.indentation.dominantStyle).toBe('4-spaces');
    expect(d.indentation.irregularLines).toHaveLength(20);
    expect(d.issues.filter((i) => i.rule === 'indent-level')).toHaveLength(15);
    expect(runDiagnostics(text).valid).toBe(true);
  });

  test('issues are sorted by line with the order of the steps kept inside a line', () => {
    const d = runDiagnostics('a\n\t  (\n b', 'text');
    expect(ids(d.issues)).toEqual(['indent_mixed_2', 'unclosed_open_2_4']);
    expect(d.valid).toBe(false);
    expect(d.metrics.maxIndentDepth).toBe(d.indentation.maxDepth);
  });

  test('the Pascal check runs for pascal ids only; the JSON check for json only', () => {
    expect(ids(runDiagnostics('begin', 'Pascal').issues)).toEqual(['pascal_unclosed_begin_1']);
    expect(ids(runDiagnostics('begin', 'sql').issues)).toEqual([]);
    expect(ids(runDiagnostics('{"a": 1,}', 'json').issues)).toEqual(['json_syntax_error']);
    expect(ids(runDiagnostics('{"a": 1,}', 'javascript').issues)).toEqual([]);
    expect(runDiagnostics('   \n ', 'json').issues.filter((i) => i.rule === 'json-schema')).toEqual([]);
  });

  test('a JSON error reports the line the parser stopped on; comments (jsonc) are errors', () => {
    const d = runDiagnostics('{\n  "a": 1,\n  "b": tru\n}', 'json');
    const issue = d.issues.find((i) => i.rule === 'json-schema')!;
    expect(issue.line).toBe(3);
    expect(issue.message).toMatch(/^Invalid JSON syntax: .*line 3, column 11/);
    expect(runDiagnostics('// note\n{}', 'json').issues.some((i) => i.rule === 'json-schema')).toBe(true);
  });
});

describe('parseJson', () => {
  test.each([
    ['{"a":[1,2,{"b":null}],"c":"\\u00e9\\n"}'],
    ['  -0.5e+3 '],
    ['"\\ud83d\\ude00"'],
    ['{"__proto__": {"x": 1}, "a": 1, "a": 2}'],
    ['[]'],
    ['{"2": 1, "1": 2, "b": 3}'],
    ['{"a":"x\\"y\\\\z\\/\\b\\f\\r\\t"}'],
    [' \t\r\n[true, false, null, 1E2, -0]\r\n'],
  ])('agrees with JSON.parse on %s', (text) => {
    const mine = parseJson(text);
    expect(mine.ok).toBe(true);
    if (mine.ok) expect(JSON.stringify(mine.value)).toBe(JSON.stringify(JSON.parse(text)));
  });

  test.each([
    ['', 1, 1],
    ['{', 1, 2],
    ['[1,]', 1, 4],
    ['{"a" 1}', 1, 6],
    ['01', 1, 2],
    ['"a\tb"', 1, 3],
    ['{\n  "a": 1\n  "b": 2\n}', 3, 3],
    ["{'a': 1}", 1, 2],
    ['[1] x', 1, 5],
    ['NaN', 1, 1],
    ['"\\x"', 1, 2],
  ])('rejects %j at line %i, column %i', (text, line, column) => {
    const r = parseJson(text);
    expect(r.ok).toBe(false);
    if (!r.ok) {
      expect([r.line, r.column]).toEqual([line, column]);
      expect(r.message).toContain(`line ${line}, column ${column}`);
    }
    expect(() => JSON.parse(text)).toThrow();
  });

  test.each([
    ['"a\\x\tb"', "Invalid escape 'x' in string at line 1, column 3"],
    ['"a\tb\\x"', 'Unexpected tab in string at line 1, column 3'],
    ['"\\u12"', 'Invalid Unicode escape in string at line 1, column 2'],
    ['["ab\ncd"]', 'Unexpected line break in string at line 1, column 5'],
    ['"abc', 'Unterminated string at line 1, column 5'],
    ['1.', 'Unexpected end of input, expected a digit after the decimal point at line 1, column 3'],
    ['[1e+]', "Unexpected ']', expected a digit in the exponent at line 1, column 5"],
    ['-x', "Unexpected 'x', expected a digit at line 1, column 2"],
    ['[tru]', "Unexpected ']' at line 1, column 5"],
    ['[1x]', "Unexpected 'x', expected ',' or ']' at line 1, column 3"],
    ['[1, /* two */ 2]', "Unexpected '/', expected a value at line 1, column 5"],
    ['{"a": 1,}', "Unexpected '}', expected a property name in double quotes at line 1, column 9"],
    ['{"a": 1}\n// end', "Unexpected '/' after the end of the JSON value at line 2, column 1"],
  ])('names the first fault of %j and its place', (text, message) => {
    const r = parseJson(text);
    expect(r.ok ? null : r.message).toBe(message);
    expect(() => JSON.parse(text)).toThrow();
  });

  test('deep nesting does not exhaust the stack', () => {
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    expect(parseJson(deep).ok).toBe(true);
    expect(parseJson('['.repeat(100_000)).ok).toBe(false);
  });
});
