// Where a key moves the result grid's active cell. Rows are counted on the shown page; the heading row is
// HEAD, above the first row: ArrowUp from the first row reaches it and ArrowDown leaves it.

export const HEAD = -1;

export interface GridPlace {
  row: number;
  col: number;
}

export interface GridSize {
  rows: number;
  cols: number;
  /** Rows that fit in the view, the step of Page Up and Page Down. */
  perPage: number;
}

const MOVES = new Set(['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'PageDown', 'PageUp', 'Home', 'End']);

/**
 * The place a move key leads to from `at` (none yet: the first arrow lands on the first cell), or null
 * for a key that moves nothing. Ctrl+Home and Ctrl+End go to the first and last row.
 */
export function moveActive(key: string, mod: boolean, at: GridPlace | null, size: GridSize): GridPlace | null {
  if (!MOVES.has(key) || size.cols === 0) return null;
  const start = at === null;
  let r = at ? at.row : size.rows > 0 ? 0 : HEAD;
  let c = at ? at.col : 0;
  const arrow = !start;
  switch (key) {
    case 'ArrowDown':
      if (arrow) r += 1;
      break;
    case 'ArrowUp':
      if (arrow) r -= 1;
      break;
    case 'ArrowRight':
      if (arrow) c += 1;
      break;
    case 'ArrowLeft':
      if (arrow) c -= 1;
      break;
    case 'PageDown':
      r += size.perPage;
      break;
    case 'PageUp':
      r -= size.perPage;
      break;
    case 'Home':
      c = 0;
      if (mod) r = 0;
      break;
    case 'End':
      c = size.cols - 1;
      if (mod) r = size.rows - 1;
      break;
  }
  // The heading row is reached by ArrowUp alone; from it, only the keys that go down leave it.
  const leavesHead = key === 'ArrowDown' || key === 'PageDown' || (mod && (key === 'Home' || key === 'End'));
  const mayHead = size.rows === 0 || (key === 'ArrowUp' && arrow) || (at?.row === HEAD && !leavesHead);
  return {
    row: Math.min(size.rows - 1, Math.max(mayHead ? HEAD : 0, r)),
    col: Math.min(size.cols - 1, Math.max(0, c)),
  };
}
