// A query result's rows as the grid reads them: by position and column. Two kinds stand behind one face:
// - rows as objects, as an ordinary reply or another area's caller gives them;
// - a compact table that the reply Worker builds column by column: numbers in a typed array, text joined
//   into one string with the end of every value, and a column of few distinct values as codes into its
//   list of values. A result of 100,000 rows then holds a few typed arrays and strings per column instead
//   of one object and a string or number per value (a third of the memory or less), and row objects are
//   made only for what needs one: the rows drawn, an edit's row, an export.
// An edit makes a new table that keeps the old one's columns and lays the changed value over them.

export type GridRow = Record<string, unknown>;

export type Codes = Uint8Array | Uint16Array | Uint32Array;

/** One column's values, as plain data and typed arrays (they travel from the Worker as they are). */
export type ColumnData =
  /** Numbers; `missing` marks the rows without one (null), whose slot holds 0. */
  | { kind: 'number'; values: Float64Array | Int32Array; missing: Uint8Array | null }
  /**
   * Texts joined by NUL: value i ends at `ends[i]` and the next starts one after it. `missing` marks the
   * rows without one (null), whose text is empty.
   */
  | { kind: 'text'; text: string; ends: Uint32Array; missing: Uint8Array | null }
  /** A column of few distinct values (numbers, texts, booleans, null): each row's index into `words`. */
  | { kind: 'dict'; words: unknown[]; codes: Codes }
  /** Anything else, each value as parsed. */
  | { kind: 'any'; values: unknown[] };

/** A compact table as plain data: what the Worker sends. */
export interface CompactData {
  columns: string[];
  length: number;
  data: ColumnData[];
}

/** The face every reader of a result uses. */
export interface ResultTable {
  readonly length: number;
  /** Every column any row has, in first-seen order. */
  columns(): readonly string[];
  value(pos: number, column: string): unknown;
  /** A getter of one column's values by position, for passes over many rows. */
  reader(column: string): (pos: number) => unknown;
  /** The column's compact data, while it is kept compactly and no edit lies over it; else null. */
  compact(column: string): ColumnData | null;
  /** The row as an object, its columns in order (a new object for a compact table). */
  row(pos: number): GridRow;
  /** A table like this one with one value changed. */
  withValue(pos: number, column: string, value: unknown): ResultTable;
}

/** Rows as the service's JSON gives them, or a compact table. */
export type ResultRows = readonly GridRow[] | ResultTable;

const SEP = '\u0000';
/** Joined texts stay well below the longest string the engine makes; a longer column stays as values. */
const MAX_TEXT = 1 << 28;

/** Builds an object of the given keys and values as own data properties (a key `__proto__` included). */
function rowObject(columns: readonly string[], value: (k: number) => unknown): GridRow {
  const entries = new Array<[string, unknown]>(columns.length);
  for (let k = 0; k < columns.length; k++) entries[k] = [columns[k], value(k)];
  return Object.fromEntries(entries);
}

/** Rows kept as objects. */
export class RowsTable implements ResultTable {
  private keys: string[] | null;

  constructor(
    readonly rows: readonly GridRow[],
    keys: string[] | null = null,
  ) {
    this.keys = keys;
  }

  get length(): number {
    return this.rows.length;
  }

  columns(): readonly string[] {
    if (!this.keys) {
      // Rows of one reply mostly share their keys in one order: only a row that differs is walked.
      const seen = new Set<string>();
      let last: string[] = [];
      for (const row of this.rows) {
        const keys = Object.keys(row);
        if (keys.length === last.length && keys.every((k, i) => k === last[i])) continue;
        for (const k of keys) seen.add(k);
        last = keys;
      }
      this.keys = [...seen];
    }
    return this.keys;
  }

  value(pos: number, column: string): unknown {
    return this.rows[pos]?.[column];
  }

  reader(column: string): (pos: number) => unknown {
    const rows = this.rows;
    return (pos) => rows[pos]?.[column];
  }

  compact(): ColumnData | null {
    return null;
  }

  row(pos: number): GridRow {
    return this.rows[pos];
  }

  withValue(pos: number, column: string, value: unknown): ResultTable {
    const next = this.rows.slice();
    next[pos] = { ...next[pos], [column]: value };
    const keys = this.keys && !this.keys.includes(column) ? [...this.keys, column] : this.keys;
    return new RowsTable(next, keys);
  }
}

