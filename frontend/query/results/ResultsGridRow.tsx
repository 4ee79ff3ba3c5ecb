// One drawn row of the results grid. Rows are memoised: a page change, a scroll or a selection renders
// only the rows whose props changed, and a plain cell is its text alone (extra elements only where a
// cell shows a button or a badge), so a screen of rows costs few elements to build, style and lay out.
import { memo } from 'react';
import { RotateCcw } from 'lucide-react';
import { isJsonCellText } from './exports';
import type { GridRow } from './gridPipeline';

export const ROW_HEIGHT = 28;

export const cellKey = (pos: number, column: string) => `${pos}\u0000${column}`;

/** The element id of a drawn cell (the grid points at its active cell by this id). */
export const cellId = (gridId: string, pos: number, columnIndex: number) => `${gridId}-r${pos}-c${columnIndex}`;

/** What a row asks of the grid; one object for the grid's life, so rows stay memoised. */
export interface RowActions {
  select(pos: number, column: string): void;
  startEdit(pos: number, column: string): void;
  changeEditText(text: string): void;
  commitEdit(): void;
  cancelEdit(): void;
  revert(pos: number, column: string): void;
  openJson(column: string, raw: string): void;
}

interface RowProps {
  pos: number;
  /** The row number shown in the first column (1-based over the whole result). */
  number: number;
  /** The row's place among the grid's rows, its header row being 1. */
  rowIndex: number;
  gridId: string;
  row: GridRow;
  columns: readonly string[];
  cellText: (pos: number, column: string) => string;
  /** Columns of this row in the states below; null where none of the row's cells is. */
  selectedColumn: string | null;
  editingColumn: string | null;
  copiedColumn: string | null;
  /** The edit box's text, for the row being edited only. */
  editText: string;
  edited: ReadonlySet<string>;
  /** Whether an edited cell offers "Revert change". */
  canRevert: boolean;
  actions: RowActions;
}

const CELL = 'max-w-[300px] cursor-default truncate border-r border-[var(--border-light)] px-2';
/** How the cells are used: the tooltip of the grid's body and the grid's description, so a reader hears it
 *  once when the grid takes the focus, not again at every cell. */
export const CELL_TITLE = 'Click to select/copy (Ctrl+C) • Double-click to EDIT';

function ResultsGridRow(p: RowProps) {
  const { pos, row, actions } = p;
  return (
    <tr
      style={{ height: ROW_HEIGHT }}
      className="odd:bg-[var(--bg-card)]"
      data-row-position={pos}
      aria-rowindex={p.rowIndex}
    >
      <td role="rowheader" className="border-r border-[var(--border-light)] px-2 text-right text-[var(--text-muted)]">
        {p.number}
      </td>
      {p.columns.map((c, ci) => {
        const v = row[c];
        const isEditing = p.editingColumn === c;
        const isEdited = p.edited.size > 0 && p.edited.has(cellKey(pos, c));
        const missing = v === null || v === undefined;
        const value = missing ? <span className="italic text-amber-600">NULL</span> : p.cellText(pos, c);
        const copied = p.copiedColumn === c;
        const revert = isEdited && p.canRevert;
        const json = isJsonCellText(v);
        let content: React.ReactNode;
        if (isEditing) {
          content = (
            <input
              autoFocus
              className="w-full bg-[var(--bg-window)] px-1 outline outline-1 outline-[var(--blue)]"
              value={p.editText}
              onFocus={(e) => e.currentTarget.select()}
              onChange={(e) => actions.changeEditText(e.target.value)}
              onBlur={actions.commitEdit}
              aria-label={`Edit ${c}`}
              onKeyDown={(e) => {
                if (e.key !== 'Enter' && e.key !== 'Escape') return;
                // The keyboard goes on in the grid once the edit ends.
                const grid = e.currentTarget.closest<HTMLElement>('[role="grid"]');
                if (e.key === 'Enter') actions.commitEdit();
                else actions.cancelEdit();
                e.preventDefault();
                // Once the edit box is gone (moving the focus now would blur it into a second commit).
                setTimeout(() => {
                  const now = document.activeElement;
                  if (!now || now === document.body) grid?.focus({ preventScroll: true });
                }, 0);
              }}
            />
          );
        } else if (!json && !copied && !revert) {
          content = value;
        } else {
          content = (
            <span className="flex items-center gap-1">
              {json && (
                <button
                  title="Open formatted JSON Viewer"
                  tabIndex={-1}
                  className="rounded bg-[var(--blue-bg)] px-1 text-[10px] text-[var(--blue)]"
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.openJson(c, v as string);
                  }}
                >
                  JSON
                </button>
              )}
              {missing ? value : <span className="truncate">{value}</span>}
              {copied && <span className="rounded bg-[var(--green)] px-1 text-[10px] text-white">Copied</span>}
              {revert && (
                <button
                  title="Revert change"
                  aria-label="Revert change"
                  tabIndex={-1}
                  onClick={(e) => {
                    e.stopPropagation();
                    actions.revert(pos, c);
                  }}
                >
                  <RotateCcw size={10} />
                </button>
              )}
            </span>
          );
        }
        return (
          <td
            key={c}
            id={cellId(p.gridId, pos, ci)}
            aria-selected={p.selectedColumn === c}
            className={`${CELL} ${p.selectedColumn === c ? 'outline outline-1 outline-[var(--blue)]' : ''} ${isEdited ? 'bg-amber-500/20' : ''}`}
            onClick={() => actions.select(pos, c)}
            onDoubleClick={() => actions.startEdit(pos, c)}
          >
            {content}
          </td>
        );
      })}
    </tr>
  );
}

export default memo(ResultsGridRow);
