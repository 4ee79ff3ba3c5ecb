import { afterEach, describe, expect, test, vi } from 'vitest';
import { IDLE_BUDGET_MS, whenIdle } from './whenIdle';

describe('idle work', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  test.each([
    // An idle page offers 50 ms: the work still stops at its own budget, one ms a slice here.
    ['a long idle period', { didTimeout: false, left: 50 }, IDLE_BUDGET_MS],
    ['a short idle period', { didTimeout: false, left: 6 }, 4],
    // A callback run because its timeout passed has no idle time: one slice, then the next callback.
    ['a timed-out callback', { didTimeout: true, left: 50 }, 0],
  ])('%s: slices while there is time, then asks again', (_name, offered, slices) => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const calls: IdleRequestCallback[] = [];
    vi.stubGlobal('requestIdleCallback', (cb: IdleRequestCallback) => calls.push(cb));
    vi.stubGlobal('cancelIdleCallback', () => {});
    let done = 0;
    const stop = whenIdle((hasTime) => {
      const start = clock;
      do {
        clock++;
        done++;
      } while (hasTime());
      expect(clock - start).toBe(Math.max(1, slices));
      return true;
    });
    const started = clock;
    calls[0]({ didTimeout: offered.didTimeout, timeRemaining: () => Math.max(0, offered.left - (clock - started)) });
    expect(done).toBe(Math.max(1, slices));
    expect(calls).toHaveLength(2);
    stop();
  });
});