/** A column's getter over its compact data. */
export function columnReader(col: ColumnData): (pos: number) => unknown {
  switch (col.kind) {
    case 'number': {
      const { values, missing } = col;
      return missing ? (pos) => (missing[pos] ? null : values[pos]) : (pos) => values[pos];
    }
    case 'text': {
      const { text, ends, missing } = col;
      return (pos) => {
        if (pos < 0 || pos >= ends.length) return undefined;
        if (missing && missing[pos]) return null;
        return text.slice(pos === 0 ? 0 : ends[pos - 1] + 1, ends[pos]);
      };
    }
    case 'dict': {
      const { words, codes } = col;
      return (pos) => (pos >= 0 && pos < codes.length ? words[codes[pos]] : undefined);
    }
    default: {
      const { values } = col;
      return (pos) => values[pos];
    }
  }
}

/** The compact table. */
export class CompactTable implements ResultTable {
  readonly length: number;
  private readonly index = new Map<string, number>();
  private readonly readers: ((pos: number) => unknown)[];

  constructor(
    readonly data: CompactData,
    /** Values edits laid over the columns: column → position → value. */
    private readonly edits: ReadonlyMap<string, ReadonlyMap<number, unknown>> = new Map(),
  ) {
    this.length = data.length;
    data.columns.forEach((c, k) => this.index.set(c, k));
    this.readers = data.data.map(columnReader);
  }

  columns(): readonly string[] {
    return this.data.columns;
  }

  value(pos: number, column: string): unknown {
    if (pos < 0 || pos >= this.length) return undefined;
    const edited = this.edits.get(column);
    if (edited?.has(pos)) return edited.get(pos);
    const k = this.index.get(column);
    return k === undefined ? undefined : this.readers[k](pos);
  }

  reader(column: string): (pos: number) => unknown {
    const k = this.index.get(column);
    const base = k === undefined ? () => undefined : this.readers[k];
    const edited = this.edits.get(column);
    if (!edited) return base;
    return (pos) => (edited.has(pos) ? edited.get(pos) : base(pos));
  }

  compact(column: string): ColumnData | null {
    const k = this.index.get(column);
    return k === undefined || this.edits.has(column) ? null : this.data.data[k];
  }

  row(pos: number): GridRow {
    const columns = this.data.columns;
    return rowObject(columns, (k) => this.value(pos, columns[k]));
  }

  withValue(pos: number, column: string, value: unknown): ResultTable {
    const edits = new Map(this.edits);
    edits.set(column, new Map(this.edits.get(column)).set(pos, value));
    if (!this.index.has(column)) {
      // A column no row had: it joins the table as a column of missing values.
      const data: CompactData = {
        ...this.data,
        columns: [...this.data.columns, column],
        data: [...this.data.data, { kind: 'any', values: [] }],
      };
      return new CompactTable(data, edits);
    }
    return new CompactTable(this.data, edits);
  }
}

/** The table a reader sees of a result's rows. */
export function asTable(rows: ResultRows | null | undefined): ResultTable {
  if (!rows) return new RowsTable([]);
  return Array.isArray(rows) ? new RowsTable(rows as readonly GridRow[]) : (rows as ResultTable);
}

/** The column names of a result's rows: the table's columns, or the first row's keys. */
export function rowColumns(rows: ResultRows): readonly string[] {
  if (Array.isArray(rows)) return rows.length > 0 ? Object.keys(rows[0] as GridRow) : [];
  return (rows as ResultTable).columns();
}

/** Every row as an object: for callers that want the rows as the service's JSON gives them. */
export function rowObjects(rows: ResultRows): GridRow[] {
  if (Array.isArray(rows)) return rows as GridRow[];
  const table = rows as ResultTable;
  return Array.from({ length: table.length }, (_, i) => table.row(i));
}

/** A code array of `n` codes below `limit`, as narrow as they allow. */
export function codeArray(n: number, limit: number): Codes {
  if (limit <= 0x100) return new Uint8Array(n);
  if (limit <= 0x10000) return new Uint16Array(n);
  return new Uint32Array(n);
}

/** Rows read before a column whose values are mostly new is taken as one of many values. */
const EARLY_ROWS = 4096;

const isPrimitive = (v: unknown) => v === null || (typeof v !== 'object' && typeof v !== 'function');

