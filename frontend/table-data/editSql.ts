// The table-data edit pipeline: row markers, the ordered pending map, literal rules and the
// INSERT / UPDATE / DELETE statements a save sends one by one.
//
// Rows are found again by every primary-key column with the value it was loaded with, so editing
// a key cell can never overwrite another row; a table without a usable key is not updated or
// deleted from at all. An UPDATE sets only the columns that changed, with text kept as typed.
import {
  engineOf,
  type ColumnInfo,
  escapeSqlText,
  isSqlNumber,
  keyValueLiteral,
  quoteIdent,
  noRowChangedError,
} from './deps';

export type RowRecord = Record<string, unknown> & { __rowKey?: string; __isNew?: boolean };

export type EditColumn = ColumnInfo & { columnType?: string };

export function randomBase36(): string {
  return Math.random().toString(36).slice(2, 10);
}

export function newDraftKey(now = Date.now()): string {
  return `new_${now}_${randomBase36()}`;
}

export function loadedRowKey(page: number, index: number, now = Date.now()): string {
  return `row_${page}_${index}_${now}_${randomBase36()}`;
}

// ---------------------------------------------------------------------------------------------
// Pending map: ordered by first entry; putting a row in again keeps its place.

export class PendingRowMap {
  private readonly entries: ReadonlyMap<string, RowRecord>;

  constructor(entries?: Iterable<[string, RowRecord]>) {
    this.entries = new Map(entries ?? []);
  }

