// The editing side of the table-data grid: starting an edit with the cell's text, writing a value into a
// row, committing after a blur (unless the picker took the focus) and the editor's own keys.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import type { EditColumn, RowRecord } from './editSql';
import type { EditingCell } from './editingCell';
import { columnType, datePart } from './gridText';
import { tabMove, type FocusedCell } from './useGridKeys';

interface GridEditingInput {
  data: RowRecord[];
  displayColumns: string[];
  columnOf: (name: string) => EditColumn | undefined;
  editingCell: EditingCell | null;
  gridRef: RefObject<HTMLTableElement | null>;
  setFocused: (cell: FocusedCell | null) => void;
  onSelectRow: (idx: number | null) => void;
  onStartEditCell: (rowIdx: number, col: string, value: string) => void;
  onCommitEdit: (override?: { value: string | null }) => void;
  onCancelEdit: () => void;
  onUpdateRow: (rowIdx: number, row: RowRecord) => void;
}

export function useGridEditing({
  data,
  displayColumns,
  columnOf,
  editingCell,
  gridRef,
  setFocused,
  onSelectRow,
  onStartEditCell,
  onCommitEdit,
  onCancelEdit,
  onUpdateRow,
}: GridEditingInput) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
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

  return { pickerOpen, setPickerOpen, startEdit, setCell, commitAfterBlur, editorKeyDown };
}
