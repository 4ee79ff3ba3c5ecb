// The shapes the results grid and its hooks share.
import type { GridRow } from './gridPipeline';

export interface GridField {
  name: string;
  columnType?: string;
}

/** A cell by its row's position in the result and its column. */
export interface CellRef {
  pos: number;
  column: string;
}

/**
 * Reports an edit. Answer false (or reject) when the change could not be written: the grid then
 * puts the old value back.
 */
export type CellChangeHandler = (
  rowPosition: number,
  column: string,
  newValue: string | null,
  oldRow: GridRow,
  /** `exact`: a revert, whose value must be written back exactly as it was read. */
  options?: { exact?: boolean },
) => Promise<boolean | void> | boolean | void;

/** Writes a value into a cell and hands it to the grid's owner; the old value comes back if that fails. */
export type CellWrite = (
  pos: number,
  column: string,
  value: string | null,
  options?: { exact?: boolean },
) => Promise<void>;
