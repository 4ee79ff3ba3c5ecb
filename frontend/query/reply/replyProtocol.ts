// How a query reply travels from the reply Worker to the page. The Worker fetches the reply, finds its
// row lists in the text (replyScan), parses each distinct list in pieces of about `CHUNK_BYTES` and
// gathers its rows into a compact table (resultTable), which it hands over with its typed arrays
// transferred, then the rest of the reply (its "skeleton") last. The page parses no row, holds no object
// per row, and a row list that stands twice in a reply (older services sent one statement's rows at the
// top level and in `results`) is sent once. Rows that
// do not make a compact table (not objects of one set of keys) are sent as JSON texts of whole rows,
// which the page parses one per message. A text the scan does not take is parsed whole in the Worker and
// sent the same way.
// The reply is read as it arrives: once its first `FIRST_ROWS` rows are in (with the members written
// before them: success, type, fields), they go ahead as a table of their own, so the page draws them
// while the rest is still on its way.
import { replyFromText, transportFailure } from '../../core/transport';
import { CompactTable, TableBuilder, tableBuffers, type CompactData } from './resultTable';
import { scanHead, scanReply, type RowsSpan } from './replyScan';

export const CHUNK_BYTES = 1 << 20;
/** Rows sent ahead of the rest of a reply: the grid's first page. */
export const FIRST_ROWS = 50;
/** A reply whose start has not given its first rows within this many characters is sent whole only. */
const HEAD_LIMIT = 1 << 20;

export interface ReplyRequest {
  id: number;
  url: string;
  headers: Record<string, string>;
  body: string;
}

/** Which row list stands at the top level (`top`) and in each of `results` (`sets`); null where none. */
export interface RowPlaces {
  top: number | null;
  sets: (number | null)[];
}

export type ReplyMessage =
  | { id: number; kind: 'rows'; table: number; text: string; status: number }
  | { id: number; kind: 'table'; table: number; data: CompactData }
  /** The reply's first rows and the members before them, while the rest is still arriving. */
  | { id: number; kind: 'first'; head: Record<string, unknown>; data: CompactData }
  | { id: number; kind: 'done'; skeleton: unknown; places: RowPlaces; tables: number }
  | { id: number; kind: 'failed'; error: string };

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Whether two parsed JSON values are equal. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bb = b as unknown[];
    if (a.length !== bb.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], bb[i])) return false;
    return true;
  }
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) if (!Object.hasOwn(b, k) || !sameJson((a as Obj)[k], (b as Obj)[k])) return false;
  return true;
}

/** Takes the row lists out of a parsed reply: the skeleton, the distinct lists and where each stood. */
export function splitReply(reply: unknown): { skeleton: unknown; tables: unknown[][]; places: RowPlaces } {
  const places: RowPlaces = { top: null, sets: [] };
  const tables: unknown[][] = [];
  if (!isObj(reply)) return { skeleton: reply, tables, places };
  const place = (rows: unknown[]): number => {
    const same = tables.findIndex((t) => sameJson(t, rows));
    if (same >= 0) return same;
    tables.push(rows);
    return tables.length - 1;
  };
  const skeleton: Obj = { ...reply };
  if (Array.isArray(reply.results)) {
    skeleton.results = reply.results.map((set) => {
      if (!isObj(set) || !Array.isArray(set.rows)) {
        places.sets.push(null);
        return set;
      }
      places.sets.push(place(set.rows));
      const { rows: _rows, ...rest } = set;
      return rest;
    });
  }
  if (Array.isArray(reply.rows)) {
    places.top = place(reply.rows);
    delete skeleton.rows;
  }
  return { skeleton, tables, places };
}

/** The rows as JSON array texts of about `bytes` each (the rows per text follow the rows' size). */
export function* rowChunks(rows: readonly unknown[], bytes = CHUNK_BYTES): Generator<string> {
  let per = 256;
  for (let at = 0; at < rows.length;) {
    const text = JSON.stringify(rows.slice(at, at + per));
    at += per;
    yield text;
    per = Math.max(1, Math.round((per * bytes) / Math.max(text.length, 1)));
  }
}

/** Posts a message, handing over the typed arrays it carries. */
export type Post = (message: ReplyMessage, transfer?: Transferable[]) => void;

/** Posts a row list's compact table, or its rows in texts of whole rows where they make none. */
function postTable(
  id: number,
  table: number,
  data: CompactData | null,
  pieces: () => Iterable<string>,
  status: number,
  post: Post,
) {
  if (data) post({ id, kind: 'table', table, data }, tableBuffers(data));
  else for (const text of pieces()) post({ id, kind: 'rows', table, text, status });
}

/**
 * Cuts a reply text into messages: its row lists as compact tables (or pieces), then the skeleton. Throws
 * where the scan fails or a row list does not parse, before anything is posted.
 */