  get size(): number {
    return this.entries.size;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  get(key: string): RowRecord | undefined {
    return this.entries.get(key);
  }

  values(): RowRecord[] {
    return [...this.entries.values()];
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }

  /** A new map with the row put in (replacing its record in place when it is already there). */
  put(row: RowRecord): PendingRowMap {
    const key = row.__rowKey;
    if (!key) return this;
    const next = new Map(this.entries);
    next.set(key, row);
    return new PendingRowMap(next);
  }

  remove(key: string): PendingRowMap {
    if (!this.entries.has(key)) return this;
    const next = new Map(this.entries);
    next.delete(key);
    return new PendingRowMap(next);
  }

  static readonly empty = new PendingRowMap();
}

// ---------------------------------------------------------------------------------------------
// Column kinds

const typeOf = (c: EditColumn | undefined) => (c?.type ?? c?.columnType ?? '').toLowerCase();

export function isBitColumn(c?: EditColumn): boolean {
  return typeOf(c).includes('bit');
}

export function isBinaryColumn(c?: EditColumn): boolean {
  const t = typeOf(c);
  return t.includes('blob') || t.includes('binary') || t.includes('bytea');
}

export type SqliteAffinity = 'INTEGER' | 'TEXT' | 'BLOB' | 'REAL' | 'NUMERIC';

/**
 * SQLite's affinity of a declared column type, its rules taken in their order: INT, then CHAR, CLOB
 * or TEXT, then BLOB or no type at all, then REAL, FLOA or DOUB, else NUMERIC. `BLOB SUB_TYPE TEXT`
 * is TEXT.
 */
export function sqliteAffinity(declared: string): SqliteAffinity {
  const t = declared.toUpperCase();
  if (t.includes('INT')) return 'INTEGER';
  if (/CHAR|CLOB|TEXT/.test(t)) return 'TEXT';
  if (t.includes('BLOB') || t.trim() === '') return 'BLOB';
  if (/REAL|FLOA|DOUB/.test(t)) return 'REAL';
  return 'NUMERIC';
}

/**
 * Whether the column stores bytes. On SQLite that is a column declared with BLOB affinity: text and
 * numbers keep their own kind elsewhere, and a column without a type takes each value as it comes.
 */
function storesBytes(c: EditColumn | undefined, engine: string): boolean {
  if (engineOf(engine)?.sqlFamily !== 'sqlite') return isBinaryColumn(c);
  const declared = typeOf(c);
  return declared.trim() !== '' && sqliteAffinity(declared) === 'BLOB';
}

export function isNumericColumn(c?: EditColumn): boolean {
  const t = typeOf(c);
  return isBitColumn(c) || ['int', 'decimal', 'numeric', 'float', 'double'].some((w) => t.includes(w));
}

export function isTemporalColumn(c?: EditColumn): boolean {
  const t = typeOf(c);
  return t.includes('date') || t.includes('time');
}

export function isNullableColumn(c?: EditColumn): boolean {
  if (!c) return true;
  if (c.nullable !== undefined) return !!c.nullable;
  if (c.isNullable !== undefined) return !!c.isNullable;
  if (c.notNull !== undefined) return !c.notNull;
  return true;
}

export function hasDefault(c?: EditColumn): boolean {
  return c?.defaultValue !== undefined && c?.defaultValue !== null && c?.defaultValue !== '';
}

export function isAutoIncrement(c?: EditColumn): boolean {
  return !!c?.autoIncrement || !!c?.isAutoIncrement || (c?.extra ?? '').toLowerCase().includes('auto_increment');
}

// ---------------------------------------------------------------------------------------------
// Keys

/** The column shown as the row's key (badge, messages): the old single-column rule. */
export function pickKeyColumn(columns: readonly EditColumn[], displayColumns: readonly string[]): string {
  const pk = columns.find((c) => c.primaryKey || c.isPrimaryKey);
  if (pk) return pk.name;
  const idLike = displayColumns.find((n) => {
    const lower = n.toLowerCase();
    return lower === 'id' || lower.endsWith('_id');
  });
  return idLike ?? displayColumns[0] ?? 'id';
}

/** Whether the table's structure marks the column as part of its primary key. */
export function isPrimaryKeyColumn(c: EditColumn | undefined): boolean {
  return !!c && (!!c.primaryKey || !!c.isPrimaryKey || (c.key ?? '').toUpperCase() === 'PRI');
}

/**
 * The columns that identify one row: every primary-key column, else one unique NOT NULL column.
 * Empty when the table has neither: such rows can be inserted but not updated or deleted.
 */
export function identityColumns(columns: readonly EditColumn[]): string[] {
  const pk = columns.filter(isPrimaryKeyColumn).map((c) => c.name);
  if (pk.length > 0) return pk;
  const unique = columns.find((c) => (c.key ?? '').toUpperCase() === 'UNI' && !isNullableColumn(c));
  return unique ? [unique.name] : [];
}

/** The key columns of floating-point type (FLOAT, DOUBLE, REAL): their values can't be matched exactly. */
export function approximateKeyColumns(columns: readonly EditColumn[]): string[] {
  const keys = new Set(identityColumns(columns));
  return columns
    .filter((c) => keys.has(c.name) && /float|double|real/i.test(`${c.type ?? ''} ${c.columnType ?? ''}`))
    .map((c) => c.name);
}

// ---------------------------------------------------------------------------------------------
// Literals

const HEX_LITERAL = /^(0[xX][0-9A-Fa-f]+|[xX]'([0-9A-Fa-f]{2})*')$/;

export function isWholeHexLiteral(text: string): boolean {
  return HEX_LITERAL.test(text);
}

function valueText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function quotedText(text: string, engine: string): string {
  return escapeSqlText(text, engine);
}

function utf8Hex(text: string): string {
  return Array.from(new TextEncoder().encode(text), (b) => b.toString(16).padStart(2, '0').toUpperCase()).join('');
}

/** Hex digits as an X'…' literal of whole bytes (an odd count reads as if led by a 0). */
function hexAsBytes(digits: string): string {
  return `X'${digits.length % 2 ? '0' : ''}${digits.toUpperCase()}'`;
}

/**
 * The number a bit field's text stands for: the service sends BIT values as "0x" hex ("0x01"),
 * users type 1, true, b'1' or 0b1. Null when the text is none of these forms.
 */
export function bitValue(text: string): bigint | null {
  const t = text.trim().toLowerCase();
  if (t === 'true') return 1n;
  if (t === 'false') return 0n;
  if (/^0x[0-9a-f]+$/.test(t)) return BigInt(t);
  if (/^0b[01]+$/.test(t)) return BigInt(t);
  const quoted = /^b'([01]+)'$/.exec(t);
  if (quoted) return BigInt(`0b${quoted[1]}`);
  return null;
}

function bitLiteral(text: string): string {
  const lower = text.toLowerCase();
  if (['1', 'true', "b'1'", '0b1'].includes(lower)) return "b'1'";
  if (['0', 'false', "b'0'", '0b0'].includes(lower)) return "b'0'";
  if (/^[01]+$/.test(text)) return `b'${text}'`;
  const read = bitValue(text);
  if (read !== null) return `b'${read.toString(2)}'`;
  const leading = /^[+-]?\d+/.exec(text);
  return leading ? String(parseInt(leading[0], 10)) : "b'0'";
}

/**
 * One value as an SQL literal for its column. Numbers and hexadecimal literals go out bare only
 * when the whole text is one; text keeps its blanks; an empty text stays '' in a text column.
 */
export function formatSqlLiteral(value: unknown, column: EditColumn | undefined, engine: string): string {
  const raw = valueText(value);
  const trimmed = raw?.trim() ?? '';
  const binary = storesBytes(column, engine);
  const textLike = !isNumericColumn(column) && !binary && !isTemporalColumn(column);
  // An empty text is a value in a text column; elsewhere it means "no value".
  const missing = raw === null || (!textLike && trimmed === '');
  if (missing) {
    if (isNullableColumn(column)) return 'NULL';
    if (isBitColumn(column)) return "b'0'";
    if (isNumericColumn(column)) return '0';
    return "''";
  }
  if (isBitColumn(column)) return bitLiteral(trimmed);
  if (binary) {
    const mysql = engineOf(engine)?.sqlFamily === 'mysql';
    // 0x… is a binary string only in MySQL's form; SQLite reads it as an integer.
    if (isWholeHexLiteral(trimmed)) return mysql || !/^0x/i.test(trimmed) ? trimmed : hexAsBytes(trimmed.slice(2));
    return mysql ? `_binary${quotedText(raw, engine)}` : `X'${utf8Hex(raw)}'`;
  }
  if (isNumericColumn(column) && isSqlNumber(trimmed)) return trimmed;
  return quotedText(textLike ? raw : trimmed, engine);
}

// ---------------------------------------------------------------------------------------------
// Statements

export interface TableTarget {
  database: string;
  table: string;
  engine: string;
  columns: readonly EditColumn[];
  displayColumns: readonly string[];
}

const columnNamed = (t: TableTarget, name: string) => t.columns.find((c) => c.name === name);
const isEmptyValue = (v: unknown) => v === null || v === undefined || v === '';
const qualified = (t: TableTarget) => `${quoteIdent(t.database)}.${quoteIdent(t.table)}`;

/** INSERT for a draft row, or null when no column is left to write. */
export function buildInsertRowSql(row: RowRecord, target: TableTarget): string | null {
  const keyColumns = new Set(identityColumns(target.columns));
  const names: string[] = [];
  const values: string[] = [];
  for (const name of target.displayColumns) {
    const column = columnNamed(target, name);
    const value = row[name];
    if (!isEmptyValue(value)) {
      names.push(quoteIdent(name));
      values.push(formatSqlLiteral(value, column, target.engine));
      continue;
    }
    if (keyColumns.has(name) || isAutoIncrement(column)) continue;
    if (hasDefault(column) || isNullableColumn(column) || isTemporalColumn(column)) continue;
    names.push(quoteIdent(name));
    values.push(isBitColumn(column) ? "b'0'" : isNumericColumn(column) ? '0' : "''");
  }
  if (names.length === 0) return null;
  return `INSERT INTO ${qualified(target)} (${names.join(', ')}) VALUES (${values.join(', ')});`;
}

export class RowKeyError extends Error {}

function whereOnKeys(original: RowRecord, target: TableTarget, action: 'update' | 'delete'): string {
  const keys = identityColumns(target.columns);
  if (keys.length === 0) {
    throw new RowKeyError(
      `Cannot ${action} rows of ${target.table}: the table has no primary key or unique NOT NULL column to identify a row.`,
    );
  }
  return keys
    .map((k) => {
      const v = valueText(original[k]);
      if (v === null || v === '') {
        throw new RowKeyError(`Cannot ${action} row without a valid Primary Key value (\`${k}\`).`);
      }
      const column = columnNamed(target, k);
      return `${quoteIdent(k)} = ${keyValueLiteral(v, column?.type ?? column?.columnType, (t) => quotedText(t, target.engine))}`;
    })
    .join(' AND ');
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === null || a === undefined || b === null || b === undefined) {
    return (a === null || a === undefined) && (b === null || b === undefined);
  }
  return valueText(a) === valueText(b);
}

