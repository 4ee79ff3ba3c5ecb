// Finds the row lists in a query reply's JSON text without parsing it: the reply Worker cuts them into
// JSON texts of about a given size straight from the reply, so neither it nor the page parses a row
// twice. The scan checks only the structure it walks; the page's JSON.parse of each piece checks the rest.

/** One row list: where its text stands and its rows cut into pieces of whole rows. */
export interface RowsSpan {
  start: number;
  end: number;
  /** [from, to) of each piece: whole rows, without the brackets and the separating comma. */
  pieces: [number, number][];
}

export interface ScannedReply {
  top: RowsSpan | null;
  sets: (RowsSpan | null)[];
}

class Scanner {
  pos = 0;
  constructor(
    readonly s: string,
    readonly bytes: number,
  ) {}

  fail(): never {
    throw new SyntaxError(`unexpected reply text at ${this.pos}`);
  }

  ws() {
    const s = this.s;
    let p = this.pos;
    for (;;) {
      const c = s.charCodeAt(p);
      if (c === 32 || c === 10 || c === 13 || c === 9) p++;
      else break;
    }
    this.pos = p;
  }

  expect(code: number) {
    this.ws();
    if (this.s.charCodeAt(this.pos) !== code) this.fail();
    this.pos++;
  }

  /** At a '"': moves past the string; returns its text when asked (keys), escapes decoded. */
  string(read = false): string {
    const s = this.s;
    const open = this.pos;
    let from = open + 1;
    for (;;) {
      const q = s.indexOf('"', from);
      if (q < 0) this.fail();
      let b = q - 1;
      while (s.charCodeAt(b) === 92) b--;
      if ((q - 1 - b) % 2 === 0) {
        this.pos = q + 1;
        if (!read) return '';
        const raw = s.slice(open + 1, q);
        return raw.includes('\\') ? (JSON.parse(s.slice(open, q + 1)) as string) : raw;
      }
      from = q + 1;
    }
  }

  /** Moves past any value. */
  value() {
    this.ws();
    const s = this.s;
    const c = s.charCodeAt(this.pos);
    if (c === 34) {
      this.string();
      return;
    }
    if (c === 123 || c === 91) {
      let depth = 0;
      for (;;) {
        const d = s.charCodeAt(this.pos);
        if (d === 34) {
          this.string();
          continue;
        }
        if (Number.isNaN(d)) this.fail();
        this.pos++;
        if (d === 123 || d === 91) depth++;
        else if (d === 125 || d === 93) {
          if (--depth === 0) return;
        }
      }
    }
    const start = this.pos;
    for (;;) {
      const d = s.charCodeAt(this.pos);
      if (Number.isNaN(d) || d === 44 || d === 125 || d === 93 || d === 32 || d === 10 || d === 13 || d === 9) break;
      this.pos++;
    }
    if (this.pos === start) this.fail();
  }

  /** At a '[': moves past the array, cutting its elements into pieces of about `bytes`. */
  rows(): RowsSpan {
    const start = this.pos;
    this.pos++;
    const pieces: [number, number][] = [];
    this.ws();
    if (this.s.charCodeAt(this.pos) === 93) {
      this.pos++;
      return { start, end: this.pos, pieces };
    }
    let from = this.pos;
    for (;;) {
      this.value();
      const to = this.pos;
      this.ws();
      const c = this.s.charCodeAt(this.pos);
      this.pos++;
      if (c === 93) {
        pieces.push([from, to]);
        return { start, end: this.pos, pieces };
      }
      if (c !== 44) this.fail();
      this.ws();
      if (to - from >= this.bytes) {
        pieces.push([from, to]);
        from = this.pos;
      }
    }
  }

  /** At a '{': walks the object's members, handing each key to `member` (which moves past the value). */
  object(member: (key: string) => void) {
    this.expect(123);
    this.ws();
    if (this.s.charCodeAt(this.pos) === 125) {
      this.pos++;
      return;
    }
    for (;;) {
      this.ws();
      if (this.s.charCodeAt(this.pos) !== 34) this.fail();
      const key = this.string(true);
      this.expect(58);
      this.ws();
      member(key);
      this.ws();
      const c = this.s.charCodeAt(this.pos);
      this.pos++;
      if (c === 125) return;
      if (c !== 44) this.fail();
    }
  }

