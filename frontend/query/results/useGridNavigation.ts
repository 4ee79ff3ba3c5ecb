// The result grid's keyboard: the grid is one tab stop and its active cell (`aria-activedescendant`) moves
// with the arrows, Page Up/Down and Home/End, scrolling a row below or above the fold into view so that it
// is drawn; Enter or F2 edits the cell. A click selects a cell too.
import { useState, type KeyboardEvent } from 'react';
import { ROW_HEIGHT, cellId } from './ResultsGridRow';
import type { CellRef } from './gridTypes';

interface Navigation {
  gridId: string;
  columns: readonly string[];
  /** The row positions of the shown page, in their drawn order. */
  pagePositions: readonly number[];
  /** While a cell is edited the keys belong to its edit box. */
  editing: boolean;
  startEdit: (pos: number, column: string) => void;
}

export function useGridNavigation({ gridId, columns, pagePositions, editing, startEdit }: Navigation) {
  const [selected, setSelected] = useState<CellRef | null>(null);

  const activeIndex = selected ? pagePositions.indexOf(selected.pos) : -1;
  const activeColumn = selected ? columns.indexOf(selected.column) : -1;
  const activeId = activeIndex >= 0 && activeColumn >= 0 ? cellId(gridId, selected!.pos, activeColumn) : undefined;

  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (e.target !== e.currentTarget || editing || pagePositions.length === 0 || columns.length === 0) return;
    const box = e.currentTarget.parentElement;
    const head = box?.querySelector('thead')?.getBoundingClientRect().height ?? ROW_HEIGHT;
    const perPage = box ? Math.max(1, Math.floor((box.clientHeight - head) / ROW_HEIGHT)) : 10;
    const mod = e.ctrlKey || e.metaKey;
    let r = Math.max(0, activeIndex);
    let c = Math.max(0, activeColumn);
    const start = activeIndex < 0 || activeColumn < 0;
    switch (e.key) {
      case 'ArrowDown':
        if (!start) r += 1;
        break;
      case 'ArrowUp':
        if (!start) r -= 1;
        break;
      case 'ArrowRight':
        if (!start) c += 1;
        break;
      case 'ArrowLeft':
        if (!start) c -= 1;
        break;
      case 'PageDown':
        r += perPage;
        break;
      case 'PageUp':
        r -= perPage;
        break;
      case 'Home':
        c = 0;
        if (mod) r = 0;
        break;
      case 'End':
        c = columns.length - 1;
        if (mod) r = pagePositions.length - 1;
        break;
      case 'Enter':
      case 'F2':
        if (!start) startEdit(pagePositions[r], columns[c]);
        e.preventDefault();
        return;
      default:
        return;
    }
    e.preventDefault();
    r = Math.min(pagePositions.length - 1, Math.max(0, r));
    c = Math.min(columns.length - 1, Math.max(0, c));
    setSelected({ pos: pagePositions[r], column: columns[c] });
    if (box) {
      const top = r * ROW_HEIGHT;
      if (top < box.scrollTop) box.scrollTop = top;
      else if (top + ROW_HEIGHT + head > box.scrollTop + box.clientHeight)
        box.scrollTop = top + ROW_HEIGHT + head - box.clientHeight;
    }
  };

  return { selected, select: setSelected, activeId, onKeyDown };
}
