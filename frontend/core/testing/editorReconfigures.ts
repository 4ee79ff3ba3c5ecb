// Counts the transactions that replace a code editor's whole configuration. The editor component dispatches one
// whenever a prop it watches (extensions, basicSetup, theme, onChange, onUpdate...) arrives as a new object, which
// rebuilds every extension of the editor: a parent's unrelated render must not cause one.
import { StateEffect, type TransactionSpec } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { vi } from 'vitest';

function reconfigures(spec: unknown): boolean {
  const effects = (spec as TransactionSpec | null)?.effects;
  if (!effects) return false;
  const list = Array.isArray(effects) ? effects : [effects];
  return list.some((e) => e.is(StateEffect.reconfigure));
}

/** Spies on every editor's dispatch; the returned function reads how many reconfigurations were dispatched so far. */
export function countEditorReconfigures(): () => number {
  const dispatch = EditorView.prototype.dispatch;
  let count = 0;
  vi.spyOn(EditorView.prototype, 'dispatch').mockImplementation(function (this: EditorView, ...args: unknown[]) {
    if (args.some(reconfigures)) count++;
    return (dispatch as (...a: unknown[]) => void).apply(this, args);
  });
  return () => count;
}
