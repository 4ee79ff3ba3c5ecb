// Per-column caches over one result's rows, each built on first use and kept while the rows stand:
// - a search text: the column's values lower-cased and joined by NUL into one string, with the offset of
//   every MARK_EVERY-th row's value (a hit's row is found from the mark before it by counting separators),
//   so a search is a few native indexOf scans instead of a test of every value;
// - a sort rank: each row's place among the column's distinct values, in the narrowest typed array that
//   holds them, so a sort is a counting sort of the positions by rank (linear, stable) instead of a
//   comparison sort over row objects.
// Both are kept small: a result of 100,000 rows holds them beside its rows, and they were once larger than
// the rows' own text (an offset and a rank of 4 bytes a row a column).
// Both are built in idle time after a result lands (search texts first, then ranks), in slices of a few
// thousand rows or comparisons, so a first search or sort finds them ready and no slice holds the page's
// thread for long, even on a busy machine. A search asked for sooner finishes its
// texts at once; a sort asked for sooner can be shown from its head (the first pages, found in one pass
// over the column) while the column's rank is built next.
// A column the result keeps compactly serves its caches from its own data where it can: joined texts that
// are lower case already are their own search text, and a column of few distinct values is searched and
// ranked through its list of values.
// An edit makes a new index that keeps every cache but the edited column's.
import { asTable, type ColumnData, type GridRow, type ResultRows, type ResultTable } from '../reply/resultTable';

export type { GridRow };
export type SortDir = 'asc' | 'desc';

const SEP = '\u0000';
/** A search text keeps the offset of every MARK_EVERY-th row's value. */
const MARK_EVERY = 16;
/** Rows a rank or search-text build reads between pauses. */
const RANK_SLICE = 5_000;
/** Distinct texts a rank build sorts natively at once; longer lists are sorted in runs of this and merged. */
const SORT_RUN = 5_000;
/** Comparisons of a merge between pauses. */
const MERGE_SLICE = 10_000;

export const isMissing = (v: unknown): v is null | undefined => v === null || v === undefined;

/** A sort shown from its head covers at most this many rows (four pages); further on, the rank is built. */
export const HEAD_ROWS = 200;

/** A value as the grid compares and searches it. */
export function valueText(v: unknown): string {
  if (isMissing(v)) return '';
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return String(v);
    }
  }
  return String(v);
}

/** A present value's sort key in a column that is not all numbers: its text. */
const textKey = (v: unknown): string => (typeof v === 'string' ? v : valueText(v));

