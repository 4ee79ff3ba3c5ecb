// A strict JSON (RFC 8259) parser that reports where it failed by line and column. The web views'
// own JSON.parse messages differ (WebKit's carries no position at all), so Code Studio uses this one
// everywhere and shows the same place in every window. Iterative: deep nesting can't exhaust the stack.
// Values are built as JSON.parse builds them (last duplicate key wins, "__proto__" an ordinary key).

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

type Frame = { kind: 'array'; value: unknown[] } | { kind: 'object'; value: Record<string, unknown>; key: string };

const WS = new Set([' ', '\t', '\n', '\r']);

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

function parseOrThrow(text: string): unknown {
  let i = 0;
  const n = text.length;
  const stack: Frame[] = [];

  const skip = () => {
    while (i < n && WS.has(text[i])) i++;
  };
  const fail = (message: string, at = i): never => {
    throw new JsonSyntaxError(message, at);
  };
  const unexpected = (expected?: string): never =>
    fail(
      i >= n
        ? `Unexpected end of input${expected ? `, expected ${expected}` : ''}`
        : `Unexpected ${describe(text[i])}${expected ? `, expected ${expected}` : ''}`,
    );

  const readString = (): string => {
    // text[i] is the opening quote
    i++;
    let out = '';
    let start = i;
    for (;;) {
      if (i >= n) fail('Unterminated string');
      const ch = text[i];
      if (ch === '"') {
        out += text.slice(start, i);
        i++;
        return out;
      }
      if (ch === '\\') {
        out += text.slice(start, i);
        const esc = text[i + 1];
        switch (esc) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            const hex = text.slice(i + 2, i + 6);
            if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('Invalid Unicode escape in string', i);
            out += String.fromCharCode(parseInt(hex, 16));
            i += 4;
            break;
          }
          default:
            fail(esc === undefined ? 'Unterminated string' : `Invalid escape ${describe(esc)} in string`, i);
        }
        i += 2;
        start = i;
        continue;
      }
      if (ch.charCodeAt(0) < 0x20) fail(`Unexpected ${describe(ch)} in string`);
      i++;
    }
  };

  const readNumber = (): number => {
    const start = i;
    if (text[i] === '-') i++;
    if (text[i] === '0') {
      i++;
    } else if (text[i] >= '1' && text[i] <= '9') {
      while (text[i] >= '0' && text[i] <= '9') i++;
    } else {
      unexpected('a digit');
    }
    if (text[i] === '.') {
      i++;
      if (!(text[i] >= '0' && text[i] <= '9')) unexpected('a digit after the decimal point');
      while (text[i] >= '0' && text[i] <= '9') i++;
    }
    if (text[i] === 'e' || text[i] === 'E') {
      i++;
      if (text[i] === '+' || text[i] === '-') i++;
      if (!(text[i] >= '0' && text[i] <= '9')) unexpected('a digit in the exponent');
      while (text[i] >= '0' && text[i] <= '9') i++;
    }
    return Number(text.slice(start, i));
  };

  const readLiteral = (word: string, value: unknown): unknown => {
    for (let k = 0; k < word.length; k++) {
      if (text[i + k] !== word[k]) {
        i += k;
        unexpected();
      }
    }
    i += word.length;
    return value;
  };

  // A value has been completed: hand it to the enclosing container, or finish.
  let done = false;
  let result: unknown;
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

  // Reads a value's start: a scalar completes at once, a container opens a frame (a loop, not recursion).
  const readValue = (): void => {
    for (;;) {
      skip();
      const ch = text[i];
      if (ch === '{') {
        i++;
        skip();
        if (text[i] === '}') {
          i++;
          return complete({});
        }
        if (text[i] !== '"') unexpected('a property name in double quotes');
        const key = readString();
        skip();
        if (text[i] !== ':') unexpected("':'");
        i++;
        stack.push({ kind: 'object', value: {}, key });
        continue;
      }
      if (ch === '[') {
        i++;
        skip();
        if (text[i] === ']') {
          i++;
          return complete([]);
        }
        stack.push({ kind: 'array', value: [] });
        continue;
      }
      if (ch === '"') return complete(readString());
      if (ch === '-' || (ch >= '0' && ch <= '9')) return complete(readNumber());
      if (ch === 't') return complete(readLiteral('true', true));
      if (ch === 'f') return complete(readLiteral('false', false));
      if (ch === 'n') return complete(readLiteral('null', null));
      return unexpected('a value');
    }
  };

  readValue();
  while (!done) {
    // After a value inside a container: a separator or the container's end.
    skip();
    const top = stack[stack.length - 1];
    const ch = text[i];
    if (top.kind === 'array') {
      if (ch === ',') {
        i++;
        readValue();
      } else if (ch === ']') {
        i++;
        stack.pop();
        complete(top.value);
      } else {
        unexpected("',' or ']'");
      }
    } else {
      if (ch === ',') {
        i++;
        skip();
        if (text[i] !== '"') unexpected('a property name in double quotes');
        top.key = readString();
        skip();
        if (text[i] !== ':') unexpected("':'");
        i++;
        readValue();
      } else if (ch === '}') {
        i++;
        stack.pop();
        complete(top.value);
      } else {
        unexpected("',' or '}'");
      }
    }
  }
  skip();
  if (i < n) fail(`Unexpected ${describe(text[i])} after the end of the JSON value`);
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
