// Strict JSON (RFC 8259) with the place of the first fault by line and column. The web views' own
// JSON.parse messages differ (WebKit's carries no position at all), so Code Studio uses this one everywhere
// and shows the same place in every window. The tokens (strings with their escapes, numbers, words) come
// from jsonc-parser's scanner; the grammar here is strict (no comments, no trailing commas) and a loop,
// not recursion, so deep nesting can't exhaust the stack. Values are built as JSON.parse builds them (last
// duplicate key wins, "__proto__" an ordinary key).
import { createScanner, type JSONScanner, type ScanError, type SyntaxKind } from 'jsonc-parser';

export type JsonParseResult =
  { ok: true; value: unknown } | { ok: false; message: string; position: number; line: number; column: number };

class JsonSyntaxError extends Error {
  constructor(
    message: string,
    readonly position: number,
  ) {
    super(message);
  }
}

// The scanner's kinds of token and its one "no error" value. The package declares them as const enums,
// which a module compiled on its own can't read as values.
const T = {
  OpenBrace: 1,
  CloseBrace: 2,
  OpenBracket: 3,
  CloseBracket: 4,
  Comma: 5,
  Colon: 6,
  Null: 7,
  True: 8,
  False: 9,
  String: 10,
  Number: 11,
  LineBreak: 14,
  Trivia: 15,
  Unknown: 16,
  EOF: 17,
} as const satisfies Record<string, SyntaxKind>;
const NO_SCAN_ERROR = 0 satisfies ScanError;

const KEYWORDS = ['true', 'false', 'null'];
const ESCAPES = '"\\/bfnrt';

type Frame = { kind: 'array'; value: unknown[] } | { kind: 'object'; value: Record<string, unknown>; key: string };

function setMember(obj: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(obj, key, { value, writable: true, enumerable: true, configurable: true });
}

function describe(ch: string | undefined): string {
  if (ch === undefined) return 'end of input';
  if (ch === '\n') return 'line break';
  if (ch === '\t') return 'tab';
  const code = ch.charCodeAt(0);
  if (code < 0x20) return `control character U+${code.toString(16).padStart(4, '0').toUpperCase()}`;
  return `'${ch}'`;
}

const fail = (message: string, at: number): never => {
  throw new JsonSyntaxError(message, at);
};

/** "Unexpected X[, expected Y]" for the character at a position of the text. */
const unexpected = (text: string, at: number, expected?: string): never =>
  fail(`Unexpected ${describe(text[at])}${expected ? `, expected ${expected}` : ''}`, at);

/** The scanner found a string faulty: names the first fault and its place (the scanner names the string's). */
function stringFault(text: string, offset: number, length: number): never {
  const raw = text.slice(offset, offset + length);
  for (let k = 1; k < raw.length; k++) {
    if (raw[k] === '\\') {
      const esc = raw[k + 1];
      if (esc === undefined) fail('Unterminated string', offset + k);
      if (esc === 'u') {
        if (!/^[0-9a-fA-F]{4}$/.test(raw.slice(k + 2, k + 6))) fail('Invalid Unicode escape in string', offset + k);
        k += 5;
      } else if (ESCAPES.includes(esc)) {
        k++;
      } else {
        fail(`Invalid escape ${describe(esc)} in string`, offset + k);
      }
    } else if (raw.charCodeAt(k) < 0x20) {
      fail(`Unexpected ${describe(raw[k])} in string`, offset + k);
    }
  }
  // The string ended at a line break or at the end of the text.
  const end = offset + length;
  return end < text.length
    ? fail(`Unexpected ${describe(text[end])} in string`, end)
    : fail('Unterminated string', end);
}

/** The scanner found a number cut short: a point or an exponent without its digits. */
function numberFault(text: string, offset: number, length: number): never {
  const raw = text.slice(offset, offset + length);
  return unexpected(
    text,
    offset + length,
    raw.endsWith('.') ? 'a digit after the decimal point' : 'a digit in the exponent',
  );
}

/** A word where a value belongs: a minus without digits, a misspelt keyword or nothing JSON knows. */
function wordFault(text: string, offset: number, length: number): never {
  const raw = text.slice(offset, offset + length);
  if (raw === '-') unexpected(text, offset + 1, 'a digit');
  const keyword = KEYWORDS.find((w) => w[0] === raw[0]);
  if (!keyword) unexpected(text, offset, 'a value');
  let k = 0;
  while (k < keyword!.length && raw[k] === keyword![k]) k++;
  return unexpected(text, offset + k);
}

