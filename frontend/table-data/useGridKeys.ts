// The table-data grid's window keys, while its tab is the visible one and no cell is being edited:
// copy (the focused cell, else the selected row as JSON) and paste into the focused cell; arrows, Tab
// and Shift+Tab move the focus (selecting its row), Enter edits the focused cell, Escape drops the focus.
// The column headings are the grid's first row (HEADINGS): ArrowUp from the first row reaches them, and
// Enter or Space there sorts by that column.
// The moving keys belong to the grid only while the keyboard focus is on it (or on nothing): a focused
// control elsewhere keeps its own keys, and Tab leaves the grid past its first or last cell or once
// Escape has dropped the focused cell.
import { useEffect, type RefObject } from 'react';
import { showToast } from './deps';
import type { EditColumn, RowRecord } from './editSql';
import type { EditingCell } from './editingCell';
import { copyText, rowAsJson, truncateForToast } from './gridText';
import { writeClipboard } from './rowMenuItems';
import { isInsideHiddenPanel } from './visibility';

export interface FocusedCell {
  /** The data row, or HEADINGS for the column headings. */
  row: number;
  col: number;
}

/** The row of the column headings, above the first data row. */
export const HEADINGS = -1;

const isTypingTarget = (el: EventTarget | null) =>
  el instanceof HTMLElement && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);

interface GridKeysInput {
  rootRef: RefObject<HTMLDivElement | null>;
  focused: FocusedCell | null;
  setFocused: (cell: FocusedCell | null) => void;
  selectedRowIdx: number | null;
  editingCell: EditingCell | null;
  data: RowRecord[];
  displayColumns: string[];
  columnOf: (name: string) => EditColumn | undefined;
  onSelectRow: (idx: number | null) => void;
  startEdit: (rowIdx: number, col: string) => void;
  setCell: (rowIdx: number, col: string, value: unknown) => void;
  onToggleSort: (col: string) => void;
}

export function useGridKeys({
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
  onToggleSort,
}: GridKeysInput): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!rootRef.current || isInsideHiddenPanel(rootRef.current) || editingCell) return;
      if (e.ctrlKey || e.metaKey) {
        if (isTypingTarget(document.activeElement)) return;
        const key = e.key.toLowerCase();
        if (focused?.row === HEADINGS) return;
        if (key === 'c') {
          if (focused) {
            const col = displayColumns[focused.col];
            const text = copyText(data[focused.row]?.[col], columnOf(col));
            void writeClipboard(text).then(() => showToast(`Copied: ${truncateForToast(text)}`, 'info'));
          } else if (selectedRowIdx !== null && data[selectedRowIdx]) {
            void writeClipboard(rowAsJson(data[selectedRowIdx])).then(() => showToast('Copied row as JSON', 'info'));
          }
        } else if (key === 'v' && focused) {
          const col = displayColumns[focused.col];
          const row = focused.row;
          navigator.clipboard
            .readText()
            .then((text) => {
              setCell(row, col, text);
              showToast(`Pasted to ${col}`, 'success');
            })
            .catch((err) => console.error('Clipboard read failed', err));
        }
        return;
      }
      if (isTypingTarget(e.target) || isTypingTarget(document.activeElement) || displayColumns.length === 0) return;
      const active = document.activeElement;
      if (active && active !== document.body && !rootRef.current.contains(active)) return;
      if (e.key === 'Tab' && !focused) return;
      // An empty table still has its headings.
      const current: FocusedCell = focused ?? { row: data.length ? (selectedRowIdx ?? 0) : HEADINGS, col: 0 };
      const lastCol = displayColumns.length - 1;
      const lastRow = data.length - 1;
      const move = (next: FocusedCell) => {
        setFocused(next);
        if (next.row !== HEADINGS && (next.row !== current.row || selectedRowIdx !== next.row)) onSelectRow(next.row);
      };
      if (current.row === HEADINGS && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        onToggleSort(displayColumns[current.col]);
        setFocused(current);
        return;
      }
      switch (e.key) {
        case 'ArrowUp':
          e.preventDefault();
          move({ row: Math.max(HEADINGS, current.row - 1), col: current.col });
          break;
        case 'ArrowDown':
          e.preventDefault();
          move({ row: Math.min(lastRow, current.row + 1), col: current.col });
          break;
        case 'ArrowLeft':
          e.preventDefault();
          setFocused({ row: current.row, col: Math.max(0, current.col - 1) });
          break;
        case 'ArrowRight':
          e.preventDefault();
          setFocused({ row: current.row, col: Math.min(lastCol, current.col + 1) });
          break;
        case 'Tab': {
          const next = tabMove(current, e.shiftKey, lastRow, lastCol);
          if (next) {
            e.preventDefault();
            move(next);
          }
          break;
        }
        case 'Enter':
          e.preventDefault();
          startEdit(current.row, displayColumns[current.col]);
          setFocused(current);
          break;
        case 'Escape':
          setFocused(null);
          break;
        default:
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [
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
    onToggleSort,
  ]);
}

export function tabMove(current: FocusedCell, back: boolean, lastRow: number, lastCol: number): FocusedCell | null {
  if (!back) {
    if (current.col < lastCol) return { row: current.row, col: current.col + 1 };
    if (current.row < lastRow) return { row: current.row + 1, col: 0 };
    return null;
  }
  if (current.col > 0) return { row: current.row, col: current.col - 1 };
  if (current.row > 0) return { row: current.row - 1, col: lastCol };
  return null;
}