/** One column's values in the most compact form they allow. */
export function columnData(values: unknown[]): ColumnData {
  const n = values.length;
  // Few distinct values (at most one in 8 rows, or 256): codes into the list of them.
  const limit = Math.max(256, n >> 3);
  const codeOf = new Map<unknown, number>();
  // Each row's code while the column may still be one of few values.
  let provisional: Uint32Array | null = new Uint32Array(n);
  let numbers = true;
  let texts = true;
  let missing = 0;
  let textLength = 0;
  for (let i = 0; i < n; i++) {
    const v = values[i];
    if (v === null) missing++;
    else if (typeof v === 'number') texts = false;
    else if (typeof v === 'string') {
      numbers = false;
      textLength += v.length + 1;
    } else {
      numbers = texts = false;
      if (!isPrimitive(v)) provisional = null;
    }
    if (provisional) {
      let code = codeOf.get(v);
      if (code === undefined) {
        code = codeOf.size;
        // Past the limit, or new values still coming as often as not after the first rows: not a few.
        if (code >= limit || (i >= EARLY_ROWS && code > i >> 1)) provisional = null;
        else codeOf.set(v, code);
      }
      if (provisional) provisional[i] = code;
    }
    if (!provisional && !numbers && !texts) break;
  }
  if (provisional) {
    const codes = codeArray(n, codeOf.size);
    codes.set(provisional);
    return { kind: 'dict', words: [...codeOf.keys()], codes };
  }
  if (numbers) {
    let ints = true;
    for (let i = 0; i < n && ints; i++) {
      const v = values[i] as number | null;
      if (v !== null && ((v | 0) !== v || Object.is(v, -0))) ints = false;
    }
    const out = ints ? new Int32Array(n) : new Float64Array(n);
    const marks = missing > 0 ? new Uint8Array(n) : null;
    for (let i = 0; i < n; i++) {
      const v = values[i];
      if (v === null) marks![i] = 1;
      else out[i] = v as number;
    }
    return { kind: 'number', values: out, missing: marks };
  }
  if (texts && textLength <= MAX_TEXT) {
    const ends = new Uint32Array(n);
    const marks = missing > 0 ? new Uint8Array(n) : null;
    let at = 0;
    for (let i = 0; i < n; i++) {
      const v = values[i] as string | null;
      if (v === null) marks![i] = 1;
      else at += v.length;
      ends[i] = at++;
    }
    // join writes null as an empty text.
    return { kind: 'text', text: values.join(SEP), ends, missing: marks };
  }
  return { kind: 'any', values: values.slice() };
}

/**
 * Gathers rows (in pieces) into a compact table. It takes rows that are plain objects with the same keys
 * in the same order (as one reply's rows are); any other row ends the gathering, and the caller keeps
 * the rows as they are.
 */
export class TableBuilder {
  private keys: string[] | null = null;
  private values: unknown[][] = [];
  private rows = 0;
  private fits = true;

  /** Takes rows; false once a row did not fit (the builder then takes nothing more). */
  add(rows: readonly unknown[]): boolean {
    if (!this.fits) return false;
    for (const row of rows) {
      if (typeof row !== 'object' || row === null || Array.isArray(row)) return this.stop();
      if (!this.keys) {
        this.keys = Object.keys(row);
        this.values = this.keys.map(() => []);
      }
      const keys = this.keys;
      let k = 0;
      for (const key in row) {
        if (key !== keys[k] || !Object.hasOwn(row, key)) return this.stop();
        this.values[k].push((row as GridRow)[key]);
        k++;
      }
      if (k !== keys.length) return this.stop();
      this.rows++;
    }
    return true;
  }

  private stop(): false {
    this.fits = false;
    this.values = [];
    return false;
  }

  /** The compact table, or null when the rows did not fit or there were none. */
  finish(): CompactData | null {
    if (!this.fits || !this.keys || this.rows === 0) return null;
    const data = this.values.map(columnData);
    this.values = [];
    return { columns: this.keys, length: this.rows, data };
  }
}

/** The buffers of a compact table's typed arrays, to transfer instead of copy. */
export function tableBuffers(table: CompactData): ArrayBuffer[] {
  const out: ArrayBuffer[] = [];
  const add = (a: ArrayBufferView | null) => {
    if (a && a.buffer instanceof ArrayBuffer && !out.includes(a.buffer)) out.push(a.buffer);
  };
  for (const col of table.data) {
    if (col.kind === 'number') {
      add(col.values);
      add(col.missing);
    } else if (col.kind === 'text') {
      add(col.ends);
      add(col.missing);
    } else if (col.kind === 'dict') add(col.codes);
  }
  return out;
}
