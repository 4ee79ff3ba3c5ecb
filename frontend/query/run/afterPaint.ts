// Work a run's result does not need on screen (the history entry, the report to the tab strip and the
// status bar, which re-render the workspace around the tab) runs after the frame that shows the result,
// so the first rows are not held back by it.

/** Calls `fn` in a task after the next frame is painted (a plain timer where frames are not drawn). */
export function afterPaint(fn: () => void): void {
  if (typeof requestAnimationFrame === 'function' && typeof document !== 'undefined' && !document.hidden) {
    requestAnimationFrame(() => setTimeout(fn, 0));
  } else {
    setTimeout(fn, 0);
  }
}