/** Columns whose value differs from the row as it was loaded. */
export function changedColumns(row: RowRecord, original: RowRecord, displayColumns: readonly string[]): string[] {
  return displayColumns.filter((name) => !sameValue(row[name], original[name]));
}

/**
 * UPDATE for an edited loaded row, found by its original key values; null when nothing changed. It is sent
 * as a one-row write: the key alone decides the row, and a key that reaches no row or several undoes it.
 * Throws RowKeyError when the row cannot be identified.
 */
export function buildUpdateRowSql(row: RowRecord, original: RowRecord, target: TableTarget): string | null {
  const changed = changedColumns(row, original, target.displayColumns);
  if (changed.length === 0) return null;
  const where = whereOnKeys(original, target, 'update');
  const sets = changed.map(
    (name) => `${quoteIdent(name)} = ${formatSqlLiteral(row[name], columnNamed(target, name), target.engine)}`,
  );
  return `UPDATE ${qualified(target)} SET ${sets.join(', ')} WHERE ${where};`;
}

/** DELETE for a loaded row, found by its original key values. Throws RowKeyError. */
export function buildDeleteRowSql(original: RowRecord, target: TableTarget): string {
  return `DELETE FROM ${qualified(target)} WHERE ${whereOnKeys(original, target, 'delete')};`;
}

