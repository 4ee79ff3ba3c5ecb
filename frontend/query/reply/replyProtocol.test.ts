import { afterEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({ executeUserSql: vi.fn() }));
vi.mock('../deps', async (original) => ({
  ...(await original<typeof import('../deps')>()),
  backendApi: api,
}));

import { SERVICE_UNREACHABLE } from '../../core';
import { answerRequest, FIRST_ROWS, ReplyAssembler, type ReplyMessage, type ReplyRequest } from './replyProtocol';
import { scanHead, scanReply } from './replyScan';
import { CompactTable, rowObjects, type ResultRows } from './resultTable';
import { runQuery, setReplyWorkerFactory, type ReplyWorkerLike } from './runQuery';

const request: ReplyRequest = { id: 7, url: 'http://svc/api/query', headers: {}, body: '{}' };
const replyOf =
  (text: string, status = 200) =>
  async () =>
    new Response(text, { status });

/** The messages the Worker posts for a reply text, and what the page puts together from them. */
async function travel(text: string, status = 200, bytes = 1 << 20) {
  const messages: ReplyMessage[] = [];
  await answerRequest(request, (m) => messages.push(m), replyOf(text, status) as typeof fetch, bytes);
  const assembler = new ReplyAssembler();
  let out: unknown;
  for (const m of messages) {
    const done = assembler.take(m);
    if (done) out = done.reply;
  }
  return { messages, reply: out };
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
/** The row lists of a reply, compact tables taken back to row objects (as JSON.parse gives them). */
function plain(reply: unknown): unknown {
  if (!isObj(reply)) return reply;
  const rows = (v: unknown) => (v instanceof CompactTable ? rowObjects(v as ResultRows) : v);
  const out: Obj = { ...reply };
  if ('rows' in reply) out.rows = rows(reply.rows);
  if (Array.isArray(reply.results))
    out.results = reply.results.map((set) => (isObj(set) && 'rows' in set ? { ...set, rows: rows(set.rows) } : set));
  return out;
}

const rowsOf = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ id: i, s: `q"u\\o[t{e}],${i}`, n: i % 3 ? null : 1.5e-7, j: { a: [i] } }));

