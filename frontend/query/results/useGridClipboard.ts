// Window copy and paste for a result grid: Ctrl/Cmd+C copies the selected cell and Ctrl/Cmd+V writes the
// clipboard into it, only while the grid is the visible one and no text field has the focus.
import { useEffect, type RefObject } from 'react';
import type { GridRow } from './gridPipeline';
import { cellKey } from './ResultsGridRow';
import type { CellChangeHandler, CellRef } from './useResultsGrid';

function isEditableTarget(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return (
    tag === 'INPUT' ||
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    (el as HTMLElement).isContentEditable ||
    !!el.closest('.cm-editor')
  );
}

interface ClipboardKeys {
  isActive: boolean;
  root: RefObject<HTMLDivElement | null>;
  selected: CellRef | null;
  editing: CellRef | null;
  rows: readonly GridRow[];
  cellText: (pos: number, column: string) => string;
  copyText: (text: string, key: string) => Promise<void>;
  applyValue: (pos: number, column: string, value: string | null) => Promise<void>;
  onCellChange?: CellChangeHandler;
  readOnlyReason?: string | null;
  refuse: () => void;
}

export function useGridClipboard({
  isActive,
  root,
  selected,
  editing,
  rows,
  cellText,
  copyText,
  applyValue,
  onCellChange,
  readOnlyReason,
  refuse,
}: ClipboardKeys) {
  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return;
      const k = e.key.toLowerCase();
      if (k !== 'c' && k !== 'v') return;
      if (!selected || editing || isEditableTarget(document.activeElement)) return;
      if (!root.current || root.current.offsetParent === null) return;
      if (k === 'c') {
        const v = rows[selected.pos]?.[selected.column];
        void copyText(
          v === null || v === undefined ? '' : cellText(selected.pos, selected.column),
          cellKey(selected.pos, selected.column),
        );
        return;
      }
      if (onCellChange && readOnlyReason) {
        refuse();
        return;
      }
      const target = selected;
      navigator.clipboard
        .readText()
        .then((text) => applyValue(target.pos, target.column, text))
        .catch((err) => console.warn('Clipboard read error:', err));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isActive, root, selected, editing, rows, cellText, copyText, applyValue, onCellChange, readOnlyReason, refuse]);
}
