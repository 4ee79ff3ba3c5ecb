// Rules of the whole-row editor, kept free of React so tests call them directly: the working copy of a
// row in the form the editors show, the row handed back on "Apply Changes", and binary and bit fields.
import { bitValue, type EditColumn, type RowRecord } from './editSql';
import { columnType } from './gridText';

export interface FieldState {
  isNull: boolean;
  text: string;
}

/** The working copy of a row: a null flag and a text per display column, in the form the editors show. */
export function workingCopy(
  row: RowRecord,
  displayColumns: readonly string[],
  columns: readonly EditColumn[],
): Record<string, FieldState> {
  const out: Record<string, FieldState> = {};
  for (const name of displayColumns) {
    const value = row[name];
    if (value === null || value === undefined) {
      out[name] = { isNull: true, text: '' };
      continue;
    }
    let text = typeof value === 'object' ? JSON.stringify(value, null, 2) : String(value);
    // Nothing is cut: fractions of a second (DATETIME(6)) and long TIME values (838:59:59) stay whole.
    const type = columnType(columns.find((c) => c.name === name));
    if (type === 'date') text = text.split(/[ T]/)[0];
    else if (type.includes('datetime') || type.includes('timestamp')) text = text.replace(' ', 'T');
    else if (type === 'time') {
      const cut = text.search(/[ T]/);
      text = cut >= 0 ? text.slice(cut + 1) : text;
    }
    out[name] = { isNull: false, text };
  }
  return out;
}

/**
 * The row handed back by "Apply Changes": only the fields the user changed take the editor's text
 * (date-times with their blank back); every other field keeps its value exactly as it was read.
 */
export function appliedRow(
  row: RowRecord,
  fields: Record<string, FieldState>,
  columns: readonly EditColumn[],
  initial: Record<string, FieldState>,
): RowRecord {
  const next: RowRecord = { ...row };
  for (const [name, field] of Object.entries(fields)) {
    const before = initial[name];
    if (before && before.isNull === field.isNull && before.text === field.text) continue;
    const type = columnType(columns.find((c) => c.name === name));
    const isDateTime = type.includes('datetime') || type.includes('timestamp');
    next[name] = field.isNull ? null : isDateTime ? field.text.replace('T', ' ') : field.text;
  }
  return next;
}

/** Bytes of a binary field: hex text counts its digit pairs, other text its UTF-8 size. */
export function binaryByteCount(text: string): number {
  if (/^0x/i.test(text)) return Math.max(0, Math.floor((text.length - 2) / 2));
  return new TextEncoder().encode(text).length;
}

export function bytesToHexLiteral(bytes: Uint8Array): string {
  return '0x' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0').toUpperCase()).join('');
}

/** The "1" toggle is lit for a bit field holding 1 in any form ("0x01" as the service sends it, 1, true, b'1'). */
export const isBitOn = (text: string) => text.trim() === '1' || bitValue(text) === 1n;
