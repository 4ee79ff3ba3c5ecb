// Runs a query tab's statement through the reply Worker, so the page's thread never parses a large
// reply in one task. Where no Worker can be had (or it fails to load) the run takes the ordinary road.
import { ReplyAssembler, type ReplyMessage, type ReplyRequest } from './replyProtocol';
import { API_BASE_URL, backendApi, serviceAuthHeaders, type ConnectionProfile } from '../deps';
import type { RunReply } from '../run/runFlow';

export interface ReplyWorkerLike {
  postMessage(message: ReplyRequest): void;
  onmessage: ((event: MessageEvent<ReplyMessage>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

function defaultWorker(): ReplyWorkerLike | null {
  if (typeof Worker === 'undefined') return null;
  return new Worker(new URL('./reply.worker.ts', import.meta.url), {
    type: 'module',
    name: 'query-reply',
  }) as unknown as ReplyWorkerLike;
}

interface Pending {
  assembler: ReplyAssembler;
  resolve: (reply: RunReply) => void;
  reject: (err: unknown) => void;
  /** The first rows, drawn while the rest of the reply is still arriving. */
  first?: (reply: RunReply) => void;
  /** The same run on the ordinary road, should the Worker fail before it answers. */
  fallback: () => Promise<RunReply>;
}

let makeWorker: () => ReplyWorkerLike | null = defaultWorker;
let worker: ReplyWorkerLike | null = null;
let broken = false;
let nextId = 1;
const pending = new Map<number, Pending>();

/** Tests hand in their own Worker (or none); null restores the real one. */
export function setReplyWorkerFactory(factory: (() => ReplyWorkerLike | null) | null): void {
  worker = null;
  broken = false;
  pending.clear();
  makeWorker = factory ?? defaultWorker;
}

function onMessage(event: MessageEvent<ReplyMessage>) {
  const message = event.data;
  const p = pending.get(message.id);
  if (!p) return;
  try {
    const done = p.assembler.take(message);
    if (!done) return;
    if (done.first) {
      p.first?.(done.reply as RunReply);
      return;
    }
    pending.delete(message.id);
    p.resolve(done.reply as RunReply);
  } catch (err) {
    pending.delete(message.id);
    p.reject(err);
  }
}

/** A Worker that cannot load or dies: its runs, and every later one, take the ordinary road. */
function onError() {
  broken = true;
  worker = null;
  const waiting = [...pending.values()];
  pending.clear();
  for (const p of waiting) p.fallback().then(p.resolve, p.reject);
}

function replyWorker(): ReplyWorkerLike | null {
  if (broken) return null;
  if (!worker) {
    try {
      worker = makeWorker();
    } catch {
      worker = null;
    }
    if (!worker) {
      broken = true;
      return null;
    }
    worker.onmessage = onMessage;
    worker.onerror = onError;
  }
  return worker;
}

/**
 * Starts the reply Worker ahead of the first run: loading and starting it takes longer than a small
 * query, and would otherwise delay the tab's first result.
 */
export function warmReplyWorker(): void {
  replyWorker();
}

/**
 * The reply of the user's `sql` on the connection, as `backendApi.executeUserSql` gives it. A large reply's
 * first rows are handed to `first` (as a reply marked `arriving`) before the whole reply resolves.
 */
export function runQuery(
  connection: ConnectionProfile,
  database: string | undefined,
  sql: string,
  sessionId?: string,
  first?: (reply: RunReply) => void,
): Promise<RunReply> {
  const fallback = () => backendApi.executeUserSql(connection, database, sql, sessionId) as Promise<RunReply>;
  const w = replyWorker();
  if (!w) return fallback();
  return new Promise<RunReply>((resolve, reject) => {
    let headers: Record<string, string>;
    try {
      headers = { 'Content-Type': 'application/json', ...serviceAuthHeaders() };
    } catch (err) {
      reject(err);
      return;
    }
    const id = nextId++;
    pending.set(id, { assembler: new ReplyAssembler(), resolve, reject, fallback, first });
    w.postMessage({
      id,
      url: `${API_BASE_URL}/query`,
      headers,
      body: JSON.stringify({ connection, database, sql, sessionId }),
    });
  });
}
