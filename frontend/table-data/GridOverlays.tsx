// What opens over the table-data grid: a row's menu and the record editor of one row.
import TableDataRowMenu from './TableDataRowMenu';
import { rowMenuItems } from './rowMenuItems';
import RecordEditorModal from './RecordEditorModal';
import type { EditColumn } from './editSql';
import type { TableDataGridProps } from './gridProps';

export interface MenuState {
  x: number;
  y: number;
  rowIdx: number;
  col?: string;
}

interface GridOverlaysProps extends TableDataGridProps {
  menu: MenuState | null;
  setMenu: (menu: MenuState | null) => void;
  recordIdx: number | null;
  setRecordIdx: (idx: number | null) => void;
  columnOf: (name: string) => EditColumn | undefined;
  setCell: (rowIdx: number, col: string, value: unknown) => void;
}

export function GridOverlays(props: GridOverlaysProps) {
  const { data, menu, setMenu, recordIdx, setRecordIdx, columnOf, setCell, tableName, onUpdateRow, onSelectRow } =
    props;
  return (
    <>
      {menu && data[menu.rowIdx] && (
        <TableDataRowMenu
          x={menu.x}
          y={menu.y}
          items={rowMenuItems({
            ...props,
            row: data[menu.rowIdx],
            rowIdx: menu.rowIdx,
            col: menu.col,
            column: menu.col ? columnOf(menu.col) : undefined,
            setCell,
            openRecord: setRecordIdx,
          })}
          onClose={() => setMenu(null)}
        />
      )}
      <RecordEditorModal
        {...props}
        isOpen={recordIdx !== null}
        onClose={() => setRecordIdx(null)}
        row={recordIdx !== null ? (data[recordIdx] ?? null) : null}
        rowIdx={recordIdx ?? 0}
        totalRows={data.length}
        tableName={tableName || 'Record'}
        onSaveRow={(idx, next) => onUpdateRow(idx, next)}
        onNavigateRow={(idx) => {
          if (idx < 0 || idx >= data.length) return;
          setRecordIdx(idx);
          onSelectRow(idx);
        }}
      />
    </>
  );
}
