// Millisecond stamps for "<ms>" ids: never the same twice in one page, even within one millisecond.
let last = 0;

export function nextStamp(): number {
  last = Math.max(Date.now(), last + 1);
  return last;
}
