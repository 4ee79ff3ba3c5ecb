// Values and names written into SQL texts. The front end writes MySQL-form SQL for every engine;
// the service translates identifiers, never the contents of string literals, so a literal must be
// valid on the target engine as written.

import { DEFAULT_ENGINE_ID, engineOf, sqlFamilyOfType } from '../engines';

/**
 * A text value as an SQL literal for the given engine: a single quote is always doubled (valid
 * everywhere); a backslash is doubled only where it is an escape character (MySQL family).
 * A missing value is NULL.
 */
export function escapeSqlText(value: unknown, engine: string = DEFAULT_ENGINE_ID): string {
  if (value === null || value === undefined) return 'NULL';
  let text = typeof value === 'string' ? value : String(value);
  // A backslash is an escape character only in the MySQL family's string literals.
  if (engineOf(engine)?.backslashEscapes) text = text.replace(/\\/g, '\\\\');
  return `'${text.replace(/'/g, "''")}'`;
}

/** A name between backticks, each backtick inside it doubled. */
export function quoteIdent(name: string): string {
  return '`' + String(name).replace(/`/g, '``') + '`';
}

/** A name quoted as the engine of a stored type writes it in its own SQL (not the front end's MySQL form):
 *  backticks for the MySQL family and unknown engines, brackets for SQL Server, double quotes elsewhere. */
export function quoteNativeName(type: unknown, name: string): string {
  const family = sqlFamilyOfType(type);
  if (family === 'mysql' || family === 'generic') return quoteIdent(name);
  if (family === 'mssql') return `[${String(name).replace(/]/g, ']]')}]`;
  return `"${String(name).replace(/"/g, '""')}"`;
}

// Strict checks for the few non-literal fragments that go into SQL texts.

/** A decimal number (optionally signed, with fraction and exponent). */
export function isSqlNumber(text: string): boolean {
  return /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/.test(text);
}

/** A whole hex literal (0x… or X'…') or bit literal (0b… or b'…'). */
export function isHexOrBitLiteral(text: string): boolean {
  return /^(0x[0-9a-fA-F]+|[xX]'([0-9a-fA-F]{2})*'|0b[01]+|[bB]'[01]*')$/.test(text);
}

/** Column types whose values the service sends as "0x" and upper-case hex digits. */
export function isBinaryColumnType(type: string | undefined): boolean {
  const t = (type ?? '').toLowerCase();
  return t.includes('blob') || t.includes('binary') || t.includes('bytea') || t.includes('bit');
}

/**
 * A value as the exact literal of its column, for a WHERE that must find one row or a write-back.
 * A binary column's value arrives as "0x…" hex text and is matched as the same bytes (X'…', valid
 * on every engine), a BIT value as the same bits (b'…'), never as that text; anything else is a
 * quoted text.
 */
export function keyValueLiteral(text: string, columnType: string | undefined, escape: (v: string) => string): string {
  if (isBinaryColumnType(columnType) && /^0[xX]([0-9A-Fa-f]{2})*$/.test(text)) {
    if (!(columnType ?? '').toLowerCase().includes('bit')) return `X'${text.slice(2).toUpperCase()}'`;
    if (text.length > 2) return `b'${BigInt(text).toString(2)}'`;
  }
  return escape(text);
}

/** A charset or collation name (letters, digits, underscore). */
export function isCharsetOrCollation(text: string): boolean {
  return /^[A-Za-z0-9_]{1,64}$/.test(text);
}
