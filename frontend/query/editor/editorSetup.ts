// The query editor's setup: its CodeMirror extensions and the window keys that run and save, both acting only
// while the tab is the active one (every open query tab has an editor; only the shown one answers).
import { useEffect } from 'react';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { autocompletion, closeCompletion } from '@codemirror/autocomplete';
import { EditorView, keymap } from '@codemirror/view';
import { Prec, type Extension } from '@codemirror/state';
import { readableHighlight } from '../deps';
import { sqlCompletionSource, type CompletionData } from './completion';

/** What the keys reach; each reads the tab's latest state when called. */
export interface EditorActions {
  isActive: () => boolean;
  run: () => void;
  save: () => void;
}

export interface EditorSetup extends EditorActions {
  completion: () => CompletionData;
  /** The selected text ('' for none) and the cursor's line and column (from 1), after each change of either. */
  onSelection: (selection: string, cursor: { line: number; col: number }) => void;
  /** The id of the element that tells how to leave the editor (Tab indents in it). */
  describedBy?: string;
}

/** Tab indents inside the editor; this is the way out, shown while it has the focus and said to readers. */
export const EDITOR_EXIT_HINT = 'Tab indents · Esc then Tab leaves the editor';

/**
 * SQL with completion, ⌘R / ⌘Enter to run and ⌘S to save ahead of the editor's own keys, syntax colours
 * that read on the light theme, and the layout.
 */
export function queryEditorExtensions({
  isActive,
  run,
  save,
  completion,
  onSelection,
  describedBy,
}: EditorSetup): Extension[] {
  // A run closes the completion list: left open, it would keep Escape (and so the way out) for itself.
  const runHere = (view: EditorView) => {
    if (!isActive()) return false;
    closeCompletion(view);
    run();
    return true;
  };
  return [
    sqlLanguage(),
    readableHighlight,
    autocompletion({ override: [sqlCompletionSource(completion)] }),
    Prec.highest(
      keymap.of([
        { key: 'Mod-r', run: runHere },
        { key: 'Mod-Enter', run: runHere },
        { key: 'Mod-s', run: () => (isActive() ? (save(), true) : false) },
      ]),
    ),
    EditorView.contentAttributes.of(
      describedBy ? { 'aria-label': 'SQL editor', 'aria-describedby': describedBy } : { 'aria-label': 'SQL editor' },
    ),
    EditorView.theme({
      '&': { fontSize: '13px', height: '100%' },
      '.cm-scroller': { fontFamily: 'var(--font-code)' },
    }),
    EditorView.updateListener.of((u) => {
      if (!u.selectionSet && !u.docChanged) return;
      const main = u.state.selection.main;
      const line = u.state.doc.lineAt(main.head);
      onSelection(main.empty ? '' : u.state.sliceDoc(main.from, main.to), {
        line: line.number,
        col: main.head - line.from + 1,
      });
    }),
  ];
}

/** Ctrl/⌘+R runs and Ctrl/⌘+S saves from anywhere in the window, and so does the app's run event. */
export function useActiveTabKeys({ isActive, run, save }: EditorActions): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isActive() || e.defaultPrevented) return;
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const k = e.key.toLowerCase();
      if (k === 'r' && !e.shiftKey) {
        e.preventDefault();
        run();
      } else if (k === 's' && !e.shiftKey) {
        e.preventDefault();
        save();
      }
    };
    const onRunEvent = () => {
      if (isActive()) run();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('zorva:run-query', onRunEvent);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('zorva:run-query', onRunEvent);
    };
  }, [isActive, run, save]);
}
