// Texts the table-data grid shows and copies.
import { escapeSqlText, quoteIdent } from './deps';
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

/** INSERT text for the clipboard: `table` alone, or `db`.`table` when a database is given. */
export function rowAsInsert(
  row: Record<string, unknown>,
  displayColumns: readonly string[],
  table: string,
  engine: string,
  database?: string,
): string {
  const target = database !== undefined ? `${quoteIdent(database)}.${quoteIdent(table)}` : quoteIdent(table);
  const values = displayColumns.map((c) => {
    const v = row[c];
    if (v === null || v === undefined) return 'NULL';
    return escapeSqlText(typeof v === 'object' ? JSON.stringify(v) : String(v), engine);
  });
  return `INSERT INTO ${target} (${displayColumns.map(quoteIdent).join(', ')}) VALUES (${values.join(', ')});`;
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
