// Row virtualisation of a scrolled list of fixed-height rows (drawn in full up to 40 rows).
import { useEffect, useRef, useState, type RefObject } from 'react';

export const VIRTUAL_THRESHOLD = 40;

export function computeVirtualWindow(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan = 10) {
  if (count <= VIRTUAL_THRESHOLD) return { start: 0, end: count, top: 0, bottom: 0, active: false };
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan);
  return { start: first, end: last, top: first * rowHeight, bottom: (count - last) * rowHeight, active: true };
}

export function useVirtualWindow(container: RefObject<HTMLElement | null>, count: number, rowHeight: number) {
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(600);
  const frame = useRef(0);
  useEffect(() => {
    const el = container.current;
    if (!el) return;
    const onScroll = () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        setScrollTop(el.scrollTop);
      });
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    let observer: ResizeObserver | null = null;
    if (typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(() => setViewport(el.clientHeight || 600));
      observer.observe(el);
    }
    return () => {
      el.removeEventListener('scroll', onScroll);
      observer?.disconnect();
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [container]);
  return computeVirtualWindow(count, rowHeight, scrollTop, viewport);
}
