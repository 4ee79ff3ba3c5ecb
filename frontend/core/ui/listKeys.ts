// Keyboard use of a list that is one tab stop (the SFTP file list, the server's process list): Up/Down,
// Home/End and the page keys move the active row.
import type { KeyboardEvent } from 'react';

/** Rows of about 24 px that fit in the list's scrolling box, less one so a page keeps a row in view. */
export function rowsPerPage(list: HTMLElement): number {
  return Math.max(1, Math.floor((list.parentElement?.clientHeight ?? 300) / 24) - 1);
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

/** Whether a key reaches the list's own handler: pressed on the list itself, without Alt, Ctrl or Meta. */
export function isListKey(e: KeyboardEvent<HTMLElement>): boolean {
  return e.target === e.currentTarget && !e.altKey && !e.ctrlKey && !e.metaKey;
}
