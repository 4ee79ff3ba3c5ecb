import { describe, expect, test } from 'vitest';
import {
  calendarCells,
  clampField,
  formatPickerValue,
  parsePickerValue,
  selectCell,
  type PickerKind,
} from './dateTime';

const NOW = { year: 2025, month: 6, day: 15, hours: 8, minutes: 30, seconds: 5 };

describe('reading a value into the picker', () => {
  test.each<[string, PickerKind, string]>([
    ['2024-13-40', 'date', '2024-12-31'],
    ['2024-02-31', 'date', '2024-02-29'],
    ['2023-02-29', 'date', '2023-02-28'],
    ['2024-04-31 10:00', 'datetime', '2024-04-30 10:00:00'],
    ['2024-05-01T10:20:30', 'datetime', '2024-05-01 10:20:30'],
    ['25:61', 'time', '23:59:00'],
    ['NULL', 'datetime', '2025-06-15 08:30:05'],
    ['', 'date', '2025-06-15'],
    ['garbage', 'date', '2025-06-15'],
    // Years below 1000 keep four digits: a server reads '44-03-15' as 2044.
    ['0044-03-15', 'date', '0044-03-15'],
    ['0999-12-31 23:59:59', 'datetime', '0999-12-31 23:59:59'],
    ['0001-01-01', 'date', '0001-01-01'],
    ['0000-02-29', 'date', '0000-02-29'],
    ['0100-02-29', 'date', '0100-02-28'],
  ])('%s as %s', (value, kind, expected) => {
    expect(formatPickerValue(parsePickerValue(value, kind, NOW), kind)).toBe(expected);
  });
});

test('typed time fields clamp; non-numbers count as 0', () => {
  expect([clampField('99', 0, 23), clampField('-4', 0, 59), clampField('x', 0, 59), clampField('7', 0, 59)]).toEqual([
    23, 0, 0, 7,
  ]);
});

test('the calendar has 42 cells from Sunday, with the neighbouring months', () => {
  const march2024 = calendarCells(2024, 3); // 1 March 2024 is a Friday
  expect(march2024).toHaveLength(42);
  expect(march2024.slice(0, 5)).toEqual([25, 26, 27, 28, 29].map((day) => ({ day, offset: -1 })));
  expect(march2024[5]).toEqual({ day: 1, offset: 0 });
  expect(march2024[41]).toEqual({ day: 6, offset: 1 });
  expect(calendarCells(2023, 1)[0]).toEqual({ day: 1, offset: 0 }); // 1 January 2023 is a Sunday
});

test('a click on a leading cell selects that day in the previous month', () => {
  const picked = selectCell(
    { ...NOW, year: 2024, month: 3, day: 10 },
    { year: 2024, month: 3 },
    { day: 27, offset: -1 },
  );
  expect(formatPickerValue(picked, 'date')).toBe('2024-02-27');
  const fromJanuary = selectCell({ ...NOW, year: 2024, month: 1 }, { year: 2024, month: 1 }, { day: 31, offset: -1 });
  expect(formatPickerValue(fromJanuary, 'date')).toBe('2023-12-31');
  const intoNextYear = selectCell({ ...NOW, year: 2024, month: 12 }, { year: 2024, month: 12 }, { day: 2, offset: 1 });
  expect(formatPickerValue(intoNextYear, 'date')).toBe('2025-01-02');
});

test('a day picked in a year below 1000 keeps the year and the calendar of that year', () => {
  const parts = parsePickerValue('0044-03-15', 'date', NOW);
  expect(formatPickerValue(selectCell(parts, { year: 44, month: 3 }, { day: 16, offset: 0 }), 'date')).toBe(
    '0044-03-16',
  );
  // 1 March 0044 (proleptic Gregorian) was a Tuesday: two cells of February lead the month.
  expect(calendarCells(44, 3).slice(0, 3)).toEqual([
    { day: 28, offset: -1 },
    { day: 29, offset: -1 },
    { day: 1, offset: 0 },
  ]);
});
