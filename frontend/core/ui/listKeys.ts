// Keyboard use of a list that is one tab stop (the SFTP file list, the server's process list, the audit
// records): Up/Down, Home/End and the page keys move the active row. A list with sortable column headings
// has them as a row above the first: ArrowUp from the first row reaches it, Left/Right and Home/End move
// along it, Enter or Space sorts, and ArrowDown or PageDown goes back to the rows.
import type { KeyboardEvent } from 'react';

/** The height a row is taken to have when the list cannot measure one (nothing drawn yet). */
const ROW_HEIGHT = 24;

/** Rows that fit in the list's scrolling box, less one so a page keeps a row in view. */
export function rowsPerPage(list: HTMLElement): number {
  const drawn = list.querySelector('tbody tr')?.getBoundingClientRect().height ?? 0;
  const row = drawn > 0 ? drawn : ROW_HEIGHT;
  return Math.max(1, Math.floor((list.parentElement?.clientHeight ?? 300) / row) - 1);
}

/**
 * The row a moving key makes active (`at` is -1 with none active yet; any key starts at the first row),
 * or null when the key does not move.
 */
export function movedRow(key: string, at: number, count: number, page: number): number | null {
  if (count === 0) return null;
  const clamp = (i: number) => Math.min(count - 1, Math.max(0, i));
  switch (key) {
    case 'ArrowDown':
      return at < 0 ? 0 : clamp(at + 1);
    case 'ArrowUp':
      return at < 0 ? 0 : clamp(at - 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    case 'PageDown':
      return at < 0 ? 0 : clamp(at + page);
    case 'PageUp':
      return at < 0 ? 0 : clamp(at - page);
    default:
      return null;
  }
}

/** Where a key leads from the active row `at` of a list with a heading row: up into the headings or not. */
export function entersHeadings(key: string, at: number): boolean {
  return key === 'ArrowUp' && at === 0;
}

/**
 * What a key does on the heading row, at heading `col` of `count`: the heading it moves to, "rows" to go
 * back down to the first row, "sort" to sort by the heading, or null when the key is not the list's.
 */
export function headingKey(key: string, col: number, count: number): number | 'rows' | 'sort' | null {
  const clamp = (i: number) => Math.min(count - 1, Math.max(0, i));
  switch (key) {
    case 'ArrowLeft':
      return clamp(col - 1);
    case 'ArrowRight':
      return clamp(col + 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    // Already at the top: the keys that go up stay on the headings.
    case 'ArrowUp':
    case 'PageUp':
      return clamp(col);
    case 'ArrowDown':
    case 'PageDown':
      return 'rows';
    case 'Enter':
    case ' ':
      return 'sort';
    default:
      return null;
  }
}

/** Whether a key reaches the list's own handler: pressed on the list itself, without Alt, Ctrl or Meta. */
export function isListKey(e: KeyboardEvent<HTMLElement>): boolean {
  return e.target === e.currentTarget && !e.altKey && !e.ctrlKey && !e.metaKey;
}
