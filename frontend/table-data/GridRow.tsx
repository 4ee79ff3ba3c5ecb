// One data row of the table-data grid: its number (the row header) and its cells, each shown as text or,
// while it is edited, as the cell editor.
import type { KeyboardEvent, RefObject } from 'react';
import type { EditColumn, RowRecord } from './editSql';
import { cellText, isSensitiveColumn, temporalKind } from './gridText';
import { isEditingCell, type EditingCell } from './editingCell';
import { CellEditor } from './CellEditor';
import type { FocusedCell } from './useGridKeys';
import type { useGridEditing } from './useGridEditing';

export interface GridRowProps {
  row: RowRecord;
  rowIdx: number;
  gridId: string;
  height: number;
  displayColumns: string[];
  columnOf: (name: string) => EditColumn | undefined;
  pending: boolean;
  selected: boolean;
  focused: FocusedCell | null;
  editingCell: EditingCell | null;
  editValue: string;
  editInputRef: RefObject<HTMLInputElement | null>;
  editing: ReturnType<typeof useGridEditing>;
  privacyMode: boolean;
  hovered: string | null;
  setHovered: (cell: string | null) => void;
  onSelectRow: (idx: number) => void;
  setFocused: (cell: FocusedCell) => void;
  onEditValueChange: (text: string) => void;
  onCommitEdit: (override?: { value: string | null }) => void;
  onCancelEdit: () => void;
  openRecord: (rowIdx: number) => void;
  openMenu: (menu: { x: number; y: number; rowIdx: number; col?: string }) => void;
}

const PRIVACY_TITLE = 'Privacy Mode active: Sensitive data blurred (Hover to peek)';

export function GridRow(p: GridRowProps) {
  const { row, rowIdx, displayColumns, editing, privacyMode } = p;
  const background = row.__isNew
    ? 'rgba(26, 127, 55, 0.14)'
    : p.pending
      ? 'rgba(212, 167, 44, 0.18)'
      : p.selected
        ? 'var(--blue-bg)'
        : rowIdx % 2 === 1
          ? 'var(--bg-subbar)'
          : undefined;
  return (
    <tr
      style={{ height: p.height, background }}
      data-row-index={rowIdx}
      aria-rowindex={rowIdx + 2}
      aria-selected={p.selected}
      onClick={() => p.onSelectRow(rowIdx)}
      onContextMenu={(e) => {
        e.preventDefault();
        p.onSelectRow(rowIdx);
        p.openMenu({ x: e.clientX, y: e.clientY, rowIdx });
      }}
    >
      <td
        role="rowheader"
        className="border-b border-r px-2 text-right"
        style={{
          borderColor: 'var(--border-light)',
          color: p.pending ? '#b45309' : 'var(--text-muted)',
          fontWeight: p.pending ? 700 : undefined,
        }}
        title="Right-click or double-click to view row modal"
        onDoubleClick={() => p.openRecord(rowIdx)}
      >
        {row.__isNew ? '*' : rowIdx + 1}
      </td>
      {displayColumns.map((col, colIdx) => {
        const column = p.columnOf(col);
        const value = row[col];
        const isNull = value === null || value === undefined;
        const sensitive = privacyMode && isSensitiveColumn(col);
        const blurred = sensitive && p.hovered !== `${rowIdx}:${col}`;
        const choose = () => {
          p.onSelectRow(rowIdx);
          p.setFocused({ row: rowIdx, col: colIdx });
        };
        return (
          <td
            key={col}
            id={`${p.gridId}-${rowIdx}-${colIdx}`}
            data-cell={`${rowIdx}:${colIdx}`}
            className="max-w-[360px] border-b border-r px-2"
            style={{
              borderColor: 'var(--border-light)',
              outline: p.focused?.row === rowIdx && p.focused.col === colIdx ? '2px solid var(--blue)' : undefined,
              outlineOffset: -2,
            }}
            onClick={(e) => {
              e.stopPropagation();
              choose();
            }}
            onDoubleClick={() => editing.startEdit(rowIdx, col)}
            onContextMenu={(e) => {
              e.preventDefault();
              e.stopPropagation();
              choose();
              p.openMenu({ x: e.clientX, y: e.clientY, rowIdx, col });
            }}
            onMouseEnter={privacyMode ? () => p.setHovered(`${rowIdx}:${col}`) : undefined}
            onMouseLeave={privacyMode ? () => p.setHovered(null) : undefined}
            title={sensitive ? PRIVACY_TITLE : undefined}
          >
            {isEditingCell(p.editingCell, row, rowIdx, col) ? (
              <CellEditor
                label={`${col}, row ${rowIdx + 1}`}
                inputRef={p.editInputRef}
                value={p.editValue}
                kind={temporalKind(column)}
                pickerOpen={editing.pickerOpen}
                setPickerOpen={editing.setPickerOpen}
                onChange={p.onEditValueChange}
                onBlur={editing.commitAfterBlur}
                onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => editing.editorKeyDown(e, rowIdx, colIdx)}
                onCommit={p.onCommitEdit}
                onCancel={p.onCancelEdit}
              />
            ) : (
              <div
                className="truncate"
                style={{
                  color: isNull ? 'var(--text-muted)' : undefined,
                  fontStyle: isNull ? 'italic' : undefined,
                  filter: blurred ? 'blur(4.5px)' : undefined,
                  userSelect: sensitive ? 'none' : undefined,
                }}
              >
                {cellText(value, column)}
              </div>
            )}
          </td>
        );
      })}
    </tr>
  );
}
