// The Objects tab's window keys: arrows, Home and End move the selection, Enter opens, Mod+A/C/V/D select
// all, copy, paste and duplicate, F2 renames, Delete drops, and typing jumps to a table by its name. They
// act only while the tab is active and shown, no dialog is open, and the focus is on the table list (its
// one tab stop) or on nothing at all: a button, a field or a menu anywhere else keeps its own keys.
import { useEffect, useRef, type Dispatch, type RefObject, type SetStateAction } from 'react';
import type { TableSummary } from '../state/records';
import { isTextTarget, navigateIndex, operationTargets, typeAhead, TYPE_AHEAD_RESET_MS } from './objectsModel';
import type { useObjectsTableOperations } from './useObjectsTableOperations';

/** The attribute that marks the view's table list (the list or the tiles) as the keys' own place. */
export const OBJECTS_LIST_ATTR = 'data-objects-list';

/** Whether a key pressed on `target` is the view's: on its list, or with nothing focused. */
function isOwnTarget(view: HTMLElement, target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return true;
  if (target === target.ownerDocument.body || target === target.ownerDocument.documentElement) return true;
  return target.hasAttribute(OBJECTS_LIST_ATTR) && view.contains(target);
}

/** Whether the view sits in a hidden tab container. */
function isHidden(el: HTMLElement): boolean {
  for (let n: HTMLElement | null = el; n; n = n.parentElement) {
    if (n.hidden || n.style.display === 'none' || n.getAttribute('aria-hidden') === 'true') return true;
  }
  return false;
}

export interface ObjectsKeyState {
  isActive: boolean;
  dialogOpen: boolean;
  shown: TableSummary[];
  current: string | null;
  selected: string[];
  ops: ReturnType<typeof useObjectsTableOperations>;
  onOpenTableData?: (t: string) => void;
  selectIndex: (i: number) => void;
  selectedTableName?: string | null;
  setSelected: Dispatch<SetStateAction<string[]>>;
  closeMenu: () => void;
}

export function useObjectsKeys(root: RefObject<HTMLDivElement | null>, state: ObjectsKeyState) {
  const buffer = useRef('');
  const bufferTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The handler is installed once and reads the latest state here.
  const keyState = useRef(state);
  keyState.current = state;

  useEffect(
    () => () => {
      if (bufferTimer.current) clearTimeout(bufferTimer.current);
    },
    [],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const s = keyState.current;
      if (!s.isActive || s.dialogOpen || e.defaultPrevented) return;
      // A modal dialog of any other part of the workspace owns the keys while it is open.
      if (document.querySelector('[aria-modal="true"]')) return;
      const el = root.current;
      if (!el || isHidden(el)) return;
      if (isTextTarget(e.target) || !isOwnTarget(el, e.target)) return;
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key;
      if (key === 'Escape') {
        s.closeMenu();
        buffer.current = '';
        return;
      }
      // Keys that act on the current table, when there is one: open, copy, duplicate, rename.
      const lower = key.toLowerCase();
      const onCurrent =
        key === 'Enter'
          ? (t: string) => s.onOpenTableData?.(t)
          : mod && lower === 'c'
            ? s.ops.copy
            : mod && lower === 'd'
              ? s.ops.duplicate
              : key === 'F2'
                ? s.ops.startRename
                : null;
      if (onCurrent) {
        if (s.current) {
          e.preventDefault();
          onCurrent(s.current);
        }
        return;
      }
      if (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Home' || key === 'End') {
        e.preventDefault();
        const i = navigateIndex(s.shown, s.current, key);
        if (i !== null) s.selectIndex(i);
        return;
      }
      if (mod && lower === 'a') {
        e.preventDefault();
        s.setSelected(s.shown.map((t) => t.name));
        return;
      }
      if (mod && lower === 'v') {
        if (s.ops.clipboard) {
          e.preventDefault();
          s.ops.startPaste();
        }
        return;
      }
      if (key === 'Backspace' || key === 'Delete') {
        if (s.selected.length > 0 || s.selectedTableName) {
          e.preventDefault();
          s.ops.drop(operationTargets(s.selected, null, s.selectedTableName ?? null, true));
        }
        return;
      }
      if (key.length === 1 && !mod && !e.altKey && s.shown.length > 0) {
        if (bufferTimer.current) clearTimeout(bufferTimer.current);
        const r = typeAhead(buffer.current, key, s.shown, s.current);
        buffer.current = r.buffer;
        bufferTimer.current = setTimeout(() => {
          buffer.current = '';
          bufferTimer.current = null;
        }, TYPE_AHEAD_RESET_MS);
        if (r.index !== null) {
          e.preventDefault();
          s.selectIndex(r.index);
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [root]);
}
