// The editable model behind one table-designer tab: columns, indexes, snapshots of what was loaded,
// table options and selections, with every editing rule as a pure function.
import type { ColumnInfo, IndexRow } from './deps';

export interface DesignerColumn {
  id: string;
  name: string;
  dataType: string;
  length: string;
  decimals: string;
  isNullable: boolean;
  nullable?: boolean;
  defaultValue: string;
  isPrimaryKey: boolean;
  isAutoIncrement: boolean;
  comment: string;
  [other: string]: unknown;
}

export interface DesignerIndex {
  id: string;
  name: string;
  originalName?: string;
  columns: string[];
  isUnique: boolean;
  type: string;
  method: string;
  comment: string;
}

export interface TableDesignModel {
  currentTableName: string;
  columns: DesignerColumn[];
  originalColumns: DesignerColumn[];
  indexes: DesignerIndex[];
  originalIndexes: DesignerIndex[];
  originalDdl: string;
  engine: string;
  charset: string;
  collation: string;
  autoIncrementStart: string;
  tableComment: string;
  selectedColIndex: number;
  selectedIndexIdx: number;
}

/** The fields a DDL preview is made of; a change of any other (the selected row) asks for no preview. */
export const PREVIEW_FIELDS = [
  'currentTableName',
  'columns',
  'originalColumns',
  'indexes',
  'originalIndexes',
  'engine',
  'charset',
  'collation',
  'autoIncrementStart',
  'tableComment',
] as const satisfies readonly (keyof TableDesignModel)[];

export type PreviewModel = Pick<TableDesignModel, (typeof PREVIEW_FIELDS)[number]>;

/** The model's preview part: `last` itself while none of its fields changed, so it can key an effect. */
export function previewPart(model: TableDesignModel, last: PreviewModel | null): PreviewModel {
  if (last && PREVIEW_FIELDS.every((k) => last[k] === model[k])) return last;
  const part: Partial<Record<keyof PreviewModel, unknown>> = {};
  for (const k of PREVIEW_FIELDS) part[k] = model[k];
  return part as PreviewModel;
}

export const COLUMN_TYPES = [
  'bigint',
  'int',
  'mediumint',
  'smallint',
  'tinyint',
  'varchar',
  'char',
  'text',
  'mediumtext',
  'longtext',
  'datetime',
  'timestamp',
  'date',
  'time',
  'year',
  'decimal',
  'double',
  'float',
  'json',
  'boolean',
  'blob',
  'enum',
] as const;
export const TABLE_ENGINES = ['InnoDB', 'MyISAM', 'MEMORY', 'CSV'] as const;
export const CHARSETS = ['utf8mb4', 'utf8', 'latin1', 'ascii'] as const;
export const COLLATIONS = [
  'utf8mb4_unicode_ci',
  'utf8mb4_general_ci',
  'utf8mb4_0900_ai_ci',
  'utf8_general_ci',
  'latin1_swedish_ci',
] as const;
export const INDEX_TYPES = ['NORMAL', 'UNIQUE', 'FULLTEXT', 'SPATIAL'] as const;
export const INDEX_METHODS = ['BTREE', 'HASH'] as const;

export function emptyModel(tableName?: string): TableDesignModel {
  return {
    currentTableName: tableName || 'new_table',
    columns: [],
    originalColumns: [],
    indexes: [],
    originalIndexes: [],
    originalDdl: '',
    engine: 'InnoDB',
    charset: 'utf8mb4',
    collation: 'utf8mb4_unicode_ci',
    autoIncrementStart: '',
    tableComment: '',
    selectedColIndex: 0,
    selectedIndexIdx: 0,
  };
}

/** The two columns and the primary key a new table starts with. */
export function newTableDefaults(): { columns: DesignerColumn[]; indexes: DesignerIndex[] } {
  return {
    columns: [
      {
        id: 'id',
        name: 'id',
        dataType: 'bigint',
        length: '20',
        decimals: '',
        isNullable: false,
        defaultValue: '',
        isPrimaryKey: true,
        isAutoIncrement: true,
        comment: '',
      },
      {
        id: 'created_at',
        name: 'created_at',
        dataType: 'datetime',
        length: '6',
        decimals: '',
        isNullable: true,
        defaultValue: 'CURRENT_TIMESTAMP',
        isPrimaryKey: false,
        isAutoIncrement: false,
        comment: '',
      },
    ],
    indexes: [
      {
        id: 'idx_PRIMARY',
        name: 'PRIMARY',
        columns: ['id'],
        isUnique: true,
        type: 'UNIQUE',
        method: 'BTREE',
        comment: '',
      },
    ],
  };
}

const textOf = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const nonEmptyNonZero = (v: unknown): boolean => v !== null && v !== undefined && String(v) !== '' && String(v) !== '0';