/** A decimal as exact text (PostgreSQL's numeric, large MySQL decimals): digits, NaN or an infinity. */
const DECIMAL_TEXT = /^(?:[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|NaN|[+-]?Infinity)$/;

/**
 * Whether a column sorts as numbers: every present value is one (else every value sorts as its text).
 * In a column of a decimal type, values sent as their exact text count as numbers too.
 */
function numericValues(n: number, at: (i: number) => unknown, decimal: boolean): boolean {
  for (let i = 0; i < n; i++) {
    const v = at(i);
    if (isMissing(v) || typeof v === 'number') continue;
    if (!decimal || typeof v !== 'string' || !DECIMAL_TEXT.test(v)) return false;
  }
  return true;
}

/** A value of a numeric column as its sort key. */
const numberKey = (v: unknown): number => (typeof v === 'number' ? v : Number(v));

/** Whether number `a` sorts before `b`: as numbers, -0 equal to 0, NaN after every other number. */
const numberBefore = (a: number, b: number) => a < b || (b !== b && a === a);

type SearchText =
  /** Lower-cased values joined by NUL; marks[k]: offset of row k * MARK_EVERY's value in `hay`. */
  | { hay: string; marks: Int32Array; ends?: undefined }
  /** The same, with the end of every row's value (a compact text column's own). */
  | { hay: string; ends: Uint32Array; marks?: undefined };

interface SortRank {
  /** rank[i]: row i's place among the distinct values (0 = smallest); `distinct` for a missing value. */
  rank: Uint8Array | Uint16Array | Uint32Array;
  distinct: number;
  /** For a column of codes into a list of values: `rank` ranks the list, and row i's rank is rank[codes[i]]. */
  codes?: Uint8Array | Uint16Array | Uint32Array;
}

/** Row p's rank. */
const rankReader = ({ rank, codes }: SortRank): ((p: number) => number) =>
  codes ? (p) => rank[codes[p]] : (p) => rank[p];

/** An array of `n` ranks below `limit`, as narrow as they allow. */
function rankArray(n: number, limit: number): Uint8Array | Uint16Array | Uint32Array {
  if (limit <= 0xff) return new Uint8Array(n);
  if (limit <= 0xffff) return new Uint16Array(n);
  return new Uint32Array(n);
}

export class ResultIndex {
  /** The rows, read by position and column. */
  readonly table: ResultTable;
  private readonly texts: Map<string, SearchText>;
  /** Search texts being built in idle time, by column. */
  private readonly reading = new Map<string, Generator<void, SearchText>>();
  private readonly ranks: Map<string, SortRank>;
  /** Ranks being built in idle time, by column. */
  private readonly building = new Map<string, Generator<void, SortRank>>();
  private keys: readonly string[] | null = null;
  private all: number[] | null = null;

  constructor(
    rows: ResultRows,
    caches?: { texts: Map<string, SearchText>; ranks: Map<string, SortRank>; keys: readonly string[] | null },
    /** Columns of a decimal type, whose values may arrive as exact text and still sort as numbers. */
    private readonly decimalColumns: ReadonlySet<string> = new Set(),
  ) {
    this.table = asTable(rows);
    this.texts = caches?.texts ?? new Map();
    this.ranks = caches?.ranks ?? new Map();
    this.keys = caches?.keys ?? null;
  }

  get length(): number {
    return this.table.length;
  }

  /** The index of `rows`, which differ from this index's rows only in `column`. */
  withEdit(rows: ResultRows, column: string): ResultIndex {
    const texts = new Map(this.texts);
    const ranks = new Map(this.ranks);
    texts.delete(column);
    ranks.delete(column);
    const keys = this.keys && !this.keys.includes(column) ? [...this.keys, column] : this.keys;
    return new ResultIndex(rows, { texts, ranks, keys }, this.decimalColumns);
  }

  /** Every position, in order. */
  positions(): number[] {
    if (!this.all) {
      const all: number[] = [];
      for (let i = 0; i < this.table.length; i++) all.push(i);
      this.all = all;
    }
    return this.all;
  }

  /** Every key any row has, in first-seen order. */
  columns(): readonly string[] {
    if (!this.keys) this.keys = this.table.columns();
    return this.keys;
  }

  /** Whether a column's values all sort as numbers. */
  private numeric(column: string): boolean {
    const compact = this.table.compact(column);
    const decimal = this.decimalColumns.has(column);
    if (compact?.kind === 'number') return true;
    if (compact?.kind === 'dict') return numericValues(compact.words.length, (i) => compact.words[i], decimal);
    return numericValues(this.table.length, this.table.reader(column), decimal);
  }

  private searchText(column: string): SearchText | null {
    // A column of few values is searched through its list of values.
    if (this.table.compact(column)?.kind === 'dict') return null;
    // A text half built in idle time is finished here; otherwise it is built whole.
    while (!this.searchSlice(column));
    return this.texts.get(column)!;
  }

  /** Builds one slice of `column`'s search text; true once it is built. */
  private searchSlice(column: string): boolean {
    if (this.texts.has(column)) return true;
    let steps = this.reading.get(column);
    if (!steps) {
      const compact = this.table.compact(column);
      steps = compact?.kind === 'text' ? joinedSearchText(compact) : scannedSearchText(this.table, column);
      this.reading.set(column, steps);
    }
    const step = steps.next();
    if (!step.done) return false;
    this.reading.delete(column);
    this.texts.set(column, step.value);
    return true;
  }

  /**
   * Builds a slice of the next column's search text; false once every column has one (for idle-time
   * warming). `hasTime` says whether the idle period has time left for another slice.
   */
  warmSearch(hasTime: () => boolean = () => false): boolean {
    if (!this.keys) {
      this.columns();
      return true;
    }
    const keys = this.keys;
    for (;;) {
      const column: string | undefined =
        this.reading.keys().next().value ??
        keys.find((c) => !this.texts.has(c) && this.table.compact(c)?.kind !== 'dict');
      if (column === undefined) return false;
      this.searchSlice(column);
      if (!hasTime()) return true;
    }
  }

  /** Positions of the rows holding `search` in any value (case-insensitive, not trimmed); all when blank. */
  search(search: string): number[] {
    if (!search.trim()) return this.positions();
    const needle = search.toLowerCase();
    const n = this.table.length;
    const hit = new Uint8Array(n);
    const holds = (v: unknown) => !isMissing(v) && valueText(v).toLowerCase().includes(needle);
    if (needle.includes(SEP)) {
      // The separator itself is searched for: test the values one by one.
      for (const column of this.columns()) {
        const at = this.table.reader(column);
        for (let i = 0; i < n; i++) if (!hit[i] && holds(at(i))) hit[i] = 1;
      }
    } else {
      for (const column of this.columns()) {
        const compact = this.table.compact(column);
        if (compact?.kind === 'dict') {
          const { words, codes } = compact;
          const found = Uint8Array.from(words, (w) => (holds(w) ? 1 : 0));
          if (found.includes(1)) for (let i = 0; i < n; i++) if (found[codes[i]]) hit[i] = 1;
          continue;
        }
        const t = this.searchText(column)!;
        const { hay } = t;
        let at = hay.indexOf(needle);
        while (at !== -1) {
          if (t.ends) {
            // The needle holds no separator, so the hit lies inside one value: go on from the next one.
            const row = rowEndingAfter(t.ends, at);
            hit[row] = 1;
            at = hay.indexOf(needle, t.ends[row] + 1);
          } else {
            hit[rowAt(hay, t.marks, at)] = 1;
            const end = hay.indexOf(SEP, at);
            if (end === -1) break;
            at = hay.indexOf(needle, end + 1);
          }
        }
      }
    }
    const out: number[] = [];
    for (let i = 0; i < n; i++) if (hit[i]) out.push(i);
    return out;
  }

  private sortRank(column: string): SortRank {
    // A rank half built in idle time is finished here; otherwise it is built whole.
    this.buildRank(column, () => true);
    return this.ranks.get(column)!;
  }

  /** Builds a column's rank, pausing (yield) between slices of rows so idle time can build it piecewise. */
  private *rankSteps(column: string): Generator<void, SortRank> {
    const compact = this.table.compact(column);
    const numeric = this.numeric(column);
    yield;
    if (compact?.kind === 'dict') {
      // The list of values is ranked (a value may share its rank with another: 1 and "1" as text).
      const steps = rankOf(compact.words.length, (i) => compact.words[i], numeric);
      for (let step = steps.next(); ; step = steps.next())
        if (step.done) return { ...step.value, codes: compact.codes };
    }
    return yield* rankOf(this.table.length, this.table.reader(column), numeric);
  }

  /** Builds one slice of `column`'s sort rank; true once the rank is built. */
  private rankSlice(column: string): boolean {
    if (this.ranks.has(column)) return true;
    let steps = this.building.get(column);
    if (!steps) {
      steps = this.rankSteps(column);
      this.building.set(column, steps);
    }
    const step = steps.next();
    if (!step.done) return false;
    this.building.delete(column);
    this.ranks.set(column, step.value);
    return true;
  }

  /** Whether `column`'s sort rank is built (a sort of it is then a counting sort). */
  hasRank(column: string): boolean {
    return this.ranks.has(column);
  }

  /**
   * Builds slices of `column`'s sort rank while `hasTime` says the idle period has time left (one slice
   * at least); true once the rank is built.
   */
  buildRank(column: string, hasTime: () => boolean = () => false): boolean {
    while (!this.rankSlice(column)) if (!hasTime()) return false;
    return true;
  }

  /**
   * Builds a slice of the next column's sort rank; false once every column has one (for idle-time
   * building after the search texts, so a first sort finds its rank ready). `hasTime` says whether the
   * idle period has time left for another slice.
   */
  warmSort(hasTime: () => boolean = () => false): boolean {
    const keys = this.columns();
    for (;;) {
      const column: string | undefined = this.building.keys().next().value ?? keys.find((c) => !this.ranks.has(c));
      if (column === undefined) return false;
      this.rankSlice(column);
      if (!hasTime()) return true;
    }
  }

  /**
   * The first `count` of what `sort` would give, found in one pass over the column without its rank:
   * for a sort asked for before idle time has built the rank, so its first pages are drawn at once.
   * Costs about one comparison a row, plus an insertion for each row that enters the head.
   */
  sortHead(positions: readonly number[], column: string | null, dir: SortDir, count: number): number[] {
    if (!column) return positions.slice(0, count);
    if (this.ranks.has(column)) return this.sort(positions, column, dir).slice(0, count);
    const value = this.table.reader(column);
    const numeric = this.numeric(column);
    const less = numeric
      ? (a: string | number, b: string | number) => numberBefore(a as number, b as number)
      : (a: string | number, b: string | number) => a < b;
    const before = dir === 'asc' ? less : (a: string | number, b: string | number) => less(b, a);
    // The head so far, in order, with each row's key; a row enters only before the last one kept, and
    // after every row with an equal key (ties keep the order of `positions`).
    const head: number[] = [];
    const keys: (string | number)[] = [];
    const missing: number[] = [];
    for (let k = 0; k < positions.length; k++) {
      const p = positions[k];
      const v = value(p);
      if (isMissing(v)) {
        if (missing.length < count) missing.push(p);
        continue;
      }
      const key = numeric ? numberKey(v) : textKey(v);
      if (head.length === count && !before(key, keys[count - 1])) continue;
      let lo = 0;
      let hi = head.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (before(key, keys[mid])) hi = mid;
        else lo = mid + 1;
      }
      head.splice(lo, 0, p);
      keys.splice(lo, 0, key);
      if (head.length > count) {
        head.pop();
        keys.pop();
      }
    }
    // Missing values come last in both directions.
    for (let k = 0; k < missing.length && head.length < count; k++) head.push(missing[k]);
    return head;
  }

  /**
   * `positions` ordered by `column`; equal values keep their order in `positions` (ascending positions
   * in, so ties go by position), missing values last in both directions.
   */
  sort(positions: readonly number[], column: string | null, dir: SortDir): number[] {
    if (!column) return positions as number[];
    const r = this.sortRank(column);
    const { distinct } = r;
    const rankAt = rankReader(r);
    // Buckets: one per distinct value in the asked order, then one for missing values.
    const count = new Int32Array(distinct + 2);
    const bucket = (p: number) => {
      const k = rankAt(p);
      return k === distinct || dir === 'asc' ? k : distinct - 1 - k;
    };
    for (let k = 0; k < positions.length; k++) count[bucket(positions[k]) + 1]++;
    for (let b = 1; b < count.length; b++) count[b] += count[b - 1];
    const out = new Array<number>(positions.length);
    for (let k = 0; k < positions.length; k++) {
      const p = positions[k];
      out[count[bucket(p)]++] = p;
    }
    return out;
  }
}

