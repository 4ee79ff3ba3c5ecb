import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import RecordEditorModal from './RecordEditorModal';
import { appliedRow, isBitOn, workingCopy } from './recordFields';
import type { EditColumn, RowRecord } from './editSql';

const columns: EditColumn[] = [
  { name: 'id', type: 'int', primaryKey: true },
  { name: 'at', type: 'datetime(6)' },
  { name: 'span', type: 'time' },
  { name: 'day', type: 'date' },
  { name: 'flag', type: 'bit(1)' },
  { name: 'name', type: 'varchar(20)' },
];
const names = columns.map((c) => c.name);
const row: RowRecord = {
  __rowKey: 'r1',
  id: 1,
  at: '2024-05-01 10:11:12.500000',
  span: '838:59:59',
  day: '2024-05-01 09:00:00',
  flag: '0x01',
  name: 'Ann',
};

describe('record editor working copy', () => {
  test.each([
    ['a DATETIME(6) keeps its fraction', 'at', '2024-05-01T10:11:12.500000'],
    ['a long TIME stays whole', 'span', '838:59:59'],
    ['a date shows its date part', 'day', '2024-05-01'],
    ['a bit shows as read', 'flag', '0x01'],
  ])('%s', (_name, column, text) => {
    expect(workingCopy(row, names, columns)[column]).toEqual({ isNull: false, text });
  });

  test('"Apply Changes" hands back only what was changed; everything else exactly as read', () => {
    const initial = workingCopy(row, names, columns);
    expect(appliedRow(row, initial, columns, initial)).toEqual(row);
    const edited = { ...initial, name: { isNull: false, text: 'Bea' }, span: { isNull: true, text: '' } };
    expect(appliedRow(row, edited, columns, initial)).toEqual({ ...row, name: 'Bea', span: null });
    const newTime = { ...initial, at: { isNull: false, text: '2024-06-01T08:00:00' } };
    expect(appliedRow(row, newTime, columns, initial).at).toBe('2024-06-01 08:00:00');
  });

  test.each([
    ['0x01', true],
    ['0x00', false],
    ['1', true],
    ['true', true],
    ["B'1'", true],
    ['0', false],
    ['0x0101', false],
  ])('the "1" toggle for %j is lit: %s', (text, on) => {
    expect(isBitOn(text)).toBe(on);
  });
});

describe('record editor dialog', () => {
  test('a bit read as 0x01 lights "1"; applying with one field changed keeps the others whole', () => {
    const onSaveRow = vi.fn();
    render(
      <RecordEditorModal
        isOpen
        onClose={() => {}}
        row={row}
        rowIdx={0}
        totalRows={1}
        tableName="t"
        database="d"
        engine="mysql"
        columns={columns}
        displayColumns={names}
        primaryKeyCol="id"
        onSaveRow={onSaveRow}
        onNavigateRow={() => {}}
      />,
    );
    const flag = document.querySelector('[data-field="flag"]') as HTMLElement;
    const lit = (label: string) => within(flag).getByText(label).closest('button')?.style.background;
    expect(lit("1 (b'1')")).toBe('var(--blue-bg)');
    expect(lit("0 (b'0')")).toBe('');
    fireEvent.change(screen.getByDisplayValue('Ann'), { target: { value: 'Bea' } });
    fireEvent.click(screen.getByText('Apply Changes'));
    expect(onSaveRow).toHaveBeenCalledWith(0, { ...row, name: 'Bea' });
  });
});