export function loadDesignerColumns(columns: ColumnInfo[]): DesignerColumn[] {
  return columns.map((c) => {
    const raw = c as ColumnInfo & Record<string, unknown>;
    const dataType = (textOf(c.dataType) || textOf(c.type)).toLowerCase() || 'varchar';
    const decimals = nonEmptyNonZero(c.numericScale)
      ? textOf(c.numericScale)
      : nonEmptyNonZero(c.decimals)
        ? textOf(c.decimals)
        : '';
    const flag = 'nullable' in raw ? Boolean(raw.nullable) : 'isNullable' in raw ? Boolean(raw.isNullable) : true;
    return {
      ...raw,
      id: textOf(raw.id) || c.name,
      name: c.name,
      dataType,
      length: raw.length as string,
      decimals,
      defaultValue: c.defaultValue === null || c.defaultValue === undefined ? '' : String(c.defaultValue),
      nullable: flag,
      isNullable: flag,
      isPrimaryKey: Boolean(c.isPrimaryKey || c.primaryKey),
      isAutoIncrement: Boolean(c.isAutoIncrement) || textOf(c.extra).toLowerCase().includes('auto_increment'),
      comment: c.comment as string,
    } as DesignerColumn;
  });
}

export function parseShowIndexRows(rows: IndexRow[]): DesignerIndex[] {
  const out: DesignerIndex[] = [];
  for (const row of rows) {
    if (!row.Key_name) continue;
    const found = out.find((i) => i.originalName === row.Key_name);
    if (found) {
      if (!found.columns.includes(row.Column_name)) found.columns = [...found.columns, row.Column_name];
      continue;
    }
    const isUnique = row.Non_unique === 0;
    const kind = row.Index_type ?? '';
    out.push({
      id: `idx_${row.Key_name}`,
      name: row.Key_name,
      originalName: row.Key_name,
      columns: [row.Column_name],
      isUnique,
      type:
        row.Key_name === 'PRIMARY'
          ? 'UNIQUE'
          : kind === 'FULLTEXT' || kind === 'SPATIAL'
            ? kind
            : isUnique
              ? 'UNIQUE'
              : 'NORMAL',
      method: kind === 'HASH' ? 'HASH' : 'BTREE',
      comment: row.Comment || row.Index_comment || '',
    });
  }
  return out;
}

export function normalizeDesignerColumns(columns: DesignerColumn[]): DesignerColumn[] {
  return columns.map((c) => {
    const flag =
      'nullable' in c && c.nullable !== undefined
        ? Boolean(c.nullable)
        : 'isNullable' in c
          ? Boolean(c.isNullable)
          : true;
    return { ...c, nullable: flag, isNullable: flag };
  });
}

const copyColumns = (list: DesignerColumn[]) => list.map((c) => ({ ...c }));
const copyIndexes = (list: DesignerIndex[]) => list.map((i) => ({ ...i, columns: [...i.columns] }));

/** A loaded structure: snapshots and independent current copies; options keep their values. */
export function applyLoadedStructure(
  model: TableDesignModel,
  columns: ColumnInfo[] | undefined,
  rows: IndexRow[] | undefined,
  ddl: string | undefined,
): TableDesignModel {
  const originalColumns = loadDesignerColumns(columns ?? []);
  const originalIndexes = parseShowIndexRows(rows ?? []);
  return {
    ...model,
    originalColumns,
    columns: copyColumns(originalColumns),
    originalIndexes,
    indexes: copyIndexes(originalIndexes),
    originalDdl: ddl ?? '',
    selectedColIndex: originalColumns.length > 0 ? 0 : model.selectedColIndex,
    selectedIndexIdx: originalIndexes.length > 0 ? 0 : model.selectedIndexIdx,
  };
}

export function applyNewTable(model: TableDesignModel): TableDesignModel {
  const d = newTableDefaults();
  return {
    ...model,
    columns: d.columns,
    originalColumns: [],
    indexes: d.indexes,
    originalIndexes: [],
    originalDdl: '',
  };
}

/**
 * The length (and scale) a column of each type starts with when the type is picked: its own default,
 * or none where the type takes no length or where a number there means something else (time(6) is a
 * fraction of a second, enum takes values).
 */
export const TYPE_DEFAULT_SIZE: Readonly<Record<string, { length: string; decimals: string }>> = {
  varchar: { length: '255', decimals: '' },
  char: { length: '1', decimals: '' },
  binary: { length: '1', decimals: '' },
  varbinary: { length: '255', decimals: '' },
  decimal: { length: '10', decimals: '2' },
  numeric: { length: '10', decimals: '2' },
};
const NO_SIZE = { length: '', decimals: '' };

