import { afterEach, describe, expect, test, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { completionStatus, startCompletion } from '@codemirror/autocomplete';
import { defaultHighlightStyle, highlightingFor } from '@codemirror/language';
import { queryEditorExtensions } from './editorSetup';
import { emptyCompletionData } from './completion';

/** WCAG contrast of a #rgb or #rrggbb colour against white. */
function contrastOnWhite(hex: string): number {
  const h = hex.slice(1);
  const full = h.length === 3 ? [...h].map((c) => c + c).join('') : h;
  const lum = [0, 2, 4]
    .map((i) => parseInt(full.slice(i, i + 2), 16) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  const l = 0.2126 * lum[0] + 0.7152 * lum[1] + 0.0722 * lum[2];
  return 1.05 / (l + 0.05);
}

/** The text colour the mounted style sheets give `className`. */
function colourOf(className: string): string | undefined {
  const css = Array.from(document.querySelectorAll('style'), (s) => s.textContent ?? '').join('\n');
  const rule = new RegExp(`\\.${className}\\s*\\{[^}]*color:\\s*(#[0-9a-fA-F]{3,6})`).exec(css);
  return rule?.[1].toLowerCase();
}

describe('query editor syntax colours', () => {
  let view: EditorView | undefined;
  afterEach(() => view?.destroy());

  // Every kind of token the stock light style colours, as the query editor draws it on its light theme.
  const COLOURED = defaultHighlightStyle.specs.filter((s) => s.color).map((s) => [String(s.color), s.tag] as const);

  test.each(COLOURED)('a token the stock style draws in %s reads at 4.5:1 or more on white', (_stock, tag) => {
    const extensions = queryEditorExtensions({
      isActive: () => true,
      run: vi.fn(),
      save: vi.fn(),
      completion: emptyCompletionData,
      onSelection: vi.fn(),
    });
    const state = EditorState.create({ doc: 'SELECT 1', extensions });
    view = new EditorView({ state, parent: document.body });
    const className = highlightingFor(state, [tag].flat());
    expect(className, 'the query editor colours this token itself').toBeTruthy();
    const colour = colourOf(className!.split(' ')[0]);
    expect(colour).toBeDefined();
    expect(contrastOnWhite(colour!)).toBeGreaterThanOrEqual(4.5);
  });
});

describe('query editor keys and its way out', () => {
  let view: EditorView | undefined;
  afterEach(() => view?.destroy());

  // A run leaves no completion list open: one would keep Escape, and with it the way out, for itself.
  test.each(['Mod-Enter', 'Mod-r'])('%s runs and closes the completion list', async (key) => {
    const run = vi.fn();
    const extensions = queryEditorExtensions({
      isActive: () => true,
      run,
      save: vi.fn(),
      completion: () => ({ ...emptyCompletionData(), tables: ['orders', 'order_lines'] }),
      onSelection: vi.fn(),
      describedBy: 'hint-1',
    });
    view = new EditorView({
      state: EditorState.create({ doc: 'SELECT * FROM ord', extensions }),
      parent: document.body,
    });
    view.dispatch({ selection: { anchor: view.state.doc.length } });
    startCompletion(view);
    await vi.waitFor(() => expect(completionStatus(view!.state)).toBe('active'));
    const event = new KeyboardEvent('keydown', { key: key === 'Mod-r' ? 'r' : 'Enter', ctrlKey: true, metaKey: false });
    expect(runScopeHandlers(view, event, 'editor')).toBe(true);
    expect(run).toHaveBeenCalledTimes(1);
    expect(completionStatus(view.state)).toBeNull();
    // The editor names where its way out is told.
    expect(view.contentDOM.getAttribute('aria-describedby')).toBe('hint-1');
  });
});