/** The next token that is not white space; a faulty string or number fails at its fault. */
function nextToken(text: string, scanner: JSONScanner): SyntaxKind {
  let kind: SyntaxKind;
  do kind = scanner.scan();
  while (kind === T.Trivia || kind === T.LineBreak);
  if (scanner.getTokenError() !== NO_SCAN_ERROR) {
    const offset = scanner.getTokenOffset();
    const length = scanner.getTokenLength();
    if (kind === T.String) stringFault(text, offset, length);
    if (kind === T.Number) numberFault(text, offset, length);
  }
  return kind;
}

function parseOrThrow(text: string): unknown {
  const scanner = createScanner(text, false);
  const stack: Frame[] = [];
  let kind: SyntaxKind = T.EOF;
  let done = false;
  let result: unknown;
  const advance = () => nextToken(text, scanner);
  const expected = (what: string): never => unexpected(text, scanner.getTokenOffset(), what);

  // A value has been completed: hand it to the enclosing container, or finish.
  const complete = (value: unknown) => {
    const top = stack[stack.length - 1];
    if (!top) {
      result = value;
      done = true;
    } else if (top.kind === 'array') {
      top.value.push(value);
    } else {
      setMember(top.value, top.key, value);
    }
  };

  // A member's name and its colon, from the current token on; leaves the value's first token current.
  const readKey = (): string => {
    if (kind !== T.String) expected('a property name in double quotes');
    const key = scanner.getTokenValue();
    kind = advance();
    if (kind !== T.Colon) expected("':'");
    kind = advance();
    return key;
  };

  // Reads a value from the current token: a scalar completes at once, a container opens a frame.
  const readValue = (): void => {
    for (;;) {
      if (kind === T.OpenBrace) {
        kind = advance();
        if (kind === T.CloseBrace) return complete({});
        stack.push({ kind: 'object', value: {}, key: readKey() });
        continue;
      }
      if (kind === T.OpenBracket) {
        kind = advance();
        if (kind === T.CloseBracket) return complete([]);
        stack.push({ kind: 'array', value: [] });
        continue;
      }
      if (kind === T.String) return complete(scanner.getTokenValue());
      if (kind === T.Number) return complete(Number(scanner.getTokenValue()));
      if (kind === T.True) return complete(true);
      if (kind === T.False) return complete(false);
      if (kind === T.Null) return complete(null);
      if (kind === T.Unknown) wordFault(text, scanner.getTokenOffset(), scanner.getTokenLength());
      return expected('a value');
    }
  };

  kind = advance();
  readValue();
  while (!done) {
    // After a value inside a container: a separator or the container's end.
    kind = advance();
    const top = stack[stack.length - 1];
    if (kind === T.Comma) {
      kind = advance();
      if (top.kind === 'object') top.key = readKey();
      readValue();
    } else if (kind === (top.kind === 'array' ? T.CloseBracket : T.CloseBrace)) {
      stack.pop();
      complete(top.value);
    } else {
      expected(top.kind === 'array' ? "',' or ']'" : "',' or '}'");
    }
  }
  kind = advance();
  if (kind !== T.EOF) {
    const at = scanner.getTokenOffset();
    fail(`Unexpected ${describe(text[at])} after the end of the JSON value`, at);
  }
  return result;
}

/** Line (1-based) and column (1-based) of a position in the text. */
export function lineAndColumn(text: string, position: number): { line: number; column: number } {
  let line = 1;
  let lineStart = 0;
  const end = Math.min(position, text.length);
  for (let k = 0; k < end; k++) {
    if (text.charCodeAt(k) === 10) {
      line++;
      lineStart = k + 1;
    }
  }
  return { line, column: end - lineStart + 1 };
}

/** Parses JSON text; never throws. A failure's message names its line and column. */
export function parseJson(text: string): JsonParseResult {
  try {
    return { ok: true, value: parseOrThrow(text) };
  } catch (err) {
    const position = err instanceof JsonSyntaxError ? err.position : 0;
    const { line, column } = lineAndColumn(text, position);
    const base = err instanceof Error ? err.message : String(err);
    return { ok: false, message: `${base} at line ${line}, column ${column}`, position, line, column };
  }
}
