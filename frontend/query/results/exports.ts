// Export contents of the results grid and the JSON-cell test. Pure builders; the grid does the I/O.
import type { GridRow } from './gridPipeline';

const BOM = '\uFEFF';

const csvField = (v: unknown): string => {
  if (v === null || v === undefined) return '""';
  const text = typeof v === 'object' ? JSON.stringify(v) : String(v);
  return `"${text.replace(/"/g, '""')}"`;
};

/** A CSV text: byte-order mark, quoted header, one quoted line per row, LF between lines. */
export function buildCsv(columns: readonly string[], rows: readonly GridRow[]): string {
  const lines = [columns.map(csvField).join(',')];
  for (const row of rows) lines.push(columns.map((c) => csvField(row[c])).join(','));
  return BOM + lines.join('\n');
}

/** Every field of every row, in their own order, indented by two spaces. */
export function buildJson(rows: readonly GridRow[]): string {
  return JSON.stringify(rows, (_k, v) => (typeof v === 'bigint' ? v.toString() : v), 2);
}

export function sheetName(tableName?: string | null): string {
  return (tableName || 'Query Results').slice(0, 31);
}

export function exportBaseName(tableName: string | null | undefined, now: number): string {
  return `${tableName || 'query_export'}_${now}`;
}

/** The rows of a worksheet: header, then each row's values in grid column order. */
export function sheetRows(columns: readonly string[], rows: readonly GridRow[]): unknown[][] {
  return [
    [...columns],
    ...rows.map((row) =>
      columns.map((c) => {
        const v = row[c];
        if (v === null || v === undefined) return null;
        return typeof v === 'object' ? JSON.stringify(v) : v;
      }),
    ),
  ];
}

/** Builds an xlsx workbook in bytes; the spreadsheet library loads on first use. */
export async function buildXlsx(
  columns: readonly string[],
  rows: readonly GridRow[],
  tableName?: string | null,
): Promise<Uint8Array> {
  const XLSX = await import('xlsx');
  const sheet = XLSX.utils.aoa_to_sheet(sheetRows(columns, rows));
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, sheetName(tableName));
  const out = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new Uint8Array(out);
}

/** A text that opens in the JSON viewer: an object or array that parses. */
export function isJsonCellText(v: unknown): boolean {
  if (typeof v !== 'string' || v.length < 2) return false;
  const t = v.trim();
  const shaped = (t.startsWith('{') && t.endsWith('}')) || (t.startsWith('[') && t.endsWith(']'));
  if (!shaped) return false;
  try {
    JSON.parse(t);
    return true;
  } catch {
    return false;
  }
}

export function utf8Size(text: string): number {
  return new TextEncoder().encode(text).length;
}
