// Background work in idle slices: a step runs while the page is idle and says whether more is left.

/**
 * Time one idle callback spends at most, ms. An idle page is offered periods of up to 50 ms; a step that
 * filled one would make a long task, and a click arriving meanwhile would wait for it.
 */
export const IDLE_BUDGET_MS = 12;

/**
 * Runs `step` in idle time until it answers false; the returned function stops it. `step` is told
 * whether the idle period still has time for more (at most IDLE_BUDGET_MS from the callback's start).
 */
export function whenIdle(step: (hasTime: () => boolean) => boolean): () => void {
  const idle = typeof window.requestIdleCallback === 'function';
  let handle = 0;
  const next = () => {
    handle = idle ? window.requestIdleCallback(run, { timeout: 2000 }) : window.setTimeout(run, 200);
  };
  const run = (deadline?: IdleDeadline) => {
    const until = performance.now() + IDLE_BUDGET_MS;
    const hasTime = () =>
      !!deadline && !deadline.didTimeout && deadline.timeRemaining() > 2 && performance.now() < until;
    if (step(hasTime)) next();
  };
  next();
  return () => (idle ? window.cancelIdleCallback(handle) : window.clearTimeout(handle));
}
