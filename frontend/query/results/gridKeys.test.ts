import { describe, expect, test } from 'vitest';
import { HEAD, moveActive, type GridPlace } from './gridKeys';

const size = { rows: 30, cols: 4, perPage: 10 };
const at = (row: number, col: number): GridPlace => ({ row, col });

describe('active cell moves', () => {
  test.each([
    ['the first arrow lands on the first cell, even ArrowUp', 'ArrowUp', false, null, size, at(0, 0)],
    ['ArrowUp from the first row reaches the headings', 'ArrowUp', false, at(0, 2), size, at(HEAD, 2)],
    ['ArrowUp on a heading stays there', 'ArrowUp', false, at(HEAD, 2), size, at(HEAD, 2)],
    ['ArrowDown leaves the headings for the first row', 'ArrowDown', false, at(HEAD, 1), size, at(0, 1)],
    ['Page Up stops at the first row', 'PageUp', false, at(3, 1), size, at(0, 1)],
    ['Page Up on a heading stays there', 'PageUp', false, at(HEAD, 1), size, at(HEAD, 1)],
    ['Page Down from the headings goes a view down', 'PageDown', false, at(HEAD, 1), size, at(9, 1)],
    ['End on a heading goes to the last heading', 'End', false, at(HEAD, 0), size, at(HEAD, 3)],
    ['Ctrl+Home from a heading goes to the first row', 'Home', true, at(HEAD, 3), size, at(0, 0)],
    ['Ctrl+End from a heading goes to the last row', 'End', true, at(HEAD, 0), size, at(29, 3)],
    ['ArrowRight stops at the last column', 'ArrowRight', false, at(HEAD, 3), size, at(HEAD, 3)],
    ['with no rows the first key lands on the headings', 'ArrowDown', false, null, { ...size, rows: 0 }, at(HEAD, 0)],
    [
      'with no rows ArrowDown stays on the headings',
      'ArrowDown',
      false,
      at(HEAD, 2),
      { ...size, rows: 0 },
      at(HEAD, 2),
    ],
    ['a key that moves nothing', 'Enter', false, at(2, 2), size, null],
    ['no columns: nothing to move to', 'ArrowDown', false, null, { ...size, cols: 0 }, null],
  ])('%s', (_name, key, mod, from, s, want) => {
    expect(moveActive(key, mod, from, s)).toEqual(want);
  });
});
