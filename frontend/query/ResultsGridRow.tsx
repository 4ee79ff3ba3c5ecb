// One drawn row of the results grid. Rows are memoised: a page change, a scroll or a selection renders
// only the rows whose props changed, and a plain cell is its text alone (extra elements only where a
// cell shows a button or a badge), so a screen of rows costs few elements to build, style and lay out.
import { memo } from 'react';
import { RotateCcw } from 'lucide-react';
import { isJsonCellText } from './exports';
import type { GridRow } from './gridPipeline';

export const ROW_HEIGHT = 28;

export const cellKey = (pos: number, column: string) => `${pos}\u0000${column}`;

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
const CELL_TITLE = 'Click to select/copy (Ctrl+C) • Double-click to EDIT';

function ResultsGridRow(p: RowProps) {
  const { pos, row, actions } = p;
  return (
    <tr style={{ height: ROW_HEIGHT }} className="odd:bg-[var(--bg-card)]" data-row-position={pos}>
      <td className="border-r border-[var(--border-light)] px-2 text-right text-[var(--text-muted)]">{p.number}</td>
      {p.columns.map((c) => {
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
              onKeyDown={(e) => {
                if (e.key === 'Enter') actions.commitEdit();
                else if (e.key === 'Escape') actions.cancelEdit();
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
            className={`${CELL} ${p.selectedColumn === c ? 'outline outline-1 outline-[var(--blue)]' : ''} ${isEdited ? 'bg-amber-500/20' : ''}`}
            title={CELL_TITLE}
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