/**
 * Ranks `n` values read by `at`: each one's place among the distinct values (numbers as numbers when
 * `numeric`, else texts in code-unit order), `distinct` for a missing one. Pauses between slices.
 */
function* rankOf(n: number, at: (i: number) => unknown, numeric: boolean): Generator<void, SortRank> {
  const ids = new Int32Array(n);
  const idOf = new Map<string | number, number>();
  const distinct: (string | number)[] = [];
  for (let i = 0; i < n; i++) {
    if (i % RANK_SLICE === RANK_SLICE - 1) yield;
    const v = at(i);
    if (isMissing(v)) {
      ids[i] = -1;
      continue;
    }
    const key = numeric ? numberKey(v) : textKey(v);
    let id = idOf.get(key);
    if (id === undefined) {
      id = distinct.length;
      idOf.set(key, id);
      distinct.push(key);
    }
    ids[i] = id;
  }
  yield;
  // A typed array sorts numerically; texts sort in code-unit order, a long list in pieces.
  const ordered: ArrayLike<string | number> = numeric
    ? Float64Array.from(distinct as number[]).sort()
    : yield* sortTexts(distinct as string[]);
  yield;
  const rankOfId = new Int32Array(distinct.length);
  for (let k = 0; k < ordered.length; k++) {
    if (k % RANK_SLICE === RANK_SLICE - 1) yield;
    rankOfId[idOf.get(ordered[k]) as number] = k;
  }
  const missing = distinct.length;
  const rank = rankArray(n, missing);
  for (let i = 0; i < n; i++) rank[i] = ids[i] < 0 ? missing : rankOfId[ids[i]];
  return { rank, distinct: missing };
}

