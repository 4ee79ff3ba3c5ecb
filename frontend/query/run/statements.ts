// The run path's statement splitter: a text cut into its statements at top-level semicolons, through the
// shared SQL lexer, so a semicolon inside a quote or a comment never ends a statement.
import { isInertComment, sqlFamilyOf, tokenizeSql, type SqlToken } from '../deps';

/** The statements of a text split at top-level semicolons, comments dropped, blank ones skipped. */
export function splitStatements(sql: string, engine?: string): SqlToken[][] {
  const statements: SqlToken[][] = [];
  let current: SqlToken[] = [];
  for (const token of tokenizeSql(sql, sqlFamilyOf(engine))) {
    if (token.kind === 'space' || isInertComment(token)) continue;
    if (token.kind === 'punct' && token.text === ';') {
      if (current.length) statements.push(current);
      current = [];
      continue;
    }
    current.push(token);
  }
  if (current.length) statements.push(current);
  return statements;
}