describe('reply travel: the page gets what JSON.parse of the reply gives', () => {
  test.each([
    [
      'rows at the top and the same in results',
      { success: true, type: 'SELECT', rows: rowsOf(40), results: [{ type: 'SELECT', rows: rowsOf(40) }] },
    ],
    [
      'results with different rows and a set without rows',
      {
        success: true,
        rows: rowsOf(3),
        results: [{ rows: rowsOf(5) }, { type: 'UPDATE', affectedRows: 2 }, { rows: rowsOf(3) }],
      },
    ],
    ['no rows at all', { success: true, type: 'UPDATE', affectedRows: 1 }],
    ['empty row lists', { success: true, rows: [], results: [{ rows: [] }] }],
    ['rows that are not a list', { success: false, rows: 'none', results: 'none', error: 'x' }],
    [
      'rows of arrays, unicode and escapes',
      {
        rows: [
          [1, 'é\u2028', '\\"'],
          [true, false, null],
        ],
      },
    ],
    ['a reply that is not an object', [1, 2, 3]],
  ])('%s', async (_name, reply) => {
    const text = JSON.stringify(reply, null, _name.startsWith('rows of') ? 2 : undefined);
    const { reply: got } = await travel(text, 200, 64);
    expect(plain(got)).toEqual(reply);
  });

  test.each([
    ['objects of one set of keys: one compact table, its typed arrays transferred', rowsOf(200), 'table'],
    ['rows that are arrays: JSON texts of whole rows', rowsOf(200).map((r) => Object.values(r)), 'rows'],
  ])('rows carried twice are sent once and shared by both places; %s', async (_name, rows, kind) => {
    const messages: ReplyMessage[] = [];
    const transfers: Transferable[][] = [];
    await answerRequest(
      request,
      (m, transfer) => {
        messages.push(m);
        transfers.push(transfer ?? []);
      },
      replyOf(JSON.stringify({ rows, results: [{ rows }] })) as typeof fetch,
      500,
    );
    const assembler = new ReplyAssembler();
    let reply: unknown;
    for (const m of messages) reply = assembler.take(m)?.reply ?? reply;
    const sent = messages.filter((m) => m.kind === 'rows' || m.kind === 'table');
    expect(new Set(sent.map((m) => m.kind))).toEqual(new Set([kind]));
    expect(new Set(sent.map((m) => (m.kind === 'rows' || m.kind === 'table') && m.table))).toEqual(new Set([0]));
    if (kind === 'rows') expect(sent.length).toBeGreaterThan(10);
    else {
      expect(sent).toHaveLength(1);
      // The number columns' arrays go over without a copy.
      expect(transfers[messages.indexOf(sent[0])].length).toBeGreaterThan(0);
    }
    const r = reply as { rows: unknown[]; results: { rows: unknown[] }[] };
    expect(r.rows).toBe(r.results[0].rows);
    expect(plain(reply)).toEqual({ rows, results: [{ rows }] });
  });

  test('the scan finds the row lists of the last key given and cuts after whole rows', () => {
    const text = '{"rows":[1],"results":[{"rows":[{"a":"]"},{"a":2}]}],"rows" : [ 3 , 4 ] }';
    const found = scanReply(text, 1);
    expect(found.top && text.slice(found.top.start, found.top.end)).toBe('[ 3 , 4 ]');
    expect(found.top?.pieces.map(([a, b]) => text.slice(a, b))).toEqual(['3', '4']);
    expect(found.sets[0]?.pieces.map(([a, b]) => text.slice(a, b))).toEqual(['{"a":"]"}', '{"a":2}']);
  });

  test.each([
    ['a broken reply with an error status', '<html>oops', 500, 'Server HTTP 500: <html>oops'],
    ['a broken reply with a success status', '{"rows":[1,', 200, 'Format respons tidak valid dari server (200)'],
    ['a broken row the scan passes over', '{"rows":[{"a":1 2}]}', 200, 'Format respons tidak valid dari server (200)'],
  ])('%s fails with the transport text', async (_name, text, status, error) => {
    await expect(travel(text, status)).rejects.toThrow(error);
  });

  test('an empty body is an empty reply; a JSON error reply is data', async () => {
    expect((await travel('  ')).reply).toEqual({});
    expect((await travel('{"success":false,"error":"no table"}', 400)).reply).toEqual({
      success: false,
      error: 'no table',
    });
  });

  test('an unreachable service is reported as the transport reports it', async () => {
    const messages: ReplyMessage[] = [];
    await answerRequest(request, (m) => messages.push(m), (async () => {
      throw new TypeError('Failed to fetch');
    }) as typeof fetch);
    expect(messages).toEqual([{ id: 7, kind: 'failed', error: SERVICE_UNREACHABLE }]);
  });
});

/** A reply whose body arrives in pieces of `size` bytes (a last piece that breaks it off, if given). */
function streamed(text: string, size: number, options: { length?: boolean; cut?: string } = {}) {
  const bytes = new TextEncoder().encode(text);
  return async () => {
    let at = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (at < bytes.length) controller.enqueue(bytes.slice(at, (at += size)));
        else if (options.cut) controller.error(new TypeError(options.cut));
        else controller.close();
      },
    });
    const headers: Record<string, string> = options.length ? { 'Content-Length': String(bytes.length) } : {};
    return new Response(body, { status: 200, headers });
  };
}