function postScanned(text: string, status: number, id: number, post: Post, bytes: number) {
  const found = scanReply(text, bytes);
  const spans: RowsSpan[] = [];
  const tables: RowsSpan[] = [];
  const place = (span: RowsSpan | null): number | null => {
    if (!span) return null;
    spans.push(span);
    const len = span.end - span.start;
    const body = text.slice(span.start, span.end);
    const same = tables.findIndex((t) => t.end - t.start === len && text.slice(t.start, t.end) === body);
    if (same >= 0) return same;
    tables.push(span);
    return tables.length - 1;
  };
  const places: RowPlaces = { sets: found.sets.map(place), top: place(found.top) };
  // The skeleton: the text with every row list emptied.
  spans.sort((a, b) => a.start - b.start);
  const parts: string[] = [];
  let at = 0;
  for (const span of spans) {
    parts.push(text.slice(at, span.start), '[]');
    at = span.end;
  }
  parts.push(text.slice(at));
  const skeleton = JSON.parse(parts.join('')) as unknown;
  const built = tables.map((span) => {
    const builder = new TableBuilder();
    for (const [from, to] of span.pieces)
      if (!builder.add(JSON.parse(`[${text.slice(from, to)}]`) as unknown[])) return null;
    return builder.finish();
  });
  tables.forEach((span, table) => {
    const pieces = () => span.pieces.map(([from, to]) => `[${text.slice(from, to)}]`);
    postTable(id, table, built[table], pieces, status, post);
  });
  post({ id, kind: 'done', skeleton, places, tables: tables.length });
}

/**
 * The first rows of a successful reply from the start of its text, when enough of them are there and the
 * text does not end with them: posts them and answers false once there is nothing more to wait for.
 */
function firstRows(id: number, soFar: string, post: Post): boolean {
  if (soFar.length > HEAD_LIMIT) return false;
  const found = scanHead(soFar, FIRST_ROWS);
  if (found === 'more') return true;
  if (found === 'none') return false;
  const head = JSON.parse(found.head) as unknown;
  if (!isObj(head) || head.success !== true) return false;
  const builder = new TableBuilder();
  if (!builder.add(JSON.parse(`[${soFar.slice(...found.rows)}]`) as unknown[])) return false;
  const data = builder.finish();
  if (data) post({ id, kind: 'first', head, data }, tableBuffers(data));
  return false;
}

/**
 * The body's text, read piece by piece as it arrives. `watch` is shown the text so far after each piece
 * (not the last one, when the length is known) until it answers false.
 */
async function readText(response: Response, watch: (soFar: string) => boolean): Promise<string> {
  const body = response.body;
  if (!body) return response.text();
  const length = Number(response.headers.get('Content-Length') ?? NaN);
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let head = '';
  let watching = true;
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    const piece = decoder.decode(value, { stream: true });
    parts.push(piece);
    if (!watching) continue;
    head += piece;
    watching = !(received >= length) && watch(head);
    if (!watching) head = '';
  }
  parts.push(decoder.decode());
  return parts.join('');
}

/** The Worker's side: fetches the reply and posts it in messages; every failure ends in one `failed`. */
export async function answerRequest(
  request: ReplyRequest,
  post: Post,
  fetchFn: typeof fetch = fetch,
  bytes = CHUNK_BYTES,
): Promise<void> {
  const { id } = request;
  try {
    let response: Response;
    try {
      response = await fetchFn(request.url, { method: 'POST', body: request.body, headers: request.headers });
    } catch (err) {
      throw transportFailure(err);
    }
    const { status } = response;
    const text = await readText(response, (soFar) => {
      try {
        return response.ok && firstRows(id, soFar, post);
      } catch {
        // The first rows are a head start only: the whole reply is read and checked all the same.
        return false;
      }
    });
    if (text.trim() !== '') {
      try {
        postScanned(text, status, id, post, bytes);
        return;
      } catch {
        // Not a reply object the scan takes: parsed whole below, which also reports a broken text.
      }
    }
    const { skeleton, tables, places } = splitReply(replyFromText(text, status));
    tables.forEach((rows, table) => {
      const builder = new TableBuilder();
      const data = builder.add(rows) ? builder.finish() : null;
      postTable(id, table, data, () => rowChunks(rows, bytes), status, post);
    });
    post({ id, kind: 'done', skeleton, places, tables: tables.length });
  } catch (err) {
    post({ id, kind: 'failed', error: err instanceof Error ? err.message : String(err) });
  }
}

/** The page's side of one request: parses each chunk as it comes and puts the reply together at the end. */
export class ReplyAssembler {
  private readonly chunks = new Map<number, unknown[][]>();
  private readonly compact = new Map<number, CompactTable>();

  /**
   * Takes one message: the whole reply once it is complete, the first rows (a reply marked `arriving`)
   * when they come ahead, else undefined. Throws a failure's text.
   */
  take(message: ReplyMessage): { reply: unknown; first?: true } | undefined {
    if (message.kind === 'failed') throw new Error(message.error);
    if (message.kind === 'first')
      return { reply: { ...message.head, rows: new CompactTable(message.data), arriving: true }, first: true };
    if (message.kind === 'table') {
      this.compact.set(message.table, new CompactTable(message.data));
      return undefined;
    }
    if (message.kind === 'rows') {
      const list = this.chunks.get(message.table) ?? [];
      try {
        list.push(JSON.parse(message.text) as unknown[]);
      } catch {
        throw new Error(`Format respons tidak valid dari server (${message.status})`);
      }
      this.chunks.set(message.table, list);
      return undefined;
    }
    const tables: unknown[] = [];
    for (let t = 0; t < message.tables; t++)
      tables.push(this.compact.get(t) ?? ([] as unknown[]).concat(...(this.chunks.get(t) ?? [])));
    const { skeleton, places } = message;
    if (!isObj(skeleton)) return { reply: skeleton };
    const reply: Obj = { ...skeleton };
    if (places.top !== null) reply.rows = tables[places.top];
    if (Array.isArray(skeleton.results)) {
      reply.results = skeleton.results.map((set, i) => {
        const t = places.sets[i];
        return t === null || t === undefined || !isObj(set) ? set : { ...set, rows: tables[t] };
      });
    }
    return { reply };
  }
}
