// Texts the table-data grid shows and copies.
import { engineOf, escapeSqlText, keyValueLiteral, quoteIdent } from './deps';
import type { EditColumn, RowRecord } from './editSql';
import { utcTimestamp } from './dateTime';

const SENSITIVE = [
  'password',
  'passwd',
  'pwd',
  'token',
  'secret',
  'pin',
  'email',
  'phone',
  'salary',
  'card',
  'ssn',
  'nik',
  'ktp',
  'auth',
  'api_key',
  'apikey',
  'private_key',
];

/** Columns blurred in privacy mode: the name contains one of the sensitive words anywhere. */
export function isSensitiveColumn(name: string): boolean {
  const lower = name.toLowerCase();
  return SENSITIVE.some((w) => lower.includes(w));
}

export function columnType(column: EditColumn | undefined): string {
  return (column?.type ?? column?.columnType ?? '').toLowerCase();
}

/** The text a cell shows: NULL for a missing value; a "date" column shows only its date part. */
export function cellText(value: unknown, column: EditColumn | undefined): string {
  if (value === null || value === undefined) return 'NULL';
  const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
  if (columnType(column) === 'date') return datePart(text);
  return text;
}

export function datePart(text: string): string {
  const blank = text.indexOf(' ');
  if (blank >= 0) return text.slice(0, blank);
  const t = text.indexOf('T');
  return t >= 0 ? text.slice(0, t) : text;
}

/** The cell text for copying: NULL copies as empty text. */
export function copyText(value: unknown, column: EditColumn | undefined): string {
  const text = cellText(value, column);
  return text === 'NULL' && (value === null || value === undefined) ? '' : text;
}

export function rowAsJson(row: RowRecord): string {
  return JSON.stringify(row, null, 2);
}

export function rowAsCsv(row: RowRecord, displayColumns: readonly string[]): string {
  const quote = (v: unknown) =>
    v === null || v === undefined
      ? ''
      : `"${(typeof v === 'object' ? JSON.stringify(v) : String(v)).replace(/"/g, '""')}"`;
  return `${displayColumns.join(',')}\n${displayColumns.map((c) => quote(row[c])).join(',')}`;
}

/** A column the server computes (VIRTUAL, STORED or PERSISTENT GENERATED): an INSERT leaves it out. */
export function isGeneratedColumn(column: EditColumn | undefined): boolean {
  return /\b(virtual|stored|persistent)\s+generated\b/i.test(column?.extra ?? '');
}

/**
 * A value as the literal of its column in the engine's own SQL: bytes (sent as "0x…") as the same
 * bytes, bits as the same bits, anything else as quoted text.
 */
function columnLiteral(text: string, column: EditColumn | undefined, engine: string): string {
  const type = columnType(column);
  const escape = (v: string) => escapeSqlText(v, engine);
  if (engineOf(engine)?.sqlFamily === 'postgres' && type.includes('bytea') && /^0x([0-9a-f]{2})*$/i.test(text))
    return `'\\x${text.slice(2).toLowerCase()}'`;
  return keyValueLiteral(text, type, escape);
}

export interface InsertTarget {
  table: string;
  engine: string;
  /** `db`.`table` when given, else `table` alone. */
  database?: string;
  displayColumns: readonly string[];
  /** The table's columns, for the literal of each value and to leave generated columns out. */
  columns?: readonly EditColumn[];
}

/** INSERT text for the clipboard. */
export function rowAsInsert(row: Record<string, unknown>, t: InsertTarget): string {
  const target = t.database !== undefined ? `${quoteIdent(t.database)}.${quoteIdent(t.table)}` : quoteIdent(t.table);
  const columnOf = (name: string) => t.columns?.find((c) => c.name === name);
  const names = t.displayColumns.filter((c) => !isGeneratedColumn(columnOf(c)));
  const values = names.map((c) => {
    const v = row[c];
    if (v === null || v === undefined) return 'NULL';
    return columnLiteral(typeof v === 'object' ? JSON.stringify(v) : String(v), columnOf(c), t.engine);
  });
  return `INSERT INTO ${target} (${names.map(quoteIdent).join(', ')}) VALUES (${values.join(', ')});`;
}

/** The key values that name one row in a prompt: `a = "1" AND b = "x"`. */
export function rowKeyText(row: Record<string, unknown>, keys: readonly string[]): string {
  return keys.map((k) => `${k} = "${valueAsText(row[k])}"`).join(' AND ');
}

export function uuidV4(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** "Set to NOW()" for a column: UTC, cut to the column's kind. */
export function nowForColumn(column: EditColumn | undefined, now = new Date()): string {
  const stamp = utcTimestamp(now);
  const type = columnType(column);
  if (type === 'date') return stamp.slice(0, 10);
  if (type === 'time') return stamp.slice(11);
  return stamp;
}

export type TemporalKind = 'date' | 'time' | 'datetime' | null;

export function temporalKind(column: EditColumn | undefined): TemporalKind {
  const type = columnType(column);
  if (type === 'date') return 'date';
  if (type === 'time') return 'time';
  if (type.includes('datetime') || type.includes('timestamp')) return 'datetime';
  return null;
}

export const TEMPORAL_PLACEHOLDER: Record<Exclude<TemporalKind, null>, string> = {
  date: 'YYYY-MM-DD',
  time: 'HH:MM:SS',
  datetime: 'YYYY-MM-DD HH:MM:SS',
};

export function truncateForToast(text: string, max = 25): string {
  return text.length > max ? `${text.slice(0, max)}...` : text;
}

/** A cell value as the editor compares it: empty for NULL, JSON for objects. */
export const valueAsText = (v: unknown) =>
  v === null || v === undefined ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);
