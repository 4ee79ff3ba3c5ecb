// The cell being edited in the table-data grid, and whether a drawn cell is that one: rows may move
// (a draft added above) while the editor is open, so a row is recognised by its key where it has one.
import type { RowRecord } from './editSql';

export interface EditingCell {
  /** Position of the row when editing started; rows may move (a draft added above) before the commit. */
  rowIdx: number;
  col: string;
  /** The edited row's `__rowKey`: the commit finds the row by it, never by position. */
  rowKey?: string;
  /** The text the editor opened with: leaving it unchanged changes nothing. */
  startText?: string;
}

/** Whether the cell editor belongs to this drawn cell (by the row's identity when it has one). */
export function isEditingCell(editing: EditingCell | null, row: RowRecord, rowIdx: number, col: string): boolean {
  if (!editing || editing.col !== col) return false;
  return editing.rowKey !== undefined ? editing.rowKey === row.__rowKey : editing.rowIdx === rowIdx;
}
