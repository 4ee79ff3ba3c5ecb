// Schema records as the service returns them, and the readers that accept every
// spelling a field comes under.

import type { ColumnInfo, IndexRow, NamedObject, TableSummary } from '../deps';

export type { ColumnInfo, IndexRow, NamedObject, SchemaObjects, TableStructure, TableSummary } from '../deps';

/** One cache entry of the tree: always the four lists. */
export interface DbObjects {
  tables: TableSummary[];
  views: NamedObject[];
  functions: NamedObject[];
  procedures: NamedObject[];
}

export function columnDataType(c: ColumnInfo): string {
  return c.dataType || c.type || '';
}

export function columnScale(c: ColumnInfo): string | number | null {
  for (const v of [c.numericScale, c.decimals]) {
    if (v !== undefined && v !== null && v !== '') return v;
  }
  return null;
}

export function columnNullable(c: ColumnInfo): boolean {
  if (typeof c.nullable === 'boolean') return c.nullable;
  if (typeof c.isNullable === 'boolean') return c.isNullable;
  if (typeof c.notNull === 'boolean') return !c.notNull;
  return true;
}

export function columnIsPrimaryKey(c: ColumnInfo): boolean {
  return c.primaryKey === true || c.isPrimaryKey === true;
}

export function columnIsAutoIncrement(c: ColumnInfo): boolean {
  return (
    c.autoIncrement === true ||
    c.isAutoIncrement === true ||
    (typeof c.extra === 'string' && c.extra.toLowerCase().includes('auto_increment'))
  );
}

export function indexComment(r: IndexRow): string {
  return r.Comment || r.Index_comment || '';
}

export const EMPTY_DB_OBJECTS: DbObjects = { tables: [], views: [], functions: [], procedures: [] };