// ---------------------------------------------------------------------------------------------
// Save

export interface SaveOutcome {
  /** What is still pending: the failed row and everything after it. */
  pending: PendingRowMap;
  failure?: { kind: 'insert' | 'update' | 'key'; sql?: string; error: string; row: RowRecord };
  written: number;
}

/** Runs one statement; `oneRow` sends it as a write of exactly one row (an edit of a loaded row). */
export type ExecuteSql = (
  sql: string,
  oneRow: boolean,
) => Promise<{ success?: boolean; error?: string; affectedRows?: number; matchedRows?: number } | null | undefined>;

/**
 * Sends the pending rows in order, one statement at a time, and stops at the first failure. Each row
 * leaves the pending map as soon as its statement succeeds, so saving again never repeats a write.
 */
export async function saveTableChanges(
  pending: PendingRowMap,
  originals: ReadonlyMap<string, RowRecord>,
  target: TableTarget,
  execute: ExecuteSql,
): Promise<SaveOutcome> {
  let remaining = pending;
  let written = 0;
  for (const row of pending.values()) {
    const key = row.__rowKey as string;
    let sql: string | null;
    if (row.__isNew) {
      sql = buildInsertRowSql(row, target);
    } else {
      try {
        sql = buildUpdateRowSql(row, originals.get(key) ?? row, target);
      } catch (e) {
        return { pending: remaining, written, failure: { kind: 'key', error: (e as Error).message, row } };
      }
    }
    if (sql) {
      const reply = await execute(sql, !row.__isNew);
      const noRow = !row.__isNew ? noRowChangedError(reply, 'update', approximateKeyColumns(target.columns)) : null;
      const error = noRow
        ? `${noRow} The change stays pending.`
        : !reply?.success
          ? reply?.error || 'Database error'
          : null;
      if (error) {
        return { pending: remaining, written, failure: { kind: row.__isNew ? 'insert' : 'update', sql, error, row } };
      }
      written += 1;
    }
    remaining = remaining.remove(key);
  }
  return { pending: remaining, written };
}
