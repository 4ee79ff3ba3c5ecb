// A view that leaves the page must not leave the document's selection inside its nodes. The browser keeps
// a selection in removed nodes until the user selects something else, and an editor that stays open
// records that selection as its last one: together they keep the removed view's whole tree alive (a
// closed query tab's editor, and through it the tab's state with its result).
import { useLayoutEffect, useRef, type RefObject } from 'react';

/** Clears the document's selection when it lies inside `root`. */
export function releaseSelectionWithin(root: Node | null | undefined): void {
  if (!root || typeof document === 'undefined') return;
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const { anchorNode, focusNode } = selection;
  if ((anchorNode && root.contains(anchorNode)) || (focusNode && root.contains(focusNode))) selection.removeAllRanges();
}

/**
 * A ref for a view's outermost element: when the view is removed, the selection is cleared first if it lies
 * inside it (while its nodes are still in the page, so the rest of the page sees the change).
 */
export function useReleaseSelectionOnUnmount<T extends Element>(): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  useLayoutEffect(() => {
    const root = ref.current;
    return () => releaseSelectionWithin(root);
  }, []);
  return ref;
}