describe('first rows ahead of the rest of the reply', () => {
  const fields = [{ name: 'id' }, { name: 's', columnType: 'TEXT' }];
  // Texts with characters of two to four bytes, so pieces also end inside one.
  const rows = Array.from({ length: 300 }, (_, i) => ({ id: i, s: `é😀${i}` }));
  const reply = { success: true, type: 'SELECT', fields, rows, totalRows: 300, results: [] };

  async function messagesOf(fetchFn: () => Promise<Response>) {
    const messages: ReplyMessage[] = [];
    await answerRequest(request, (m) => messages.push(m), fetchFn as typeof fetch);
    return messages;
  }

  test('a reply arriving in pieces sends its first page with the members before it, then the whole reply', async () => {
    const messages = await messagesOf(streamed(JSON.stringify(reply), 333));
    expect(messages.map((m) => m.kind)).toEqual(['first', 'table', 'done']);
    const assembler = new ReplyAssembler();
    const first = assembler.take(messages[0]);
    expect(first?.first).toBe(true);
    expect(plain(first?.reply)).toEqual({
      success: true,
      type: 'SELECT',
      fields,
      rows: rows.slice(0, FIRST_ROWS),
      arriving: true,
    });
    assembler.take(messages[1]);
    expect(plain(assembler.take(messages[2])?.reply)).toEqual(reply);
  });

  test.each([
    ['the last piece, by its length', streamed(JSON.stringify(reply), 1 << 20, { length: true })],
    ['a failed reply', streamed(JSON.stringify({ ...reply, success: false, error: 'x' }), 333)],
    ['no more rows than a page', streamed(JSON.stringify({ ...reply, rows: rows.slice(0, FIRST_ROWS) }), 50)],
    ['a script, its rows in results', streamed(JSON.stringify({ success: true, results: [{ rows }] }), 333)],
    ['rows of arrays', streamed(JSON.stringify({ success: true, rows: rows.map((r) => [r.id, r.s]) }), 333)],
  ])('nothing goes ahead for %s', async (_name, fetchFn) => {
    const kinds = (await messagesOf(fetchFn)).map((m) => m.kind);
    expect(kinds).not.toContain('first');
    expect(kinds.at(-1)).toBe('done');
  });

  test('a reply broken off after its first rows ends in one failure', async () => {
    const messages = await messagesOf(streamed(JSON.stringify(reply).slice(0, 9000), 333, { cut: 'network error' }));
    expect(messages.map((m) => m.kind)).toEqual(['first', 'failed']);
  });

  test.each([
    [
      '{"success":true,"fields":[{"name":"a"}],"rows":[{"a":1},{"a":2},',
      { head: '{"success":true,"fields":[{"name":"a"}]}', rows: '{"a":1},{"a":2}' },
    ],
    ['{ "rows" : [ {"a":"],"} , {"a":2} ,', { head: '{}', rows: '{"a":"],"} , {"a":2}' }],
    ['{"success":true,"rows":[{"a":1},{"a":2}', 'more'],
    ['{"success":true,"rows":[{"a":1},{"a":"x', 'more'],
    ['{"success":tr', 'more'],
    ['{"success":true,"fie', 'more'],
    ['', 'more'],
    ['{"success":true,"rows":[{"a":1},{"a":2}],', 'none'],
    ['{"success":true,"rows":[],', 'none'],
    ['{"success":true,"rows":"no",', 'none'],
    ['{"success":true}', 'none'],
    ['[{"a":1},{"a":2},', 'none'],
  ])('the start of a reply, %s', (text, want) => {
    const got = scanHead(text, 2);
    expect(typeof got === 'string' ? got : { head: got.head, rows: text.slice(...got.rows) }).toEqual(want);
  });
});

