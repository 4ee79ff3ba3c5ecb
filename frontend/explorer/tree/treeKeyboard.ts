// Keyboard use of the schema tree: the tree is one tab stop; the arrows move between the rows that are
// drawn, Right/Left open and close a node (or step to its first child / its parent), Home/End jump,
// Enter opens the row (a table's data), Space selects it, and the context-menu key or Shift+F10 opens
// the row's menu. Rows are elements with role="treeitem" and a `data-tree-key`; a row names its parent
// in `data-tree-parent`, what Enter does in `data-tree-enter` ("dblclick" or "click"), and the control
// that opens and closes it with `data-tree-toggle` (else the row itself is clicked). A row marked
// `data-tree-target="child"` wraps the element that takes its clicks and menu (its first child).

import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';

const ROW = '[role="treeitem"]';

function rows(tree: HTMLElement): HTMLElement[] {
  return Array.from(tree.querySelectorAll<HTMLElement>(ROW));
}

function fire(row: Element, type: 'click' | 'dblclick' | 'contextmenu') {
  const el = ((row as HTMLElement).dataset?.treeTarget === 'child' && row.firstElementChild) || row;
  const r = el.getBoundingClientRect();
  el.dispatchEvent(
    new MouseEvent(type, {
      bubbles: true,
      cancelable: true,
      clientX: Math.round(r.left + Math.min(24, r.width / 2)),
      clientY: Math.round(r.bottom),
      button: type === 'contextmenu' ? 2 : 0,
      detail: type === 'dblclick' ? 2 : 1,
    }),
  );
}

function toggle(row: HTMLElement) {
  const control = row.querySelector<HTMLElement>('[data-tree-toggle]');
  fire(control ?? row, 'click');
}

/** Props for the element holding the tree's rows. */
export function useTreeKeyboard(label: string) {
  const ref = useRef<HTMLDivElement>(null);
  const current = useRef<string | null>(null);
  const [inside, setInside] = useState(false);

  const focusRow = useCallback((row: HTMLElement | undefined) => {
    if (!row) return;
    current.current = row.dataset.treeKey ?? null;
    row.focus({ preventScroll: true });
    row.scrollIntoView?.({ block: 'nearest' });
  }, []);

  const startRow = useCallback((): HTMLElement | undefined => {
    const tree = ref.current;
    if (!tree) return undefined;
    const all = rows(tree);
    const key = current.current;
    return (
      (key ? all.find((r) => r.dataset.treeKey === key) : undefined) ??
      all.find((r) => r.getAttribute('aria-selected') === 'true') ??
      all[0]
    );
  }, []);

  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    setInside(true);
    const row = (e.target as HTMLElement).closest<HTMLElement>(ROW);
    if (row && ref.current?.contains(row)) current.current = row.dataset.treeKey ?? null;
    // Tabbing onto the tree lands on its current row.
    if (e.target === e.currentTarget) focusRow(startRow());
  };

  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setInside(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const tree = ref.current;
    const target = e.target as HTMLElement;
    if (!tree || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
    const row = target.closest<HTMLElement>(ROW);
    // Keys typed in a field inside the tree (a table filter) stay with the field.
    if (!row || target !== row) return;
    const all = rows(tree);
    const at = all.indexOf(row);
    const expanded = row.getAttribute('aria-expanded');
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        focusRow(all[at + 1]);
        break;
      case 'ArrowUp':
        focusRow(all[at - 1]);
        break;
      case 'Home':
        focusRow(all[0]);
        break;
      case 'End':
        focusRow(all[all.length - 1]);
        break;
      case 'ArrowRight':
        if (expanded === 'false') toggle(row);
        else if (expanded === 'true') {
          const next = all[at + 1];
          if (next && next.dataset.treeParent === row.dataset.treeKey) focusRow(next);
        }
        break;
      case 'ArrowLeft':
        if (expanded === 'true') toggle(row);
        else {
          const parent = row.dataset.treeParent;
          if (parent) focusRow(all.find((r) => r.dataset.treeKey === parent));
        }
        break;
      case 'Enter':
        fire(row, row.dataset.treeEnter === 'click' ? 'click' : 'dblclick');
        break;
      case ' ':
        fire(row, 'click');
        break;
      case 'ContextMenu':
        fire(row, 'contextmenu');
        break;
      case 'F10':
        if (e.shiftKey) fire(row, 'contextmenu');
        else handled = false;
        break;
      default:
        handled = false;
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  return {
    ref,
    role: 'tree' as const,
    'aria-label': label,
    // The tree itself is the tab stop until the focus is on one of its rows.
    tabIndex: inside ? -1 : 0,
    onFocus,
    onBlur,
    onKeyDown,
  };
}
