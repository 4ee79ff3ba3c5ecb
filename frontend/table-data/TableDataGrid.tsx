// The editable grid of a table-data tab: sticky header with sort marks, virtualised rows, in-place
// cell editing, keyboard navigation, the row menu and the privacy blur.
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { useVirtualRows } from './deps';
import type { PendingRowMap, EditColumn, RowRecord } from './editSql';
import type { OrderRow } from './queryBuilders';
import { cellText, columnType, datePart, isSensitiveColumn, temporalKind } from './gridText';
import TableDataRowMenu, { type RowMenuItem } from './TableDataRowMenu';
import { rowMenuItems } from './rowMenuItems';
import RecordEditorModal from './RecordEditorModal';
import { tabMove, useGridKeys, type FocusedCell } from './useGridKeys';
import { isEditingCell, type EditingCell } from './editingCell';
import { CellEditor } from './CellEditor';
import { GridError, GridHeader, GridLoading } from './GridParts';

export const ROW_HEIGHT = 28;

export interface TableDataGridProps {
  loading: boolean;
  /** Which page of which query the rows are; a new one is shown from its top. */
  rowsKey?: string;
  error: string | null;
  data: RowRecord[];
  displayColumns: string[];
  columns: EditColumn[];
  primaryKeyCol: string;
  selectedRowIdx: number | null;
  editingCell: EditingCell | null;
  editValue: string;
  dirtyRows: PendingRowMap;
  editInputRef: RefObject<HTMLInputElement | null>;
  onSelectRow: (idx: number | null) => void;
  onStartEditCell: (rowIdx: number, col: string, value: string) => void;
  onEditValueChange: (text: string) => void;
  onCommitEdit: (override?: { value: string | null }) => void;
  onCancelEdit: () => void;
  onReload: () => void;
  theme?: string;
  tableName: string;
  database: string;
  engine: string;
  privacyMode?: boolean;
  onUpdateRow: (rowIdx: number, row: RowRecord) => void;
  onDeleteRow: (row: RowRecord) => void;
  onDuplicateRow: (row: RowRecord) => void;
  activeOrders: OrderRow[];
  onToggleSort: (col: string) => void;
}

interface MenuState {
  x: number;
  y: number;
  rowIdx: number;
  col?: string;
}