describe('runQuery', () => {
  afterEach(() => {
    setReplyWorkerFactory(null);
    api.executeUserSql.mockReset();
  });
  const conn = { id: 'c1', name: 'Local', type: 'sqlite' };

  /** A Worker that answers in this thread with `answer`, one message a task. */
  function fakeWorker(answer: (req: ReplyRequest, w: ReplyWorkerLike) => void): ReplyWorkerLike {
    const w: ReplyWorkerLike = {
      onmessage: null,
      onerror: null,
      postMessage: (req) => setTimeout(() => answer(req, w)),
    };
    return w;
  }

  test('the run goes through the Worker with the service request, and replies are matched by id', async () => {
    const seen: ReplyRequest[] = [];
    setReplyWorkerFactory(() =>
      fakeWorker((req, w) => {
        seen.push(req);
        const rows = [{ sql: JSON.parse(req.body).sql }];
        void answerRequest(
          req,
          (m) => setTimeout(() => w.onmessage?.({ data: m } as MessageEvent<ReplyMessage>)),
          replyOf(JSON.stringify({ success: true, rows, results: [{ rows }] })) as typeof fetch,
        );
      }),
    );
    const [a, b] = await Promise.all([runQuery(conn, 'main', 'SELECT 1'), runQuery(conn, undefined, 'SELECT 2')]);
    expect(plain(a)).toMatchObject({ rows: [{ sql: 'SELECT 1' }] });
    expect(plain(b)).toMatchObject({ results: [{ rows: [{ sql: 'SELECT 2' }] }] });
    expect(seen[0].url).toMatch(/\/query$/);
    expect(seen[0].headers['Content-Type']).toBe('application/json');
    expect(JSON.parse(seen[0].body)).toEqual({ connection: conn, database: 'main', sql: 'SELECT 1' });
    expect(api.executeUserSql).not.toHaveBeenCalled();
  });

  test("each run's first rows reach its own caller before its whole reply", async () => {
    setReplyWorkerFactory(() =>
      fakeWorker((req, w) => {
        const sql = JSON.parse(req.body).sql as string;
        const rows = Array.from({ length: 120 }, (_, i) => ({ i, sql }));
        void answerRequest(
          req,
          (m) => setTimeout(() => w.onmessage?.({ data: m } as MessageEvent<ReplyMessage>)),
          streamed(JSON.stringify({ success: true, type: 'SELECT', rows }), 500) as typeof fetch,
        );
      }),
    );
    const seen: string[] = [];
    const run = (sql: string) =>
      runQuery(conn, 'main', sql, undefined, (first) => {
        expect(first.arriving).toBe(true);
        seen.push(
          `first ${sql}: ${rowObjects(first.rows!)
            .map((r) => r.sql)
            .join()}`.slice(0, 30),
        );
      }).then((reply) => {
        expect(reply.arriving).toBeUndefined();
        seen.push(`whole ${sql}: ${reply.rows!.length}`);
      });
    await Promise.all([run('A'), run('B')]);
    expect(seen.filter((x) => x.includes('A'))).toEqual(['first A: A,A,A,A,A,A,A,A,A,A,A', 'whole A: 120']);
    expect(seen.filter((x) => x.includes('B'))).toEqual(['first B: B,B,B,B,B,B,B,B,B,B,B', 'whole B: 120']);
  });

  test('a Worker that fails to load hands its runs, and later ones, to the ordinary road', async () => {
    api.executeUserSql.mockResolvedValue({ success: true, rows: [] });
    setReplyWorkerFactory(() => fakeWorker((_req, w) => w.onerror?.(new Event('error'))));
    expect(await runQuery(conn, 'main', 'SELECT 1')).toEqual({ success: true, rows: [] });
    expect(await runQuery(conn, 'main', 'SELECT 2')).toEqual({ success: true, rows: [] });
    expect(api.executeUserSql.mock.calls.map((c) => c[2])).toEqual(['SELECT 1', 'SELECT 2']);
  });

  test('without Workers the run takes the ordinary road', async () => {
    api.executeUserSql.mockResolvedValue({ success: true });
    setReplyWorkerFactory(() => null);
    await runQuery(conn, 'main', 'SELECT 1', 'qt-tab');
    expect(api.executeUserSql).toHaveBeenCalledWith(conn, 'main', 'SELECT 1', 'qt-tab');
  });
});