/**
 * Texts in code-unit order (as the native sort puts them), pausing between pieces: runs of SORT_RUN sorted
 * natively, then merged pairwise, MERGE_SLICE comparisons at a time. Equal texts keep their order.
 */
function* sortTexts(items: readonly string[]): Generator<void, string[]> {
  const n = items.length;
  let a = items.slice();
  if (n <= SORT_RUN) return a.sort();
  for (let from = 0; from < n; from += SORT_RUN) {
    const run = a.slice(from, from + SORT_RUN).sort();
    for (let k = 0; k < run.length; k++) a[from + k] = run[k];
    yield;
  }
  let b = new Array<string>(n);
  let steps = 0;
  for (let width = SORT_RUN; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(lo + width, n);
      const hi = Math.min(lo + 2 * width, n);
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) {
        b[k++] = a[j] < a[i] ? a[j++] : a[i++];
        if (++steps % MERGE_SLICE === 0) yield;
      }
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    [a, b] = [b, a];
  }
  return a;
}

/**
 * The search text of a column read value by value, with a mark every MARK_EVERY rows; where a value holds
 * the separator itself, with the end of every value instead (counting separators would miscount there).
 * Pauses between slices of rows.
 */
function* scannedSearchText(table: ResultTable, column: string): Generator<void, SearchText> {
  const n = table.length;
  const value = table.reader(column);
  const parts = new Array<string>(n);
  let separated = false;
  // Joined and lower-cased a slice of rows at a time (the separator lower-cases to itself).
  const lowered: string[] = [];
  let longer = false;
  for (let from = 0; from < n; from += RANK_SLICE) {
    if (from > 0) yield;
    const to = Math.min(n, from + RANK_SLICE);
    for (let i = from; i < to; i++) {
      const v = value(i);
      parts[i] = isMissing(v) ? '' : typeof v === 'string' ? v : valueText(v);
      if (!separated && parts[i].includes(SEP)) separated = true;
    }
    const piece = parts.slice(from, to).join(SEP);
    const lower = piece.toLowerCase();
    if (lower.length !== piece.length) longer = true;
    lowered.push(lower);
  }
  let hay = lowered.join(SEP);
  // A few letters lower-case into two code units: then each value is lower-cased alone and counted.
  if (longer) {
    for (let i = 0; i < n; i++) parts[i] = parts[i].toLowerCase();
    hay = parts.join(SEP);
  }
  if (separated) {
    const ends = new Uint32Array(n);
    let at = 0;
    for (let i = 0; i < n; i++) {
      at += parts[i].length;
      ends[i] = at++;
    }
    return { hay, ends };
  }
  const marks = new Int32Array(Math.ceil(n / MARK_EVERY));
  let at = 0;
  for (let i = 0; i < n; i++) {
    if (i % MARK_EVERY === 0) marks[i / MARK_EVERY] = at;
    at += parts[i].length + 1;
  }
  return { hay, marks };
}

