// The destructive-statement guard: which modifying words a text would send to the server.
import { executableCommentBody, isInertComment, sqlFamilyOf, tokenizeSql, type SqlFamily } from './lexer';

export type ModifyingOp = 'DELETE' | 'UPDATE' | 'ALTER' | 'INSERT' | 'TRUNCATE' | 'DROP';

/** Hit order of the confirmation. */
export const MODIFYING_OPS: readonly ModifyingOp[] = ['DELETE', 'UPDATE', 'ALTER', 'INSERT', 'TRUNCATE', 'DROP'];

/** The hits that also ask for the security PIN. */
export const DESTRUCTIVE_OPS: readonly ModifyingOp[] = ['DROP', 'TRUNCATE', 'DELETE', 'ALTER'];

const ALL_FAMILIES: SqlFamily[] = ['mysql', 'postgres', 'sqlite', 'mssql', 'generic'];

/** The text the server would read: inert comments become one blank, everything else stays. */
export function liveSqlText(text: string, family: SqlFamily): string {
  let out = '';
  for (const token of tokenizeSql(text, family)) {
    if (isInertComment(token)) out += ' ';
    else if (token.kind === 'exec-comment') out += ` ${executableCommentBody(token)} `;
    else out += token.text;
  }
  return out;
}

function hitsIn(live: string, found: Set<ModifyingOp>) {
  for (const op of MODIFYING_OPS) {
    if (new RegExp(`(?<![A-Za-z0-9_])${op}(?![A-Za-z0-9_])`, 'i').test(live)) found.add(op);
  }
}

/**
 * The modifying words of `text` as the connection's engine reads it, in the fixed order, each once.
 * Words inside quoted text count too. For an engine we do not know, every reading is tried and the
 * hits are joined, so no quoting rule of one engine can hide a statement from another.
 */
export function detectModifyingOps(text: string, engineType?: string | null): ModifyingOp[] {
  const family = sqlFamilyOf(engineType);
  const families = family === 'generic' ? ALL_FAMILIES : [family];
  const found = new Set<ModifyingOp>();
  for (const f of families) hitsIn(liveSqlText(text, f), found);
  return MODIFYING_OPS.filter((op) => found.has(op));
}

export function destructiveHits(ops: readonly ModifyingOp[]): ModifyingOp[] {
  return ops.filter((op) => DESTRUCTIVE_OPS.includes(op));
}
