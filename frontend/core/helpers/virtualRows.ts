import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

export const VIRTUAL_THRESHOLD = 40;
export const DEFAULT_VIEWPORT = 600;

export interface VirtualWindow {
  startIndex: number;
  endIndex: number;
  topSpacerHeight: number;
  bottomSpacerHeight: number;
  totalHeight: number;
  isVirtualActive: boolean;
}

export interface VirtualInput {
  totalCount: number;
  rowHeight: number;
  overscan: number;
  scrollTop: number;
  viewportHeight: number;
}

/** Rows to render (start inclusive, end exclusive) and the spacers around them. */
export function computeVirtualWindow({
  totalCount,
  rowHeight,
  overscan,
  scrollTop,
  viewportHeight,
}: VirtualInput): VirtualWindow {
  const count = Math.max(0, Math.floor(totalCount));
  const totalHeight = count * rowHeight;
  if (count <= VIRTUAL_THRESHOLD || rowHeight <= 0) {
    return {
      startIndex: 0,
      endIndex: count,
      topSpacerHeight: 0,
      bottomSpacerHeight: 0,
      totalHeight,
      isVirtualActive: false,
    };
  }
  const visible = Math.ceil(viewportHeight / rowHeight);
  // A scroll offset left over from a longer list is taken as the end of this one.
  const first = Math.min(Math.floor(Math.max(0, scrollTop) / rowHeight), Math.max(0, count - visible));
  const startIndex = Math.max(0, first - overscan);
  const endIndex = Math.min(count, first + visible + overscan);
  return {
    startIndex,
    endIndex,
    topSpacerHeight: startIndex * rowHeight,
    bottomSpacerHeight: Math.max(0, (count - endIndex) * rowHeight),
    totalHeight,
    isVirtualActive: true,
  };
}

export interface UseVirtualRowsOptions {
  totalCount: number;
  rowHeight: number;
  overscan?: number;
  /**
   * What the rows are a view of (a page number, a result, a folder). When it changes, the rows are
   * a different list and the view starts at its top again; a scroll offset from the old list would
   * leave the new one's first rows undrawn above the window.
   */
  listKey?: unknown;
}

export interface VirtualRows extends VirtualWindow {
  /** Put on the scrolling element: the hook follows whichever element it is given, also one drawn later. */
  ref: (el: HTMLElement | null) => void;
  /** The scrolling element now drawn (null while none is). */
  element: RefObject<HTMLElement | null>;
}

/**
 * The row window of a scrolling container; above 40 rows only the rows in view plus overscan are
 * rendered. The container is followed through a callback ref, so a container that appears after the
 * first render (a grid that first shows its loading state) or is replaced still gets its scroll
 * listener and size observer.
 */
export function useVirtualRows({ totalCount, rowHeight, overscan = 8, listKey }: UseVirtualRowsOptions): VirtualRows {
  const [scrollTop, setScrollTop] = useState(0);
  const [viewportHeight, setViewportHeight] = useState(DEFAULT_VIEWPORT);
  const [el, setEl] = useState<HTMLElement | null>(null);
  const element = useRef<HTMLElement | null>(null);
  const ref = useCallback((next: HTMLElement | null) => {
    element.current = next;
    setEl(next);
  }, []);

  useEffect(() => {
    if (!el) return;
    let frame = 0;
    const onScroll = () => {
      if (frame) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = 0;
        setScrollTop(el.scrollTop);
      });
    };
    const measure = () => {
      if (el.clientHeight > 0) setViewportHeight(el.clientHeight);
    };
    // A new element starts where it is scrolled to, not where the old one was.
    const follow = () => {
      measure();
      setScrollTop(el.scrollTop);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    let observer: ResizeObserver | undefined;
    if (typeof ResizeObserver === 'function') {
      // The observer's first report comes in the next frame, once layout is done anyway; reading the
      // size here instead would force a whole layout inside the commit that drew the grid.
      let first = true;
      observer = new ResizeObserver(() => {
        if (!first) return measure();
        first = false;
        follow();
      });
      observer.observe(el);
    } else {
      follow();
    }
    return () => {
      el.removeEventListener('scroll', onScroll);
      if (frame) cancelAnimationFrame(frame);
      observer?.disconnect();
    };
  }, [el]);

  const shownKey = useRef(listKey);
  useLayoutEffect(() => {
    if (Object.is(shownKey.current, listKey)) return;
    shownKey.current = listKey;
    if (element.current) element.current.scrollTop = 0;
    setScrollTop(0);
  }, [listKey]);

  return { ...computeVirtualWindow({ totalCount, rowHeight, overscan, scrollTop, viewportHeight }), ref, element };
}
