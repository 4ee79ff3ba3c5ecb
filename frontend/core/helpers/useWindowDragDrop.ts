// Files dragged over the desktop window, as the window reports them with their paths (window:drag-*).
// One subscription per mounted user, made once and always released, even when the component goes away
// before the subscription has answered; the handler is read at event time, so it may change on every render.
// In a browser there is no such report: the page's own drag events are all there is.
import { useEffect, useRef } from 'react';
import { getCurrentWindow, isHostRuntime, type DragDropEvent } from '../hostShell';

export function useWindowDragDrop(handler: (e: DragDropEvent) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!isHostRuntime()) return;
    let off: (() => void) | null = null;
    let gone = false;
    getCurrentWindow()
      .onDragDropEvent((e) => latest.current(e))
      .then((unlisten) => {
        if (gone) unlisten();
        else off = unlisten;
      })
      .catch((err) => console.warn('Window drop events are not available:', err));
    return () => {
      gone = true;
      off?.();
    };
  }, []);
}
