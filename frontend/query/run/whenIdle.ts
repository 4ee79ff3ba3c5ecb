// Background work in idle slices: a step runs while the page is idle and says whether more is left.

/**
 * Runs `step` in idle time until it answers false; the returned function stops it. `step` is told
 * whether the idle period still has time for more.
 */
export function whenIdle(step: (hasTime: () => boolean) => boolean): () => void {
  const idle = typeof window.requestIdleCallback === 'function';
  let handle = 0;
  const next = () => {
    handle = idle ? window.requestIdleCallback(run, { timeout: 2000 }) : window.setTimeout(run, 200);
  };
  const run = (deadline?: IdleDeadline) => {
    const hasTime = () => !!deadline && !deadline.didTimeout && deadline.timeRemaining() > 2;
    if (step(hasTime)) next();
  };
  next();
  return () => (idle ? window.cancelIdleCallback(handle) : window.clearTimeout(handle));
}
