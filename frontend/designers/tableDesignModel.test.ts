import { describe, expect, it } from 'vitest';
import type { ColumnInfo, IndexRow } from '../core';
import {
  addDesignerColumn,
  addDesignerIndex,
  applyLoadedStructure,
  applyNewTable,
  deleteDesignerColumn,
  deleteDesignerIndex,
  emptyModel,
  indexNeedsConfirm,
  loadDesignerColumns,
  moveDesignerColumn,
  normalizeDesignerColumns,
  parseShowIndexRows,
  toggleDesignerIndexColumn,
  updateDesignerColumn,
  updateDesignerIndex,
} from './tableDesignModel';

describe('loadDesignerColumns: column shapes from each engine', () => {
  const cases: { title: string; info: ColumnInfo; expect: Record<string, unknown> }[] = [
    {
      title: 'MariaDB int auto-increment key',
      info: {
        id: 'id',
        name: 'id',
        type: 'int(11)',
        dataType: 'int',
        length: 10,
        numericScale: 0,
        decimals: 0,
        nullable: false,
        isNullable: false,
        defaultValue: null,
        primaryKey: true,
        isPrimaryKey: true,
        extra: 'auto_increment',
      },
      expect: {
        id: 'id',
        dataType: 'int',
        decimals: '',
        isNullable: false,
        nullable: false,
        isPrimaryKey: true,
        isAutoIncrement: true,
        defaultValue: '',
      },
    },
    {
      title: 'MariaDB decimal with scale',
      info: { name: 'total', type: 'decimal(10,2)', dataType: 'decimal', length: 10, numericScale: 2, nullable: true },
      expect: { id: 'total', decimals: '2', isNullable: true },
    },
    {
      title: 'SQLite rowid key (no dataType, upper-case type with length)',
      info: { name: 'name', type: 'VARCHAR(64)', defaultValue: "O'Brien" },
      expect: { dataType: 'varchar(64)', isNullable: true, defaultValue: "O'Brien" },
    },
    {
      title: 'PostgreSQL identity with its own id and an alias flag',
      info: {
        id: 'orig',
        name: 'renamed',
        dataType: 'INTEGER',
        primaryKey: true,
        autoIncrement: true,
        extra: 'AUTO_INCREMENT',
        nullable: undefined,
      },
      expect: { id: 'orig', dataType: 'integer', isPrimaryKey: true, isAutoIncrement: true },
    },
    {
      title: 'a null nullable reads as not nullable',
      info: { name: 'x', nullable: null as unknown as boolean, isNullable: true },
      expect: { nullable: false, isNullable: false, dataType: 'varchar' },
    },
    {
      title: 'only autoIncrement set is not auto-increment; empty default is no default',
      info: { name: 'y', autoIncrement: true, defaultValue: '' },
      expect: { isAutoIncrement: false, defaultValue: '' },
    },
  ];
  it.each(cases)('$title', ({ info, expect: want }) => {
    const [col] = loadDesignerColumns([info]);
    expect(col).toMatchObject(want);
    expect(col.nullable).toBe(col.isNullable);
  });
});

describe('parseShowIndexRows', () => {
  it('groups rows by key, in row order, with types and methods', () => {
    const rows: IndexRow[] = [
      { Key_name: 'PRIMARY', Column_name: 'a', Non_unique: 0 },
      { Key_name: 'PRIMARY', Column_name: 'b', Non_unique: 0 },
      { Key_name: '', Column_name: 'z', Non_unique: 1 },
      { Key_name: 'ft', Column_name: 'body', Non_unique: 1, Index_type: 'FULLTEXT' },
      { Key_name: 'h', Column_name: 'c', Non_unique: 0, Index_type: 'HASH', Index_comment: 'fast' },
      { Key_name: 'texty', Column_name: 'c', Non_unique: '0' as unknown as number },
    ];
    const out = parseShowIndexRows(rows);
    expect(out.map((i) => [i.id, i.columns, i.type, i.method, i.isUnique])).toEqual([
      ['idx_PRIMARY', ['a', 'b'], 'UNIQUE', 'BTREE', true],
      ['idx_ft', ['body'], 'FULLTEXT', 'BTREE', false],
      ['idx_h', ['c'], 'UNIQUE', 'HASH', true],
      ['idx_texty', ['c'], 'NORMAL', 'BTREE', false],
    ]);
    expect(out[2].comment).toBe('fast');
    expect(out[0].originalName).toBe('PRIMARY');
  });
});

