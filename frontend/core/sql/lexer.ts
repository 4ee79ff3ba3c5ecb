// One SQL lexer for every place that must tell code from comments and quoted text
// (the destructive-statement guard, the formatter, the query tab's table inference).
//
// It never fails: an unterminated string runs to the end of the text, and an unterminated
// block comment is reported as `unterminated` so that callers can keep its content as live text
// (a reader that is unsure must err toward seeing a statement, never toward hiding one).

import { sqlFamilyOfType, type SqlFamily } from '../engines';

export type { SqlFamily } from '../engines';

export type SqlTokenKind =
  | 'space'
  | 'word'
  | 'number'
  | 'string' // '…' (and "…" on the MySQL family)
  | 'quoted-ident' // `…`, "…" outside MySQL, […] on SQLite and SQL Server
  | 'dollar-string' // PostgreSQL $tag$…$tag$
  | 'line-comment' // -- … and # … (MySQL family); the line break is not part of it
  | 'block-comment' // /* … */
  | 'exec-comment' // /*! … */ and /*M! … */: MySQL and MariaDB run their content
  | 'punct';

/**
 * How backslashes read inside '…' strings. `engine` is the engine's default; the other values are the
 * readings a session setting can switch to: MySQL's NO_BACKSLASH_ESCAPES (`none`) and PostgreSQL's
 * standard_conforming_strings = off (`all`). The guard reads a text under each of them.
 */
export type BackslashReading = 'engine' | 'none' | 'all';

export interface SqlLexOptions {
  backslashes?: BackslashReading;
}

export interface SqlToken {
  kind: SqlTokenKind;
  text: string;
  start: number;
  end: number;
  /** A string, quoted name or comment whose closing mark is missing. */
  unterminated?: boolean;
}

/** Maps a connection's engine type to the lexical family that reads its SQL. */
export function sqlFamilyOf(engine?: string | null): SqlFamily {
  return sqlFamilyOfType(engine);
}

const isIdentStart = (c: string) => /[\p{L}_$]/u.test(c);
const isIdentPart = (c: string) => /[\p{L}\p{N}_$]/u.test(c);
const isDigit = (c: string) => c >= '0' && c <= '9';
const isSpace = (c: string) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f' || c === '\v';
/** What MySQL and MariaDB accept after "--": an ASCII blank or control character (not U+00A0 or other Unicode spaces). */
const isMysqlDashFollower = (c: string) => c.length === 1 && c.charCodeAt(0) <= 0x20;

/** End of a quoted run opened at `start` by `quote`; a doubled quote stays inside. */
function scanQuoted(
  text: string,
  start: number,
  quote: string,
  backslashEscapes: boolean,
): { end: number; closed: boolean } {
  let i = start + 1;
  while (i < text.length) {
    const c = text[i];
    if (backslashEscapes && c === '\\') {
      i += 2;
      continue;
    }
    if (c === quote) {
      if (text[i + 1] === quote) {
        i += 2;
        continue;
      }
      return { end: i + 1, closed: true };
    }
    i++;
  }
  return { end: text.length, closed: false };
}

/** A PostgreSQL dollar-quote opener ($$ or $tag$) at `i`, or null. */
function dollarTagAt(text: string, i: number): string | null {
  const m = /^\$(?:[A-Za-z_\u0080-\uffff][A-Za-z0-9_\u0080-\uffff]*)?\$/.exec(text.slice(i, i + 64));
  return m ? m[0] : null;
}

/**
 * End of a MySQL executable comment opened at `i`: its content is code, so a quoted `*\/` or one inside
 * a comment does not close it (MariaDB runs `/*!50000 SELECT '*\/' *\/` as one statement).
 */
function executableCommentEnd(text: string, i: number, backslashes: boolean): { end: number; closed: boolean } {
  const n = text.length;
  let j = text.startsWith('/*M!', i) ? i + 4 : i + 3;
  while (j < n) {
    const c = text[j];
    const next = text[j + 1] ?? '';
    if (c === '*' && next === '/') return { end: j + 2, closed: true };
    if (c === "'" || c === '"' || c === '`') {
      const q = scanQuoted(text, j, c, backslashes && c !== '`');
      if (!q.closed) return { end: n, closed: false };
      j = q.end;
    } else if (c === '#' || (c === '-' && next === '-' && (j + 2 >= n || isMysqlDashFollower(text[j + 2])))) {
      while (j < n && text[j] !== '\n') j++;
    } else if (c === '/' && next === '*') {
      const close = text.indexOf('*/', j + 2);
      if (close < 0) return { end: n, closed: false };
      j = close + 2;
    } else j++;
  }
  return { end: n, closed: false };
}