/**
 * The search text of a compact text column: its own joined text where that is lower case already, else
 * the text lower-cased (with new ends only where a letter lower-cases longer).
 */
function* joinedSearchText(col: Extract<ColumnData, { kind: 'text' }>): Generator<void, SearchText> {
  const { text, ends } = col;
  const lower = text.toLowerCase();
  if (lower === text) return { hay: text, ends };
  if (lower.length === text.length) return { hay: lower, ends };
  const n = ends.length;
  const parts = new Array<string>(n);
  const own = new Uint32Array(n);
  let at = 0;
  for (let i = 0; i < n; i++) {
    if (i % RANK_SLICE === RANK_SLICE - 1) yield;
    parts[i] = text.slice(i === 0 ? 0 : ends[i - 1] + 1, ends[i]).toLowerCase();
    at += parts[i].length;
    own[i] = at;
    at++;
  }
  return { hay: parts.join(SEP), ends: own };
}

/** The row whose value holds offset `at`: the first whose value ends after it. */
function rowEndingAfter(ends: Uint32Array, at: number): number {
  let lo = 0;
  let hi = ends.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ends[mid] > at) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The row whose value holds offset `at` of `hay`: from the last mark at or before it, one per separator. */
function rowAt(hay: string, marks: Int32Array, at: number): number {
  let lo = 0;
  let hi = marks.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (marks[mid] <= at) lo = mid;
    else hi = mid - 1;
  }
  let row = lo * MARK_EVERY;
  for (let sep = hay.indexOf(SEP, marks[lo]); sep !== -1 && sep < at; sep = hay.indexOf(SEP, sep + 1)) row++;
  return row;
}
