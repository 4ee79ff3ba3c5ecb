// The rows both schema documents print: tables sorted by name in character-code order, six cells a column.

export interface SchemaDocInput {
  database: string;
  tables: Record<string, unknown[]> | unknown;
}

export const COLUMN_HEADINGS = ['Column Name', 'Type', 'Nullable', 'Key', 'Default', 'Extra/Comment'] as const;

const text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));

export function columnCells(column: unknown): string[] {
  const c = (column && typeof column === 'object' ? column : {}) as Record<string, unknown>;
  const extra = [c.autoIncrement === true ? 'auto_increment' : '', text(c.comment)].filter((s) => s !== '').join(' | ');
  const def = text(c.defaultValue);
  return [
    text(c.name),
    text(c.type) || text(c.dataType),
    c.notNull === true ? 'NO' : 'YES',
    c.primaryKey === true ? 'PRI' : '',
    def === '' ? 'NULL' : def,
    extra,
  ];
}

/** [name, cells of each column] per table, sorted by plain character-code order. */
export function sortedTables(tables: SchemaDocInput['tables']): [string, string[][]][] {
  const entries = tables && typeof tables === 'object' ? Object.entries(tables as Record<string, unknown>) : [];
  return entries
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([name, cols]) => [name, (Array.isArray(cols) ? cols : []).map(columnCells)]);
}