export function tokenizeSql(text: string, family: SqlFamily = 'generic', options: SqlLexOptions = {}): SqlToken[] {
  const backslashes = options.backslashes ?? 'engine';
  const tokens: SqlToken[] = [];
  const n = text.length;
  let i = 0;
  const push = (kind: SqlTokenKind, start: number, end: number, unterminated?: boolean) => {
    const token: SqlToken = { kind, text: text.slice(start, end), start, end };
    if (unterminated) token.unterminated = true;
    tokens.push(token);
  };

  while (i < n) {
    const c = text[i];
    const next = text[i + 1] ?? '';

    if (isSpace(c)) {
      let j = i + 1;
      while (j < n && isSpace(text[j])) j++;
      push('space', i, j);
      i = j;
      continue;
    }

    // Line comments. MySQL needs an ASCII blank or control character (or the end) after "--"; the others do not.
    const dashComment =
      c === '-' && next === '-' && (family !== 'mysql' || i + 2 >= n || isMysqlDashFollower(text[i + 2]));
    if (dashComment || (c === '#' && family === 'mysql')) {
      let j = i;
      while (j < n && text[j] !== '\n' && text[j] !== '\r') j++;
      push('line-comment', i, j);
      i = j;
      continue;
    }

    if (c === '/' && next === '*') {
      const executable = family !== 'postgres' && (text.startsWith('/*!', i) || text.startsWith('/*M!', i));
      if (family === 'postgres') {
        // PostgreSQL block comments nest.
        let depth = 1;
        let j = i + 2;
        while (j < n && depth > 0) {
          if (text[j] === '/' && text[j + 1] === '*') {
            depth++;
            j += 2;
          } else if (text[j] === '*' && text[j + 1] === '/') {
            depth--;
            j += 2;
          } else j++;
        }
        push('block-comment', i, depth === 0 ? j : n, depth !== 0);
        i = depth === 0 ? j : n;
        continue;
      }
      if (executable && family === 'mysql') {
        const { end, closed } = executableCommentEnd(text, i, backslashes !== 'none');
        push('exec-comment', i, end, !closed);
        i = end;
        continue;
      }
      const close = text.indexOf('*/', i + 2);
      const end = close < 0 ? n : close + 2;
      push(executable ? 'exec-comment' : 'block-comment', i, end, close < 0);
      i = end;
      continue;
    }

    if (c === "'") {
      // E'…' on PostgreSQL reads backslash escapes; MySQL does unless told otherwise.
      const prev = tokens[tokens.length - 1];
      const eString = family === 'postgres' && prev?.kind === 'word' && prev.end === i && /^[eE]$/.test(prev.text);
      const escapes = backslashes === 'all' || eString || (family === 'mysql' && backslashes !== 'none');
      const { end, closed } = scanQuoted(text, i, "'", escapes);
      push('string', i, end, !closed);
      i = end;
      continue;
    }

    if (c === '"') {
      const mysql = family === 'mysql';
      const { end, closed } = scanQuoted(text, i, '"', mysql && backslashes !== 'none');
      push(mysql ? 'string' : 'quoted-ident', i, end, !closed);
      i = end;
      continue;
    }

    if (c === '`') {
      const { end, closed } = scanQuoted(text, i, '`', false);
      push('quoted-ident', i, end, !closed);
      i = end;
      continue;
    }

    if (c === '[' && family === 'sqlite') {
      const close = text.indexOf(']', i + 1);
      const end = close < 0 ? n : close + 1;
      push('quoted-ident', i, end, close < 0);
      i = end;
      continue;
    }
    if (c === '[' && family === 'mssql') {
      // SQL Server writes a ']' inside a bracketed name as ']]'.
      let j = i + 1;
      while (j < n && !(text[j] === ']' && text[j + 1] !== ']')) j += text[j] === ']' ? 2 : 1;
      push('quoted-ident', i, Math.min(j + 1, n), j >= n);
      i = Math.min(j + 1, n);
      continue;
    }

    if (c === '$' && (family === 'postgres' || family === 'generic')) {
      const tag = dollarTagAt(text, i);
      if (tag) {
        const close = text.indexOf(tag, i + tag.length);
        const end = close < 0 ? n : close + tag.length;
        push('dollar-string', i, end, close < 0);
        i = end;
        continue;
      }
    }

    if (isDigit(c) || (c === '.' && isDigit(next))) {
      let j = i + 1;
      while (j < n && /[0-9A-Za-z_.]/.test(text[j])) {
        if ((text[j] === 'e' || text[j] === 'E') && (text[j + 1] === '+' || text[j + 1] === '-')) j++;
        j++;
      }
      push('number', i, j);
      i = j;
      continue;
    }

    if (isIdentStart(c)) {
      let j = i + 1;
      while (j < n && isIdentPart(text[j])) j++;
      push('word', i, j);
      i = j;
      continue;
    }

    push('punct', i, i + 1);
    i++;
  }
  return tokens;
}

/** The content of an executable comment: without its opener, version number and closer. */
export function executableCommentBody(token: SqlToken): string {
  let body = token.text.replace(/^\/\*M?!\d*/, '');
  if (!token.unterminated) body = body.slice(0, -2);
  return body;
}

/** True for comments that the engine skips (executable and unterminated comments are not). */
export function isInertComment(token: SqlToken): boolean {
  return (token.kind === 'line-comment' || token.kind === 'block-comment') && !token.unterminated;
}