describe('editing rules', () => {
  const loaded = () =>
    applyLoadedStructure(
      emptyModel('t'),
      [{ name: 'a' }, { name: 'b' }, { name: 'c' }],
      [{ Key_name: 'PRIMARY', Column_name: 'a', Non_unique: 0 }],
      'CREATE TABLE t',
    );

  it('loads independent copies of the snapshots', () => {
    const m = updateDesignerColumn(loaded(), 0, 'name', 'a2');
    expect(m.originalColumns[0].name).toBe('a');
    expect(m.columns[0].name).toBe('a2');
    expect(m.indexes[0].columns).toEqual(['a']); // a rename leaves the index as it was
    expect(m.indexes[0]).not.toBe(m.originalIndexes[0]);
  });

  it('keeps nullable and isNullable equal, also on a type change', () => {
    let m = updateDesignerColumn(loaded(), 1, 'nullable', 0);
    expect([m.columns[1].nullable, m.columns[1].isNullable]).toEqual([false, false]);
    m = updateDesignerColumn(m, 1, 'dataType', 'int');
    expect(m.columns[1]).toMatchObject({ dataType: 'int', length: '', isNullable: false });
  });

  it('numbers added columns after the count and selects them', () => {
    let m = addDesignerColumn(loaded(), 5);
    expect(m.columns[3]).toMatchObject({ id: 'col_5', name: 'new_column_4', dataType: 'varchar', length: '255' });
    expect(m.selectedColIndex).toBe(3);
    m = addDesignerColumn(deleteDesignerColumn({ ...m, selectedColIndex: 0 }), 6);
    expect(m.columns.map((c) => c.name)).toEqual(['b', 'c', 'new_column_4', 'new_column_4']);
  });

  it('moves only inside the list and ignores a selection past the end', () => {
    const m = loaded();
    expect(moveDesignerColumn(m, 'up')).toBe(m);
    expect(moveDesignerColumn({ ...m, selectedColIndex: 2 }, 'down').columns).toBe(m.columns);
    const down = moveDesignerColumn(m, 'down');
    expect(down.columns.map((c) => c.name)).toEqual(['b', 'a', 'c']);
    expect(down.selectedColIndex).toBe(1);
    const past = { ...m, selectedColIndex: 5 };
    expect(deleteDesignerColumn(past).columns).toHaveLength(3);
    expect(moveDesignerColumn(past, 'up')).toBe(past);
  });

  it('adds, retypes, toggles and deletes indexes', () => {
    const fresh = applyNewTable(emptyModel());
    let m = addDesignerIndex(fresh, 9);
    expect(m.indexes[1]).toMatchObject({ id: 'idx_9', name: 'idx_id_2', columns: ['id'], type: 'NORMAL' });
    expect(addDesignerIndex(emptyModel(), 1).indexes[0].columns).toEqual(['id']);
    m = toggleDesignerIndexColumn(m, 1, 'id');
    expect(m.indexes[1].columns).toEqual(['id']); // the only column stays
    m = toggleDesignerIndexColumn(toggleDesignerIndexColumn(m, 1, 'c'), 1, 'b');
    expect(m.indexes[1].columns).toEqual(['id', 'c', 'b']);
    m = updateDesignerIndex(m, 1, 'type', 'UNIQUE');
    expect(m.indexes[1].isUnique).toBe(true);
    m = updateDesignerIndex(m, 1, 'type', 'FULLTEXT');
    expect(m.indexes[1].isUnique).toBe(false);
    expect(indexNeedsConfirm(m, 0)).toBe(true);
    expect(indexNeedsConfirm(updateDesignerIndex(m, 1, 'name', 'PRIMARY'), 1)).toBe(true);
    m = deleteDesignerIndex(m, 1);
    expect(m.indexes.map((i) => i.name)).toEqual(['PRIMARY']);
    expect(m.selectedIndexIdx).toBe(0);
  });

  it('a new index is named after its own column and follows its columns until the user names it', () => {
    const base = { ...applyNewTable(emptyModel()), columns: ['id', 'email', 'city'].map(plainColumn) };
    let m = addDesignerIndex({ ...base, selectedColIndex: 1 }, 1);
    expect(m.indexes.at(-1)).toMatchObject({ name: 'idx_email_2', columns: ['email'] });
    m = toggleDesignerIndexColumn(m, 1, 'city');
    expect(m.indexes[1]).toMatchObject({ name: 'idx_email_city_2', columns: ['email', 'city'] });
    m = toggleDesignerIndexColumn(updateDesignerIndex(m, 1, 'name', 'by_mail'), 1, 'city');
    expect(m.indexes[1]).toMatchObject({ name: 'by_mail', columns: ['email'] });
    // A name already taken is not given twice.
    const taken = {
      ...base,
      indexes: [...base.indexes, { ...base.indexes[0], name: 'idx_id_2' }],
      selectedColIndex: 0,
    };
    expect(addDesignerIndex(taken, 2).indexes.at(-1)?.name).toBe('idx_id_3');
  });

  // MariaDB refuses time(255), year(255), enum(255): a type picked takes its own size or none.
  it.each([
    ['varchar', '255', ''],
    ['char', '1', ''],
    ['decimal', '10', '2'],
    ['int', '', ''],
    ['bigint', '', ''],
    ['time', '', ''],
    ['datetime', '', ''],
    ['timestamp', '', ''],
    ['year', '', ''],
    ['enum', '', ''],
    ['text', '', ''],
    ['blob', '', ''],
    ['json', '', ''],
    ['double', '', ''],
  ])('a new field retyped as %s has length "%s" and decimals "%s"', (type, length, decimals) => {
    const added = addDesignerColumn(applyNewTable(emptyModel()), 1);
    const at = added.columns.length - 1;
    expect(added.columns[at].length).toBe('255');
    const retyped = updateDesignerColumn(added, at, 'dataType', type);
    expect(retyped.columns[at]).toMatchObject({ dataType: type, length, decimals });
  });

  it('picking the same type again keeps the length typed', () => {
    const added = addDesignerColumn(applyNewTable(emptyModel()), 1);
    const at = added.columns.length - 1;
    const typed = updateDesignerColumn(added, at, 'length', '40');
    expect(updateDesignerColumn(typed, at, 'dataType', 'varchar').columns[at].length).toBe('40');
  });

  it('normalises nullable from either field', () => {
    const out = normalizeDesignerColumns(newTableDefaultsColumns());
    expect(out.map((c) => [c.nullable, c.isNullable])).toEqual([
      [false, false],
      [true, true],
    ]);
  });
});

function plainColumn(name: string, i: number) {
  return { ...addDesignerColumn(emptyModel(), i).columns[0], id: `c${i}`, name };
}

function newTableDefaultsColumns() {
  return applyNewTable(emptyModel()).columns;
}
