// Passwords out of SQL text that is kept (query history, the scratchpad): the string that follows
// IDENTIFIED BY / AS / USING, PASSWORD(…), OLD_PASSWORD(…), PASSWORD '…', PASSWORD = '…' and
// SET PASSWORD FOR u = '…' becomes '********'. Pure and token-based, so the service's audit trail can
// apply the same rules. An unsure reading masks more, never less: an unknown engine is read with MySQL's
// backslash escapes, under which an unterminated string runs to the end.
import { sqlFamilyOf, tokenizeSql, type SqlToken } from './lexer';

export const MASKED_SECRET = '********';

type State = 'none' | 'identified' | 'password' | 'password-for' | 'armed';

const isLiteral = (t: SqlToken) =>
  t.kind === 'string' || t.kind === 'dollar-string' || (t.kind === 'quoted-ident' && t.text.startsWith('"'));

function masked(token: SqlToken): string {
  if (token.kind === 'dollar-string') {
    const tag = /^\$[^$]*\$/.exec(token.text)![0];
    return `${tag}${MASKED_SECRET}${token.unterminated ? '' : tag}`;
  }
  const open = token.text.match(/^[A-Za-z]*['"]/)?.[0] ?? "'";
  const close = token.unterminated ? '' : open[open.length - 1];
  return `${open}${MASKED_SECRET}${close}`;
}

// A charset introducer or string prefix (_utf8mb4'…', N'…', E'…') keeps the string's place.
const isPrefix = (word: string) => /^(_[A-Z0-9]+|N|E)$/.test(word);

function next(state: State, t: SqlToken, word: string): State {
  if (word === 'PASSWORD' || word === 'OLD_PASSWORD') return 'password';
  if (word === 'IDENTIFIED') return 'identified';
  switch (state) {
    case 'identified': // IDENTIFIED [WITH plugin | VIA plugin] BY / AS / USING …
      if (word === 'BY' || word === 'AS' || word === 'USING') return 'armed';
      return t.kind === 'word' || t.kind === 'quoted-ident' ? 'identified' : 'none';
    case 'password':
      if (word === 'FOR') return 'password-for';
      return t.text === '(' || t.text === '=' || isPrefix(word) ? 'password' : 'none';
    case 'password-for': // SET PASSWORD FOR user = …
      if (t.text === '=') return 'armed';
      return t.text === ';' ? 'none' : 'password-for';
    case 'armed':
      return t.text === '(' || t.text === '=' || isPrefix(word) ? 'armed' : 'none';
    default:
      return 'none';
  }
}

export function maskSqlSecrets(sql: string, engineType?: string | null): string {
  const family = sqlFamilyOf(engineType);
  const tokens = tokenizeSql(sql, family === 'generic' ? 'mysql' : family);
  let out = '';
  let state: State = 'none';
  for (const t of tokens) {
    if (t.kind === 'space' || t.kind === 'line-comment' || t.kind === 'block-comment') {
      out += t.text;
      continue;
    }
    const word = t.kind === 'word' ? t.text.toUpperCase() : '';
    if ((state === 'armed' || state === 'password') && isLiteral(t)) {
      out += masked(t);
      state = 'none';
      continue;
    }
    out += t.text;
    state = next(state, t, word);
  }
  return out;
}