  /** A `rows` member that is an array is taken as a row list; anything else is passed over. */
  rowsOrValue(): RowsSpan | null {
    if (this.s.charCodeAt(this.pos) === 91) return this.rows();
    this.value();
    return null;
  }
}

/**
 * The row lists of a reply object (`rows` and each `results[i].rows`), or throws where the text is not
 * an object of that shape. A key given twice counts as JSON.parse counts it: the last one.
 */
export function scanReply(text: string, bytes: number): ScannedReply {
  const sc = new Scanner(text, bytes);
  const found: ScannedReply = { top: null, sets: [] };
  sc.object((key) => {
    if (key === 'rows') found.top = sc.rowsOrValue();
    else if (key === 'results') {
      found.sets = [];
      if (text.charCodeAt(sc.pos) !== 91) {
        sc.value();
        return;
      }
      sc.pos++;
      sc.ws();
      if (text.charCodeAt(sc.pos) === 93) {
        sc.pos++;
        return;
      }
      for (;;) {
        sc.ws();
        let span: RowsSpan | null = null;
        if (text.charCodeAt(sc.pos) === 123)
          sc.object((k) => {
            if (k === 'rows') span = sc.rowsOrValue();
            else sc.value();
          });
        else sc.value();
        found.sets.push(span);
        sc.ws();
        const c = text.charCodeAt(sc.pos);
        sc.pos++;
        if (c === 93) return;
        if (c !== 44) sc.fail();
      }
    } else sc.value();
  });
  sc.ws();
  if (sc.pos !== text.length) sc.fail();
  return found;
}

/** What the start of a reply text gives for drawing its first rows early. */
export type HeadScan =
  /** The members before `rows` as an object's JSON text, and [from, to) of the first rows (whole rows). */
  | { head: string; rows: [number, number] }
  /** The text stops before enough rows: wait for more of it. */
  | 'more'
  /** Nothing to draw early: the reply has no top-level row list, or all of its rows are already here. */
  | 'none';

/**
 * Reads the start of a reply text as far as its first `count` rows. The members before `rows` are taken
 * whole (the service writes its small members, the fields among them, first).
 */
export function scanHead(text: string, count: number): HeadScan {
  const sc = new Scanner(text, Infinity);
  const s = text;
  const members: string[] = [];
  sc.ws();
  if (sc.pos >= s.length) return 'more';
  if (s.charCodeAt(sc.pos) !== 123) return 'none';
  sc.pos++;
  try {
    for (;;) {
      sc.ws();
      if (s.charCodeAt(sc.pos) !== 34) return sc.pos >= s.length ? 'more' : 'none';
      const at = sc.pos;
      const key = sc.string(true);
      sc.expect(58);
      sc.ws();
      if (key === 'rows') {
        if (s.charCodeAt(sc.pos) !== 91) return sc.pos >= s.length ? 'more' : 'none';
        sc.pos++;
        sc.ws();
        if (s.charCodeAt(sc.pos) === 93) return 'none';
        const from = sc.pos;
        for (let n = 1; ; n++) {
          sc.value();
          const to = sc.pos;
          sc.ws();
          const c = s.charCodeAt(sc.pos);
          if (c !== 44) return Number.isNaN(c) ? 'more' : 'none';
          if (n >= count) return { head: `{${members.join(',')}}`, rows: [from, to] };
          sc.pos++;
          sc.ws();
        }
      }
      sc.value();
      members.push(s.slice(at, sc.pos));
      sc.ws();
      const c = s.charCodeAt(sc.pos);
      if (c !== 44) return Number.isNaN(c) ? 'more' : 'none';
      sc.pos++;
    }
  } catch {
    // The text stops inside a value (or is not one the scan takes; the whole reply's parse says so).
    return 'more';
  }
}
