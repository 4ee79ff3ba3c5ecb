// Keyboard use of a pop-up menu: it takes the focus on its first item when it opens (its last when opened
// with ArrowUp from its button), the arrows (and
// Home/End) move between its items, Enter or Space chooses one (and nothing under the menu sees the key),
// Escape or Tab close it, and a menu closed without a choice that moved the focus elsewhere gives it back
// to where it was.
import { useLayoutEffect, useRef, type KeyboardEvent, type RefObject } from 'react';

const ITEM = '[role="menuitem"]';

export function useMenuKeys(
  box: RefObject<HTMLElement | null>,
  onClose: () => void,
  startAt: 'first' | 'last' = 'first',
): (e: KeyboardEvent<HTMLElement>) => void {
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    const menu = box.current;
    const items = menu?.querySelectorAll<HTMLElement>(ITEM);
    items?.[startAt === 'first' ? 0 : items.length - 1]?.focus({ preventScroll: true });
    return () => {
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || !!menu?.contains(now);
      if (lost && opener && opener !== document.body && opener.isConnected) opener.focus({ preventScroll: true });
    };
    // Where the focus starts counts at opening only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [box]);
  return (e) => {
    const list = Array.from(box.current?.querySelectorAll<HTMLElement>(ITEM) ?? []);
    const at = list.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      const step = e.key === 'ArrowDown' ? 1 : -1;
      list[(at + step + list.length) % list.length]?.focus();
    } else if (e.key === 'Home') list[0]?.focus();
    else if (e.key === 'End') list[list.length - 1]?.focus();
    else if (e.key === 'Escape' || e.key === 'Tab') close.current();
    else if ((e.key === 'Enter' || e.key === ' ') && at >= 0) list[at].click();
    else return;
    // What lies under the menu (a grid's keys, the window's) must not act on them as well.
    e.preventDefault();
    e.stopPropagation();
  };
}
