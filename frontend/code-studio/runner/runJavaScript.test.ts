import { afterEach, describe, expect, test, vi } from 'vitest';
import { runJavaScript, setRunnerWorkerFactory, WATCHDOG_GRACE_MS, type WorkerLike } from './runJavaScript';
import { timedOutMessage } from './sandbox';
import type { RunnerReply, RunnerRequest } from './protocol';

// A stand-in Worker that answers as the test tells it.
class FakeWorker implements WorkerLike {
  static made: FakeWorker[] = [];
  onmessage: ((event: MessageEvent<RunnerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  requests: RunnerRequest[] = [];
  terminated = false;
  constructor(private readonly answer: (req: RunnerRequest, w: FakeWorker) => void) {
    FakeWorker.made.push(this);
  }
  postMessage(message: RunnerRequest) {
    this.requests.push(message);
    queueMicrotask(() => this.answer(message, this));
  }
  reply(data: RunnerReply) {
    this.onmessage?.({ data } as MessageEvent<RunnerReply>);
  }
  terminate() {
    this.terminated = true;
  }
}

const limits = { timeLimitMs: 1000, memoryLimitBytes: 1 << 20, stackLimitBytes: 1 << 16 };

afterEach(() => {
  setRunnerWorkerFactory(null);
  FakeWorker.made = [];
  vi.useRealTimers();
});

describe('runJavaScript (page side)', () => {
  test('passes the code and language, returns the result and keeps the Worker for the next run', async () => {
    setRunnerWorkerFactory(
      () =>
        new FakeWorker((req, w) => {
          w.reply({ id: req.id, kind: 'started' });
          w.reply({
            id: req.id,
            kind: 'result',
            reusable: true,
            result: { logs: [], result: req.code.length, timeMs: 1 },
          });
        }),
    );
    expect(await runJavaScript('abc', 'typescript', limits)).toEqual({ logs: [], result: 3, timeMs: 1 });
    expect(await runJavaScript('abcd', 'javascript', limits)).toMatchObject({ result: 4 });
    expect(FakeWorker.made).toHaveLength(1);
    expect(FakeWorker.made[0].requests.map((r) => r.language)).toEqual(['typescript', 'javascript']);
  });

  test('a Worker that does not answer past the limit is terminated and the run ends with the time-out', async () => {
    vi.useFakeTimers();
    setRunnerWorkerFactory(() => new FakeWorker((req, w) => w.reply({ id: req.id, kind: 'started' })));
    const pending = runJavaScript('while (true) {}', 'javascript', limits);
    await vi.advanceTimersByTimeAsync(limits.timeLimitMs + WATCHDOG_GRACE_MS - 1);
    expect(FakeWorker.made[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const result = await pending;
    expect(result.error).toBe(timedOutMessage(limits));
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  test.each([
    [
      'a time-out reported by the engine',
      { kind: 'result', reusable: true, result: { logs: [], error: timedOutMessage(limits), timeMs: 1000 } },
    ],
    [
      'a run the engine could not tear down',
      { kind: 'result', reusable: false, result: { logs: [], error: 'x', timeMs: 1 } },
    ],
    ['a failed load', { kind: 'failed', error: 'The script sandbox could not be loaded: 404' }],
  ] as const)('%s ends the Worker; the next run gets a fresh one', async (_name, reply) => {
    setRunnerWorkerFactory(() => new FakeWorker((req, w) => w.reply({ id: req.id, ...reply } as RunnerReply)));
    const first = await runJavaScript('1', 'javascript', limits);
    expect(first.error).toBeTruthy();
    await runJavaScript('2', 'javascript', limits);
    expect(FakeWorker.made).toHaveLength(2);
    expect(FakeWorker.made[0].terminated).toBe(true);
  });

  test('a Worker that fails to load reports an error instead of hanging', async () => {
    setRunnerWorkerFactory(
      () => new FakeWorker((_req, w) => w.onerror?.({ message: 'Failed to fetch', preventDefault() {} } as ErrorEvent)),
    );
    expect((await runJavaScript('1', 'javascript', limits)).error).toBe(
      'The script sandbox could not start: Failed to fetch',
    );
  });

  test('replies of another run are ignored', async () => {
    setRunnerWorkerFactory(
      () =>
        new FakeWorker((req, w) => {
          w.reply({
            id: req.id + 100,
            kind: 'result',
            reusable: true,
            result: { logs: [], result: 'stale', timeMs: 0 },
          });
          w.reply({ id: req.id, kind: 'result', reusable: true, result: { logs: [], result: 'mine', timeMs: 0 } });
        }),
    );
    expect((await runJavaScript('1', 'javascript', limits)).result).toBe('mine');
  });
});
