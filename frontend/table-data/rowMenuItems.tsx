// The items of the table-data grid's row menu: open the record, copy or set the clicked cell (quick
// values by the column's type), copy the row as JSON, CSV or INSERT, duplicate or delete it.
import { ROW_MENU_ICONS as I, type RowMenuItem } from './TableDataRowMenu';
import type { EditColumn, RowRecord } from './editSql';
import { copyText, columnType, nowForColumn, rowAsCsv, rowAsInsert, rowAsJson, uuidV4 } from './gridText';
import { showToast } from './deps';

export interface RowMenuInput {
  row: RowRecord;
  rowIdx: number;
  /** The clicked cell's column, when the menu was opened on a cell. */
  col?: string;
  column?: EditColumn;
  columns?: readonly EditColumn[];
  displayColumns: string[];
  tableName: string;
  engine: string;
  setCell: (rowIdx: number, col: string, value: unknown) => void;
  openRecord: (rowIdx: number) => void;
  onDuplicateRow: (row: RowRecord) => void;
  onDeleteRow: (row: RowRecord) => void;
}

export async function writeClipboard(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}

export function rowMenuItems(p: RowMenuInput): RowMenuItem[] {
  const { row, col, column } = p;
  const items: RowMenuItem[] = [
    { label: 'Open Row Details Modal...', icon: <I.Eye size={13} />, onSelect: () => p.openRecord(p.rowIdx) },
  ];
  if (col) {
    items.push(
      {
        label: `Copy Cell (${col})`,
        icon: <I.Copy size={13} />,
        separatorBefore: true,
        onSelect: () =>
          void writeClipboard(copyText(row[col], column)).then(() => showToast('Cell value copied', 'success')),
      },
      {
        label: `Paste to Cell (${col})`,
        icon: <I.Clipboard size={13} />,
        onSelect: () =>
          void navigator.clipboard
            .readText()
            .then((text) => {
              p.setCell(p.rowIdx, col, text);
              showToast(`Pasted to ${col}`, 'success');
            })
            .catch(() => showToast('Clipboard read failed', 'error')),
      },
      {
        label: 'Set to NULL',
        icon: <I.Ban size={13} />,
        onSelect: () => {
          p.setCell(p.rowIdx, col, null);
          showToast(`Set ${col} to NULL`, 'info');
        },
      },
      {
        label: "Set to Empty String ''",
        icon: <I.Type size={13} />,
        onSelect: () => {
          p.setCell(p.rowIdx, col, '');
          showToast(`Set ${col} to empty string`, 'info');
        },
      },
    );
    const type = columnType(column);
    if (type.includes('date') || type.includes('time')) {
      items.push({
        label: 'Set to NOW() Timestamp',
        icon: <I.Clock size={13} />,
        onSelect: () => {
          p.setCell(p.rowIdx, col, nowForColumn(column));
          showToast(`Set ${col} to NOW()`, 'info');
        },
      });
    }
    items.push({
      label: 'Set to UUID',
      icon: <I.Hash size={13} />,
      onSelect: () => {
        p.setCell(p.rowIdx, col, uuidV4());
        showToast(`Set ${col} to UUID`, 'info');
      },
    });
  }
  items.push(
    {
      label: 'Copy Row as JSON',
      icon: <I.FileJson size={13} />,
      separatorBefore: true,
      onSelect: () => void writeClipboard(rowAsJson(row)).then(() => showToast('Row copied as JSON', 'success')),
    },
    {
      label: 'Copy Row as CSV',
      icon: <I.FileText size={13} />,
      onSelect: () =>
        void writeClipboard(rowAsCsv(row, p.displayColumns)).then(() => showToast('Row copied as CSV', 'success')),
    },
    {
      label: 'Copy as SQL INSERT',
      icon: <I.Code size={13} />,
      onSelect: () =>
        void writeClipboard(
          rowAsInsert(row, {
            table: p.tableName || 'table',
            engine: p.engine,
            displayColumns: p.displayColumns,
            columns: p.columns,
          }),
        ).then(() => showToast('SQL INSERT copied', 'success')),
    },
    { label: 'Duplicate Row', icon: <I.Files size={13} />, onSelect: () => p.onDuplicateRow(row) },
    {
      label: 'Delete Row',
      icon: <I.Trash2 size={13} />,
      danger: true,
      separatorBefore: true,
      onSelect: () => p.onDeleteRow(row),
    },
  );
  return items;
}
