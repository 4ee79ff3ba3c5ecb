// Writing an edited result cell back to its table.
//
// A result carries no table or key information, so an edit is written only when the statement that
// produced it is a plain single-table SELECT of bare columns, the table's structure confirms every
// field as its column, and the row carries every primary-key column. The UPDATE then keys on all of
// them. Anything else (a join, an expression, a table without a primary key) is read-only.
import { type SqlToken, isBinaryColumnType, keyValueLiteral } from '../deps';

export interface EditSource {
  database?: string;
  table: string;
  /** The bare column names of the select list, or null for `*`. */
  columns: string[] | null;
}

export interface EditTarget {
  database: string;
  table: string;
  keyColumns: string[];
  /** Declared type of each column of the table, as the structure gives it. */
  columnTypes?: Record<string, string>;
}

export type EditCheck = { editable: true; target: EditTarget } | { editable: false; reason: string };

/** A column as the structure reply may describe it (field names vary between engines). */
export interface StructureColumn {
  name: string;
  type?: string;
  primaryKey?: boolean;
  isPrimaryKey?: boolean;
  key?: string;
}

/** The name a save dialog proposes: the first word after FROM anywhere in the text. */
export function inferTableName(sql: string): string | null {
  const m = /FROM\s+[`"']?([A-Za-z0-9_]+)[`"']?/i.exec(sql);
  return m ? m[1] : null;
}

function unquote(token: SqlToken): string | null {
  if (token.kind === 'word') return token.text;
  if (token.kind === 'quoted-ident' && !token.unterminated) {
    const q = token.text[0];
    const close = q === '[' ? ']' : q;
    const inner = token.text.slice(1, -1);
    return q === '[' ? inner : inner.split(close + close).join(close);
  }
  return null;
}

const isWord = (t: SqlToken | undefined, w: string) => t?.kind === 'word' && t.text.toUpperCase() === w;
const isPunct = (t: SqlToken | undefined, p: string) => t?.kind === 'punct' && t.text === p;
const CLAUSE_AFTER_TABLE = new Set(['WHERE', 'ORDER', 'LIMIT', 'OFFSET']);
const FORBIDDEN = new Set(['UNION', 'INTERSECT', 'EXCEPT', 'GROUP', 'HAVING', 'INTO', 'JOIN', 'WINDOW', 'DISTINCT']);

/** Reads a plain single-table SELECT of bare columns; null for anything else. */
export function readEditSource(statement: SqlToken[]): EditSource | null {
  if (statement.some((t) => t.kind === 'exec-comment' || t.unterminated)) return null;
  let i = 0;
  if (!isWord(statement[i++], 'SELECT')) return null;

  // Select list: `*`, or bare column names, each optionally qualified.
  let columns: string[] | null = [];
  for (;;) {
    if (isPunct(statement[i], '*')) {
      columns = null;
      i++;
    } else {
      const parts: string[] = [];
      for (;;) {
        const name = statement[i] ? unquote(statement[i]) : null;
        if (name === null) return null;
        parts.push(name);
        i++;
        if (!isPunct(statement[i], '.')) break;
        i++;
        if (isPunct(statement[i], '*')) {
          parts.push('*');
          i++;
          break;
        }
      }
      const last = parts[parts.length - 1];
      if (last === '*') {
        if (columns !== null && columns.length > 0) return null;
        columns = null;
      } else if (columns === null) return null;
      else {
        if (FORBIDDEN.has(last.toUpperCase()) || last.toUpperCase() === 'FROM') return null;
        columns.push(last);
      }
    }
    if (isPunct(statement[i], ',')) {
      if (columns === null) return null;
      i++;
      continue;
    }
    break;
  }
  if (!isWord(statement[i++], 'FROM')) return null;

  const first = statement[i] ? unquote(statement[i]) : null;
  if (first === null) return null;
  i++;
  let database: string | undefined;
  let table = first;
  if (isPunct(statement[i], '.')) {
    const second = statement[i + 1] ? unquote(statement[i + 1]) : null;
    if (second === null) return null;
    database = first;
    table = second;
    i += 2;
  }
  // Optional alias.
  if (isWord(statement[i], 'AS')) i++;
  const maybeAlias = statement[i];
  if (
    maybeAlias &&
    (maybeAlias.kind === 'quoted-ident' ||
      (maybeAlias.kind === 'word' &&
        !CLAUSE_AFTER_TABLE.has(maybeAlias.text.toUpperCase()) &&
        !FORBIDDEN.has(maybeAlias.text.toUpperCase())))
  ) {
    if (
      maybeAlias.kind === 'word' &&
      ['LEFT', 'RIGHT', 'INNER', 'CROSS', 'NATURAL', 'FULL', 'OUTER', 'STRAIGHT_JOIN'].includes(
        maybeAlias.text.toUpperCase(),
      )
    )
      return null;
    i++;
  }
  if (i < statement.length) {
    const next = statement[i];
    if (!(next.kind === 'word' && CLAUSE_AFTER_TABLE.has(next.text.toUpperCase()))) return null;
  }
  for (const t of statement.slice(i)) {
    if (t.kind === 'word' && FORBIDDEN.has(t.text.toUpperCase())) return null;
  }
  return { database, table, columns };
}

export function isPrimaryKeyColumn(c: StructureColumn): boolean {
  return (
    c.primaryKey === true || c.isPrimaryKey === true || (typeof c.key === 'string' && c.key.toUpperCase() === 'PRI')
  );
}

/**
 * Whether the cells of a result are editable, given the statement's source and the table's columns.
 * `fieldNames` are the result's columns.
 */
/**
 * The table a result's rows were read from, as the engine resolved it: when every field names the
 * same schema and table (PostgreSQL reports this; a name without a schema follows the search path,
 * so `artist` in a tab on schema `sales` may well be `public.artist`). Null when the fields do not
 * say, or name more than one table. The statement's own table must be that table.
 */
export function resolvedSource(
  source: EditSource,
  fields: readonly { name?: string; schema?: string; table?: string }[] | undefined,
): EditSource {
  if (!fields?.length || source.database) return source;
  const first = fields[0];
  if (!first.schema || !first.table) return source;
  if (!fields.every((f) => f.schema === first.schema && f.table === first.table)) return source;
  if (first.table.toLowerCase() !== source.table.toLowerCase()) return source;
  return { ...source, database: first.schema, table: first.table };
}

export function checkEditable(
  source: EditSource | null,
  fieldNames: readonly string[],
  structure: readonly StructureColumn[] | null,
  defaultDatabase: string,
): EditCheck {
  if (!source) return { editable: false, reason: 'Read-only: the result does not come from a single table.' };
  if (!structure || structure.length === 0)
    return { editable: false, reason: `Read-only: the structure of ${source.table} could not be read.` };
  const names = new Set(structure.map((c) => c.name));
  const keyColumns = structure.filter(isPrimaryKeyColumn).map((c) => c.name);
  if (keyColumns.length === 0) return { editable: false, reason: `Read-only: ${source.table} has no primary key.` };
  const listed = source.columns ?? fieldNames;
  for (const name of [...listed, ...fieldNames]) {
    if (!names.has(name)) return { editable: false, reason: `Read-only: ${name} is not a column of ${source.table}.` };
  }
  const missing = keyColumns.filter((k) => !fieldNames.includes(k));
  if (missing.length)
    return { editable: false, reason: `Read-only: the result lacks the key column ${missing.join(', ')}.` };
  const columnTypes: Record<string, string> = {};
  for (const c of structure) if (typeof c.type === 'string') columnTypes[c.name] = c.type;
  return {
    editable: true,
    target: { database: source.database ?? defaultDatabase, table: source.table, keyColumns, columnTypes },
  };
}

const WHOLE_BINARY_LITERAL = /^(0[xX][0-9A-Fa-f]+|[xX]'[0-9A-Fa-f]*'|[bB]'[01]*')$/;

/** The literal a new cell value is written as: NULL, a whole hex/bit literal, or a quoted text. */
export function cellLiteral(value: string | null | undefined, escape: (v: string) => string): string {
  if (value === null || value === undefined || value === '') return 'NULL';
  const trimmed = value.trim();
  if (WHOLE_BINARY_LITERAL.test(trimmed)) return trimmed;
  return escape(value);
}

/** A key value as an exact text, or null when it cannot address a row exactly. */
export function keyValueText(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  if (typeof v === 'number')
    return Number.isFinite(v) && (!Number.isInteger(v) || Number.isSafeInteger(v)) ? String(v) : null;
  if (typeof v === 'string' || typeof v === 'bigint' || typeof v === 'boolean') return String(v);
  return null;
}

/**
 * The literal that writes back exactly a value as it was read (a revert): NULL only for a missing
 * value, a binary column's "0x…" text as those bytes, and every other value as the text it is,
 * so '' stays '' and a text that merely looks like hex stays text.
 */
export function exactLiteral(value: unknown, columnType: string | undefined, escape: (v: string) => string): string {
  if (value === null || value === undefined) return 'NULL';
  const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
  if (isBinaryColumnType(columnType)) return keyValueLiteral(text, columnType, escape);
  return escape(text);
}

export interface CellUpdateOptions {
  /** Write the value back exactly as it was read (revert) rather than read the typed text. */
  exact?: boolean;
}

export function buildCellUpdate(
  target: EditTarget,
  column: string,
  newValue: string | null,
  row: Record<string, unknown>,
  quoteIdent: (name: string) => string,
  escape: (v: string) => string,
  options: CellUpdateOptions = {},
): { sql: string } | { error: string } {
  const conditions: string[] = [];
  for (const key of target.keyColumns) {
    const text = keyValueText(row[key]);
    if (text === null) return { error: `The key column ${key} of this row has no exact value.` };
    conditions.push(`${quoteIdent(key)} = ${keyValueLiteral(text, target.columnTypes?.[key], escape)}`);
  }
  const literal = options.exact
    ? exactLiteral(newValue, target.columnTypes?.[column], escape)
    : cellLiteral(newValue, escape);
  const sql =
    `UPDATE ${quoteIdent(target.database)}.${quoteIdent(target.table)} SET ${quoteIdent(column)} = ` +
    `${literal} WHERE ${conditions.join(' AND ')};`;
  return { sql };
}
