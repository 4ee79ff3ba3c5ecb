// The result grid's keyboard: the grid is one tab stop and its active cell (`aria-activedescendant`) moves
// with the arrows, Page Up/Down and Home/End, scrolling a row below or above the fold into view so that it
// is drawn; Enter or F2 edits a cell. The column headings are the row above the first: there Enter or
// Space sorts and Alt+ArrowDown opens the column's filter. A click selects a cell too.
import { useState, type KeyboardEvent } from 'react';
import { ROW_HEIGHT, cellId } from './ResultsGridRow';
import { HEAD, moveActive } from './gridKeys';
import type { CellRef } from './gridTypes';

/** The element id of a column's heading cell. */
export const headId = (gridId: string, columnIndex: number) => `${gridId}-h${columnIndex}`;

interface Navigation {
  gridId: string;
  columns: readonly string[];
  /** The row positions of the shown page, in their drawn order. */
  pagePositions: readonly number[];
  /** While a cell is edited the keys belong to its edit box. */
  editing: boolean;
  startEdit: (pos: number, column: string) => void;
  sort: (column: string) => void;
  openFilter: (column: string) => void;
}

export function useGridNavigation({
  gridId,
  columns,
  pagePositions,
  editing,
  startEdit,
  sort,
  openFilter,
}: Navigation) {
  // The active cell: a row's cell, or a heading (its `pos` HEAD).
  const [active, setActive] = useState<CellRef | null>(null);

  const col = active ? columns.indexOf(active.column) : -1;
  const row = !active ? -1 : active.pos === HEAD ? HEAD : pagePositions.indexOf(active.pos);
  const shown = col >= 0 && (row >= 0 || row === HEAD);
  const activeId = !shown ? undefined : row === HEAD ? headId(gridId, col) : cellId(gridId, active!.pos, col);

  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (e.target !== e.currentTarget || editing || columns.length === 0) return;
    const inHead = shown && row === HEAD;
    if (e.key === 'Enter' || e.key === ' ' || e.key === 'F2' || (e.altKey && e.key === 'ArrowDown')) {
      if (shown && inHead && e.key !== 'F2') {
        if (e.key === 'ArrowDown') openFilter(columns[col]);
        else sort(columns[col]);
      } else if (shown && !inHead && (e.key === 'Enter' || e.key === 'F2')) startEdit(active!.pos, columns[col]);
      else if (e.key === ' ' || e.key === 'ArrowDown') return;
      e.preventDefault();
      return;
    }
    const box = e.currentTarget.parentElement;
    const head = box?.querySelector('thead')?.getBoundingClientRect().height ?? ROW_HEIGHT;
    const perPage = box ? Math.max(1, Math.floor((box.clientHeight - head) / ROW_HEIGHT)) : 10;
    const to = moveActive(e.key, e.ctrlKey || e.metaKey, shown ? { row, col } : null, {
      rows: pagePositions.length,
      cols: columns.length,
      perPage,
    });
    if (!to) return;
    e.preventDefault();
    setActive({ pos: to.row === HEAD ? HEAD : pagePositions[to.row], column: columns[to.col] });
    if (box && to.row !== HEAD) {
      const top = to.row * ROW_HEIGHT;
      if (top < box.scrollTop) box.scrollTop = top;
      else if (top + ROW_HEIGHT + head > box.scrollTop + box.clientHeight)
        box.scrollTop = top + ROW_HEIGHT + head - box.clientHeight;
    }
  };

  return {
    /** The active row cell (copy and paste act on it); none while a heading is active. */
    selected: active && active.pos !== HEAD ? active : null,
    /** The column whose heading is active. */
    headColumn: shown && row === HEAD ? columns[col] : null,
    select: setActive,
    activeId,
    onKeyDown,
  };
}