export function updateDesignerColumn(
  model: TableDesignModel,
  position: number,
  field: string,
  value: unknown,
): TableDesignModel {
  if (!model.columns[position]) return model;
  const columns = model.columns.map((c, i) => {
    if (i !== position) return c;
    if (field === 'isNullable' || field === 'nullable')
      return { ...c, isNullable: Boolean(value), nullable: Boolean(value) };
    if (field === 'dataType' && value !== c.dataType)
      return { ...c, dataType: String(value), ...(TYPE_DEFAULT_SIZE[String(value).toLowerCase()] ?? NO_SIZE) };
    return { ...c, [field]: value };
  });
  return { ...model, columns };
}

export function addDesignerColumn(model: TableDesignModel, now: number = Date.now()): TableDesignModel {
  const column: DesignerColumn = {
    id: `col_${now}`,
    name: `new_column_${model.columns.length + 1}`,
    dataType: 'varchar',
    length: '255',
    decimals: '',
    isNullable: true,
    nullable: true,
    defaultValue: '',
    isPrimaryKey: false,
    isAutoIncrement: false,
    comment: '',
  };
  return { ...model, columns: [...model.columns, column], selectedColIndex: model.columns.length };
}

export function deleteDesignerColumn(model: TableDesignModel): TableDesignModel {
  if (model.columns.length === 0 || !model.columns[model.selectedColIndex]) return model;
  return {
    ...model,
    columns: model.columns.filter((_, i) => i !== model.selectedColIndex),
    selectedColIndex: Math.max(0, model.selectedColIndex - 1),
  };
}

export function moveDesignerColumn(model: TableDesignModel, direction: 'up' | 'down'): TableDesignModel {
  const at = model.selectedColIndex;
  const to = direction === 'up' ? at - 1 : at + 1;
  if (!model.columns[at] || to < 0 || to >= model.columns.length) return model;
  const columns = [...model.columns];
  [columns[at], columns[to]] = [columns[to], columns[at]];
  return { ...model, columns, selectedColIndex: to };
}

/**
 * A new index on the selected column (the first one when none is selected), named after that column
 * and numbered past the names already taken.
 */
export function addDesignerIndex(model: TableDesignModel, now: number = Date.now()): TableDesignModel {
  const column = (model.columns[model.selectedColIndex] ?? model.columns[0])?.name ?? 'id';
  const taken = new Set(model.indexes.map((ix) => ix.name.toLowerCase()));
  let n = model.indexes.length + 1;
  while (taken.has(`idx_${column}_${n}`.toLowerCase())) n += 1;
  const index: DesignerIndex = {
    id: `idx_${now}`,
    name: `idx_${column}_${n}`,
    columns: [column],
    isUnique: false,
    type: 'NORMAL',
    method: 'BTREE',
    comment: '',
  };
  return { ...model, indexes: [...model.indexes, index], selectedIndexIdx: model.indexes.length };
}

/** Removes an index without asking; the tab asks first for the primary key (`needsConfirm`). */
export function deleteDesignerIndex(model: TableDesignModel, position: number): TableDesignModel {
  if (!model.indexes[position]) return model;
  return {
    ...model,
    indexes: model.indexes.filter((_, i) => i !== position),
    selectedIndexIdx: Math.max(0, position - 1),
  };
}

export const indexNeedsConfirm = (model: TableDesignModel, position: number): boolean =>
  model.indexes[position]?.name === 'PRIMARY';

export function updateDesignerIndex(
  model: TableDesignModel,
  position: number,
  field: keyof DesignerIndex,
  value: unknown,
): TableDesignModel {
  if (!model.indexes[position]) return model;
  const indexes = model.indexes.map((ix, i) => {
    if (i !== position) return ix;
    const next = { ...ix, columns: [...ix.columns], [field]: value } as DesignerIndex;
    if (field === 'type') next.isUnique = value === 'UNIQUE';
    return next;
  });
  return { ...model, indexes };
}

export function toggleDesignerIndexColumn(model: TableDesignModel, position: number, column: string): TableDesignModel {
  const ix = model.indexes[position];
  if (!ix) return model;
  let columns: string[];
  if (ix.columns.includes(column)) {
    if (ix.columns.length === 1) return model;
    columns = ix.columns.filter((c) => c !== column);
  } else {
    columns = [...ix.columns, column];
  }
  // A name the designer made follows the index's columns; one the user typed stays.
  const made = /^idx_(.*)_(\d+)$/.exec(ix.name);
  const name = made && made[1] === ix.columns.join('_') ? `idx_${columns.join('_')}_${made[2]}` : ix.name;
  return { ...model, indexes: model.indexes.map((x, i) => (i === position ? { ...x, columns, name } : x)) };
}
