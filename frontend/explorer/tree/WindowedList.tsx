// Draws only the rows in view of a long list inside its own scroll box, so a
// database of thousands of tables stays quick to open and to filter.

import { useEffect, useRef, useState, type ReactNode } from 'react';

export const WINDOWED_ABOVE = 200;

export function windowRange(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan: number) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan);
  return { first, last };
}

interface Props<T> {
  items: readonly T[];
  rowHeight: number;
  maxHeight: number;
  render: (item: T, index: number) => ReactNode;
  testId?: string;
}

export function WindowedList<T>({ items, rowHeight, maxHeight, render, testId }: Props<T>) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const height = Math.min(maxHeight, items.length * rowHeight);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setScrollTop(el.scrollTop);
      });
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
  const { first, last } = windowRange(items.length, rowHeight, scrollTop, height, 10);
  return (
    <div ref={box} data-testid={testId} style={{ height, overflowY: 'auto', position: 'relative' }}>
      <div style={{ height: items.length * rowHeight, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first * rowHeight, left: 0, right: 0 }}>
          {items.slice(first, last).map((it, i) => render(it, first + i))}
        </div>
      </div>
    </div>
  );
}