export default function TableDataGrid(props: TableDataGridProps) {
  const {
    loading,
    error,
    data,
    displayColumns,
    columns,
    primaryKeyCol,
    selectedRowIdx,
    editingCell,
    editValue,
    dirtyRows,
    editInputRef,
    onSelectRow,
    onStartEditCell,
    onEditValueChange,
    onCommitEdit,
    onCancelEdit,
    onReload,
    tableName,
    database,
    engine,
    privacyMode = false,
    onUpdateRow,
    onDeleteRow,
    onDuplicateRow,
    activeOrders,
    onToggleSort,
    rowsKey,
  } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLTableElement>(null);
  const gridId = useId();
  const [focused, setFocused] = useState<FocusedCell | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [recordIdx, setRecordIdx] = useState<number | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [hovered, setHovered] = useState<string | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const columnOf = useCallback((name: string) => columns.find((c) => c.name === name), [columns]);
  const win = useVirtualRows({ totalCount: data.length, rowHeight: ROW_HEIGHT, overscan: 10, listKey: rowsKey });
  const scrollRef = win.element;

  useEffect(() => setPickerOpen(false), [editingCell?.rowIdx, editingCell?.col]);
  // What a delayed blur commit checks against (see commitAfterBlur).
  const editingRef = useRef(editingCell);
  editingRef.current = editingCell;
  const commitRef = useRef(onCommitEdit);
  commitRef.current = onCommitEdit;
  useEffect(
    () => () => {
      if (blurTimer.current) clearTimeout(blurTimer.current);
    },
    [],
  );

  const startEdit = useCallback(
    (rowIdx: number, col: string) => {
      const value = data[rowIdx]?.[col];
      let text =
        value === null || value === undefined
          ? 'NULL'
          : typeof value === 'object'
            ? JSON.stringify(value)
            : String(value);
      if (columnType(columnOf(col)) === 'date' && text !== 'NULL') text = datePart(text);
      onStartEditCell(rowIdx, col, text);
    },
    [data, columnOf, onStartEditCell],
  );

  const setCell = useCallback(
    (rowIdx: number, col: string, value: unknown) => {
      const row = data[rowIdx];
      if (!row) return;
      onUpdateRow(rowIdx, { ...row, [col]: value });
    },
    [data, onUpdateRow],
  );

  // Bring the focused cell into view; an undrawn row is reached through the scroll position.
  useEffect(() => {
    if (!focused) return;
    const el = rootRef.current?.querySelector<HTMLElement>(`[data-cell="${focused.row}:${focused.col}"]`);
    if (el) el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    else if (scrollRef.current) scrollRef.current.scrollTop = focused.row * ROW_HEIGHT;
  }, [focused, scrollRef]);

  useGridKeys({
    rootRef,
    focused,
    setFocused,
    selectedRowIdx,
    editingCell,
    data,
    displayColumns,
    columnOf,
    onSelectRow,
    startEdit,
    setCell,
  });

  if (loading) return <GridLoading />;
  if (error) return <GridError error={error} onReload={onReload} />;

  const commitAndMove = (next: FocusedCell | null) => {
    onCommitEdit();
    if (next) {
      setFocused(next);
      onSelectRow(next.row);
    }
  };

  // A blur commits after 150 ms unless the picker took the focus; by then the edit may have been
  // cancelled or replaced by another one, and then it must not touch anything.
  const commitAfterBlur = () => {
    if (pickerOpen) return;
    const cell = editingCell;
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(() => {
      if (editingRef.current === cell) commitRef.current();
    }, 150);
  };

  const editorKeyDown = (e: KeyboardEvent<HTMLInputElement>, rowIdx: number, colIdx: number) => {
    // The editor's keys end here: the grid's window keys must not act on them again.
    if (e.key === 'Enter' || e.key === 'Tab' || e.key === 'Escape') {
      e.stopPropagation();
      // The keyboard goes on in the grid once the editor is gone.
      setTimeout(() => {
        const now = document.activeElement;
        if (!now || now === document.body) gridRef.current?.focus({ preventScroll: true });
      }, 0);
    }
    if (e.key === 'Enter') {
      e.preventDefault();
      commitAndMove(rowIdx < data.length - 1 ? { row: rowIdx + 1, col: colIdx } : null);
    } else if (e.key === 'Tab') {
      e.preventDefault();
      commitAndMove(tabMove({ row: rowIdx, col: colIdx }, e.shiftKey, data.length - 1, displayColumns.length - 1));
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onCancelEdit();
    }
  };

  const menuItems = (m: MenuState): RowMenuItem[] =>
    rowMenuItems({
      row: data[m.rowIdx],
      rowIdx: m.rowIdx,
      col: m.col,
      column: m.col ? columnOf(m.col) : undefined,
      columns,
      displayColumns,
      tableName,
      engine,
      setCell,
      openRecord: setRecordIdx,
      onDuplicateRow,
      onDeleteRow,
    });

  const rows = data.slice(win.startIndex, win.endIndex);

  return (
    <div ref={rootRef} className="relative flex h-full min-h-0 flex-col" data-testid="table-data-grid">
      <div ref={win.ref} className="min-h-0 flex-1 overflow-auto">
        <table
          ref={gridRef}
          className="focus-ring-inset min-w-full border-separate border-spacing-0 text-xs"
          role="grid"
          aria-label={tableName ? `Data of ${tableName}` : 'Table data'}
          aria-rowcount={data.length + 1}
          aria-colcount={displayColumns.length + 1}
          tabIndex={0}
          aria-activedescendant={
            focused && focused.row >= win.startIndex && focused.row < win.endIndex
              ? `${gridId}-${focused.row}-${focused.col}`
              : undefined
          }
          onKeyDown={(e) => {
            if (e.target !== e.currentTarget || !focused) return;
            if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
              e.preventDefault();
              const cell = e.currentTarget.querySelector(`[data-cell="${focused.row}:${focused.col}"]`);
              const r = cell?.getBoundingClientRect();
              setMenu({
                x: r ? r.left : 0,
                y: r ? r.bottom : 0,
                rowIdx: focused.row,
                col: displayColumns[focused.col],
              });
            }
          }}
          data-testid="table-data-table"
        >
          <GridHeader
            displayColumns={displayColumns}
            columnOf={columnOf}
            activeOrders={activeOrders}
            onToggleSort={onToggleSort}
          />
          <tbody>
            {data.length === 0 && (
              <tr>
                <td
                  colSpan={displayColumns.length + 1}
                  className="px-4 py-10 text-center"
                  style={{ color: 'var(--text-muted)' }}
                >
                  <div className="font-semibold">Table is empty (0 records)</div>
                  <div className="mt-1">
                    Click <b>+ Insert</b> or <b>Add Row</b> in the toolbar above to add new data
                  </div>
                </td>
              </tr>
            )}
            {win.topSpacerHeight > 0 && <tr aria-hidden="true" style={{ height: win.topSpacerHeight }} />}
            {rows.map((row, i) => {
              const rowIdx = win.startIndex + i;
              const key = row.__rowKey ?? String(rowIdx);
              const pending = dirtyRows.has(key);
              const selected = selectedRowIdx === rowIdx;
              const background = row.__isNew
                ? 'rgba(26, 127, 55, 0.14)'
                : pending
                  ? 'rgba(212, 167, 44, 0.18)'
                  : selected
                    ? 'var(--blue-bg)'
                    : rowIdx % 2 === 1
                      ? 'var(--bg-subbar)'
                      : undefined;
              return (
                <tr
                  key={key}
                  style={{ height: ROW_HEIGHT, background }}
                  data-row-index={rowIdx}
                  aria-rowindex={rowIdx + 2}
                  aria-selected={selected}
                  onClick={() => onSelectRow(rowIdx)}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    onSelectRow(rowIdx);
                    setMenu({ x: e.clientX, y: e.clientY, rowIdx });
                  }}
                >
                  <td
                    role="rowheader"
                    className="border-b border-r px-2 text-right"
                    style={{
                      borderColor: 'var(--border-light)',
                      color: pending ? '#b45309' : 'var(--text-sub)',
                      fontWeight: pending ? 700 : undefined,
                    }}
                    title="Right-click or double-click to view row modal"
                    onDoubleClick={() => setRecordIdx(rowIdx)}
                  >
                    {row.__isNew ? '*' : rowIdx + 1}
                  </td>
                  {displayColumns.map((col, colIdx) => {
                    const column = columnOf(col);
                    const isEditing = isEditingCell(editingCell, row, rowIdx, col);
                    const isFocused = focused?.row === rowIdx && focused?.col === colIdx;
                    const value = row[col];
                    const blurred = privacyMode && isSensitiveColumn(col) && hovered !== `${rowIdx}:${col}`;
                    const kind = temporalKind(column);
                    return (
                      <td
                        key={col}
                        id={`${gridId}-${rowIdx}-${colIdx}`}
                        data-cell={`${rowIdx}:${colIdx}`}
                        className="max-w-[360px] border-b border-r px-2"
                        style={{
                          borderColor: 'var(--border-light)',
                          outline: isFocused ? '2px solid var(--blue)' : undefined,
                          outlineOffset: -2,
                        }}
                        onClick={(e) => {
                          e.stopPropagation();
                          onSelectRow(rowIdx);
                          setFocused({ row: rowIdx, col: colIdx });
                        }}
                        onDoubleClick={() => startEdit(rowIdx, col)}
                        onContextMenu={(e) => {
                          e.preventDefault();
                          e.stopPropagation();
                          onSelectRow(rowIdx);
                          setFocused({ row: rowIdx, col: colIdx });
                          setMenu({ x: e.clientX, y: e.clientY, rowIdx, col });
                        }}
                        onMouseEnter={privacyMode ? () => setHovered(`${rowIdx}:${col}`) : undefined}
                        onMouseLeave={privacyMode ? () => setHovered(null) : undefined}
                        title={
                          privacyMode && isSensitiveColumn(col)
                            ? 'Privacy Mode active: Sensitive data blurred (Hover to peek)'
                            : undefined
                        }
                      >
                        {isEditing ? (
                          <CellEditor
                            inputRef={editInputRef}
                            value={editValue}
                            kind={kind}
                            pickerOpen={pickerOpen}
                            setPickerOpen={setPickerOpen}
                            onChange={onEditValueChange}
                            onBlur={commitAfterBlur}
                            onKeyDown={(e) => editorKeyDown(e, rowIdx, colIdx)}
                            onCommit={onCommitEdit}
                            onCancel={onCancelEdit}
                          />
                        ) : (
                          <div
                            className="truncate"
                            style={{
                              color: value === null || value === undefined ? 'var(--text-sub)' : undefined,
                              fontStyle: value === null || value === undefined ? 'italic' : undefined,
                              filter: blurred ? 'blur(4.5px)' : undefined,
                              userSelect: privacyMode && isSensitiveColumn(col) ? 'none' : undefined,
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
            })}
            {win.bottomSpacerHeight > 0 && <tr aria-hidden="true" style={{ height: win.bottomSpacerHeight }} />}
          </tbody>
        </table>
      </div>
      {menu && data[menu.rowIdx] && (
        <TableDataRowMenu x={menu.x} y={menu.y} items={menuItems(menu)} onClose={() => setMenu(null)} />
      )}
      <RecordEditorModal
        isOpen={recordIdx !== null}
        onClose={() => setRecordIdx(null)}
        row={recordIdx !== null ? (data[recordIdx] ?? null) : null}
        rowIdx={recordIdx ?? 0}
        totalRows={data.length}
        tableName={tableName || 'Record'}
        database={database}
        engine={engine}
        columns={columns}
        displayColumns={displayColumns}
        primaryKeyCol={primaryKeyCol}
        onSaveRow={(idx, next) => onUpdateRow(idx, next)}
        onNavigateRow={(idx) => {
          if (idx < 0 || idx >= data.length) return;
          setRecordIdx(idx);
          onSelectRow(idx);
        }}
      />
    </div>
  );
}
