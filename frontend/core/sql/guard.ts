// The destructive-statement guard: which modifying words a text would send to the server.
import {
  executableCommentBody,
  isInertComment,
  sqlFamilyOf,
  tokenizeSql,
  type BackslashReading,
  type SqlFamily,
} from './lexer';

export type ModifyingOp =
  | 'DELETE'
  | 'UPDATE'
  | 'ALTER'
  | 'INSERT'
  | 'TRUNCATE'
  | 'DROP'
  | 'REPLACE'
  | 'RENAME'
  | 'LOAD DATA'
  | 'PREPARE'
  | 'EXECUTE'
  | 'VACUUM INTO'
  | 'ATTACH';

/** Hit order of the confirmation. */
export const MODIFYING_OPS: readonly ModifyingOp[] = [
  'DELETE',
  'UPDATE',
  'ALTER',
  'INSERT',
  'TRUNCATE',
  'DROP',
  'REPLACE',
  'RENAME',
  'LOAD DATA',
  'PREPARE',
  'EXECUTE',
  'VACUUM INTO',
  'ATTACH',
];

/**
 * The hits that also ask for the security PIN: the four that destroy data by name, and the statements
 * that destroy data under other words (REPLACE INTO and CREATE OR REPLACE TABLE, RENAME TABLE,
 * LOAD DATA, dynamic SQL that can hide any statement, SQLite's VACUUM INTO and ATTACH).
 */
export const DESTRUCTIVE_OPS: readonly ModifyingOp[] = [
  'DROP',
  'TRUNCATE',
  'DELETE',
  'ALTER',
  'REPLACE',
  'RENAME',
  'LOAD DATA',
  'PREPARE',
  'EXECUTE',
  'VACUUM INTO',
  'ATTACH',
];

const ALL_FAMILIES: SqlFamily[] = ['mysql', 'postgres', 'sqlite', 'mssql', 'generic'];

/** The readings of quoted text a session setting can switch an engine to. */
const READINGS: Record<SqlFamily, BackslashReading[]> = {
  mysql: ['engine', 'none'], // NO_BACKSLASH_ESCAPES
  postgres: ['engine', 'all'], // standard_conforming_strings = off
  sqlite: ['engine'],
  mssql: ['engine'],
  generic: ['engine'],
};

/** The text the server would read: inert comments become one blank, everything else stays. */
export function liveSqlText(text: string, family: SqlFamily, backslashes: BackslashReading = 'engine'): string {
  let out = '';
  for (const token of tokenizeSql(text, family, { backslashes })) {
    if (isInertComment(token)) out += ' ';
    else if (token.kind === 'exec-comment') out += ` ${executableCommentBody(token)} `;
    else out += token.text;
  }
  return out;
}

const B = '(?<![A-Za-z0-9_])'; // no word character before
const E = '(?![A-Za-z0-9_])'; // none after
const word = (w: string) => new RegExp(`${B}${w}${E}`, 'i');

const PATTERNS: Record<ModifyingOp, RegExp[]> = {
  DELETE: [word('DELETE')],
  UPDATE: [word('UPDATE')],
  ALTER: [word('ALTER')],
  INSERT: [word('INSERT')],
  TRUNCATE: [word('TRUNCATE')],
  DROP: [word('DROP')],
  // REPLACE [INTO] t …, CREATE OR REPLACE [TEMPORARY] TABLE; not the REPLACE(…) function.
  REPLACE: [
    new RegExp(`${B}CREATE\\s+OR\\s+REPLACE\\s+(?:TEMPORARY\\s+)?TABLE${E}`, 'i'),
    new RegExp(`${B}(?<!${B}OR\\s+)REPLACE${E}(?!\\s*\\()`, 'i'),
  ],
  RENAME: [new RegExp(`${B}RENAME\\s+TABLES?${E}`, 'i')],
  'LOAD DATA': [new RegExp(`${B}LOAD\\s+(?:DATA|XML)${E}`, 'i')],
  PREPARE: [word('PREPARE')],
  EXECUTE: [word('EXECUTE'), word('EXEC')],
  'VACUUM INTO': [new RegExp(`${B}VACUUM${E}[\\s\\S]*${B}INTO${E}`, 'i')],
  ATTACH: [word('ATTACH')],
};

function hitsIn(live: string, found: Set<ModifyingOp>) {
  for (const op of MODIFYING_OPS) {
    if (PATTERNS[op].some((p) => p.test(live))) found.add(op);
  }
}

/**
 * The modifying words of `text` as the connection's engine reads it, in the fixed order, each once.
 * Words inside quoted text count too. Every reading the engine can be switched to is tried, and for an
 * engine we do not know every engine's readings, and the hits are joined: no quoting rule of one
 * reading can hide a statement from another.
 */
export function detectModifyingOps(text: string, engineType?: string | null): ModifyingOp[] {
  const family = sqlFamilyOf(engineType);
  const families = family === 'generic' ? ALL_FAMILIES : [family];
  const found = new Set<ModifyingOp>();
  for (const f of families) for (const reading of READINGS[f]) hitsIn(liveSqlText(text, f, reading), found);
  return MODIFYING_OPS.filter((op) => found.has(op));
}

export function destructiveHits(ops: readonly ModifyingOp[]): ModifyingOp[] {
  return ops.filter((op) => DESTRUCTIVE_OPS.includes(op));
}
