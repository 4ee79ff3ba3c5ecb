// The page side of the script runner. Scripts run in a dedicated Worker that holds QuickJS (WebAssembly);
// the page only sends text and receives data. A watchdog here ends a run the engine could not stop in time
// (a long native operation never reaches the engine's interrupt check) by terminating the Worker.
import type { CodeRunResult } from '../types';
import { DEFAULT_LIMITS, timedOutMessage, type SandboxLimits } from './sandbox';
import type { RunnerReply, RunnerRequest } from './protocol';

/** Extra time the Worker gets past the script's own limit before it is terminated. */
export const WATCHDOG_GRACE_MS = 1500;
/** Time allowed for the Worker to load QuickJS before the run is given up. */
export const LOAD_TIMEOUT_MS = 30_000;

export interface WorkerLike {
  postMessage(message: RunnerRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<RunnerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

function defaultWorker(): WorkerLike {
  return new Worker(new URL('./runner.worker.ts', import.meta.url), {
    type: 'module',
    name: 'code-studio-runner',
  }) as unknown as WorkerLike;
}

let makeWorker: () => WorkerLike = defaultWorker;
let worker: WorkerLike | null = null;
let nextId = 1;

/** Tests hand in their own Worker; null restores the real one. */
export function setRunnerWorkerFactory(factory: (() => WorkerLike) | null): void {
  disposeRunner();
  makeWorker = factory ?? defaultWorker;
}

/** Ends the Worker (the next run starts a new one). */
export function disposeRunner(): void {
  worker?.terminate();
  worker = null;
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/**
 * Runs a JavaScript (or TypeScript, types removed first) file in the sandbox. Never rejects: every
 * failure, the time and memory limits included, ends up in `error`.
 */
export function runJavaScript(
  code: string,
  language: 'javascript' | 'typescript' = 'javascript',
  limits: SandboxLimits = DEFAULT_LIMITS,
): Promise<CodeRunResult> {
  const started = now();
  const elapsed = () => Math.round(now() - started);
  return new Promise<CodeRunResult>((resolve) => {
    let w: WorkerLike;
    try {
      w = worker ??= makeWorker();
    } catch (err) {
      resolve({ logs: [], error: `The script sandbox could not start: ${String(err)}`, timeMs: 0 });
      return;
    }
    const id = nextId++;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;

    const settle = (result: CodeRunResult, keepWorker: boolean) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      w.onmessage = null;
      w.onerror = null;
      if (!keepWorker) {
        w.terminate();
        if (worker === w) worker = null;
      }
      resolve(result);
    };
    const arm = (ms: number, error: string) => {
      clearTimeout(timer);
      timer = setTimeout(() => settle({ logs: [], error, timeMs: elapsed() }, false), ms);
    };

    w.onmessage = (event) => {
      const reply = event.data;
      if (!reply || reply.id !== id) return;
      if (reply.kind === 'started') {
        arm(limits.timeLimitMs + WATCHDOG_GRACE_MS, timedOutMessage(limits));
      } else if (reply.kind === 'failed') {
        settle({ logs: [], error: reply.error, timeMs: elapsed() }, false);
      } else {
        const timedOut = reply.result.error === timedOutMessage(limits);
        settle(reply.result, reply.reusable && !timedOut);
      }
    };
    w.onerror = (event) => {
      event.preventDefault?.();
      settle(
        {
          logs: [],
          error: `The script sandbox could not start: ${event.message || 'the runner failed to load'}`,
          timeMs: elapsed(),
        },
        false,
      );
    };
    arm(LOAD_TIMEOUT_MS, 'The script sandbox did not start in time.');
    try {
      w.postMessage({ id, code, language, limits });
    } catch (err) {
      settle({ logs: [], error: `The script sandbox could not start: ${String(err)}`, timeMs: elapsed() }, false);
    }
  });
}
