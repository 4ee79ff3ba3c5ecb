// Date and time arithmetic of the date-time picker and the temporal cell helpers.

export const MONTH_NAMES = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const;

export const WEEKDAY_INITIALS = ['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa'] as const;

export type PickerKind = 'date' | 'datetime' | 'time';

export interface PickerParts {
  year: number;
  month: number; // 1..12
  day: number; // 1..days in month
  hours: number;
  minutes: number;
  seconds: number;
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** A UTC date of any year: Date.UTC alone reads years 0–99 as 1900–1999. */
function utcDate(year: number, monthIndex: number, day: number): Date {
  const date = new Date(Date.UTC(2000, monthIndex, day));
  date.setUTCFullYear(year, monthIndex, day);
  return date;
}

export function daysInMonth(year: number, month: number): number {
  return utcDate(year, month, 0).getUTCDate();
}

/** A typed number for one field: clamped into its range; anything that is not a number counts as 0. */
export function clampField(text: string | number, lo: number, hi: number): number {
  const n = typeof text === 'number' ? text : parseInt(text, 10);
  return Number.isFinite(n) ? clamp(Math.trunc(n), lo, hi) : clamp(0, lo, hi);
}

export function localNowParts(now = new Date()): PickerParts {
  return {
    year: now.getFullYear(),
    month: now.getMonth() + 1,
    day: now.getDate(),
    hours: now.getHours(),
    minutes: now.getMinutes(),
    seconds: now.getSeconds(),
  };
}

function numbers(part: string, sep: string): number[] {
  return part.split(sep).map((p) => parseInt(p, 10));
}

function readTime(part: string, into: PickerParts): void {
  const [h, m, s] = numbers(part, ':');
  if (!Number.isFinite(h) || !Number.isFinite(m)) return;
  into.hours = clamp(h, 0, 23);
  into.minutes = clamp(m, 0, 59);
  into.seconds = Number.isFinite(s) ? clamp(s, 0, 59) : 0;
}

/**
 * Reads a cell text into picker parts, starting from `now`. Out-of-range parts are clamped, and
 * the day is clamped to the length of its month (so 2024-02-31 becomes 2024-02-29).
 */
export function parsePickerValue(
  value: string | null | undefined,
  kind: PickerKind,
  now = localNowParts(),
): PickerParts {
  const parts = { ...now };
  if (!value || value === 'NULL') return parts;
  const pieces = value.replace('T', ' ').trim().split(/\s+/);
  const first = pieces[0] ?? '';
  if (kind === 'time' && first.includes(':')) {
    readTime(first, parts);
    return parts;
  }
  if (first.includes('-')) {
    const [y, m, d] = numbers(first, '-');
    if (Number.isFinite(y) && Number.isFinite(m) && Number.isFinite(d)) {
      parts.year = y;
      parts.month = clamp(m, 1, 12);
      parts.day = clamp(d, 1, daysInMonth(y, parts.month));
    }
  }
  if (pieces[1]?.includes(':')) readTime(pieces[1], parts);
  return parts;
}

const two = (n: number) => String(n).padStart(2, '0');

/** A year in four digits at least: servers read a two-digit year as one of 1970–2069. */
const year4 = (n: number) => (n < 0 ? `-${String(-n).padStart(4, '0')}` : String(n).padStart(4, '0'));

export function formatPickerValue(p: PickerParts, kind: PickerKind): string {
  const date = `${year4(p.year)}-${two(p.month)}-${two(p.day)}`;
  const time = `${two(p.hours)}:${two(p.minutes)}:${two(p.seconds)}`;
  if (kind === 'date') return date;
  if (kind === 'time') return time;
  return `${date} ${time}`;
}

export interface CalendarCell {
  day: number;
  /** -1: previous month, 0: the shown month, 1: next month. */
  offset: -1 | 0 | 1;
}

/** Six weeks from Sunday around the shown month: 42 cells. */
export function calendarCells(year: number, month: number): CalendarCell[] {
  const firstWeekday = utcDate(year, month - 1, 1).getUTCDay();
  const prevYear = month === 1 ? year - 1 : year;
  const prevMonth = month === 1 ? 12 : month - 1;
  const prevDays = daysInMonth(prevYear, prevMonth);
  const days = daysInMonth(year, month);
  const cells: CalendarCell[] = [];
  for (let i = firstWeekday - 1; i >= 0; i -= 1) cells.push({ day: prevDays - i, offset: -1 });
  for (let d = 1; d <= days; d += 1) cells.push({ day: d, offset: 0 });
  for (let d = 1; cells.length < 42; d += 1) cells.push({ day: d, offset: 1 });
  return cells;
}

/** The month shown after moving by `delta` months. */
export function shiftMonth(year: number, month: number, delta: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1 };
}

/** Selecting a calendar cell: shows its month and selects its day there. */
export function selectCell(
  parts: PickerParts,
  shown: { year: number; month: number },
  cell: CalendarCell,
): PickerParts {
  const target = shiftMonth(shown.year, shown.month, cell.offset);
  return {
    ...parts,
    year: target.year,
    month: target.month,
    day: Math.min(cell.day, daysInMonth(target.year, target.month)),
  };
}

/** Current UTC time as "YYYY-MM-DD HH:MM:SS". */
export function utcTimestamp(now = new Date()): string {
  return now.toISOString().slice(0, 19).replace('T', ' ');
}
