// Copy and paste for a result grid: a click copies a cell and marks it "Copied" for a moment; Ctrl/Cmd+C
// copies the selected cell and Ctrl/Cmd+V writes the clipboard into it, only while the grid is the visible
// one and no text field has the focus.
import { useCallback, useEffect, useState, type RefObject } from 'react';
import type { ResultTable } from '../reply/resultTable';
import { cellKey } from './ResultsGridRow';
import type { CellRef, CellWrite } from './gridTypes';

const COPIED_MS = 1200;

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
  /** Window keys act only while this is true. */
  isActive: boolean;
  root: RefObject<HTMLDivElement | null>;
  /** The cell the keys copy from and paste into; none while a cell is being edited. */
  target: CellRef | null;
  rows: ResultTable;
  cellText: (pos: number, column: string) => string;
  write: CellWrite;
  mayWrite: () => boolean;
}

export function useGridClipboard({ isActive, root, target, rows, cellText, write, mayWrite }: ClipboardKeys) {
  /** The cell showing "Copied" (its `cellKey`). */
  const [copied, setCopied] = useState<string | null>(null);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(null), COPIED_MS);
    return () => clearTimeout(t);
  }, [copied]);

  const copyText = useCallback(async (text: string, key: string) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (err) {
      console.warn('Clipboard write error:', err);
    }
    setCopied(key);
  }, []);

  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return;
      const k = e.key.toLowerCase();
      if (k !== 'c' && k !== 'v') return;
      if (!target || isEditableTarget(document.activeElement)) return;
      if (!root.current || root.current.offsetParent === null) return;
      if (k === 'c') {
        const v = rows.value(target.pos, target.column);
        void copyText(
          v === null || v === undefined ? '' : cellText(target.pos, target.column),
          cellKey(target.pos, target.column),
        );
        return;
      }
      if (!mayWrite()) return;
      const at = target;
      navigator.clipboard
        .readText()
        .then((text) => write(at.pos, at.column, text))
        .catch((err) => console.warn('Clipboard read error:', err));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isActive, root, target, rows, cellText, copyText, write, mayWrite]);

  return { copied, copyText };
}
