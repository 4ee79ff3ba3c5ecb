// What every code editor of the app shares for people who read it with assistive tools or low vision: a
// name for its editing surface, and syntax colours that stand out from a light background.
import { HighlightStyle, defaultHighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import type { Extension } from '@codemirror/state';

/**
 * The editing surface named `label`. It is also a tab stop of its own, so the scroll box around a long
 * text counts as reachable by keyboard.
 */
export function editorName(label: string): Extension {
  return EditorView.contentAttributes.of({ 'aria-label': label, tabindex: '0' });
}

// The stock light colours that read below 4.5:1 on white or on the active line's tint, each with a darker
// shade of the same hue.
const DARKER: Record<string, string> = { '#e40': '#b83000', '#085': '#006d45', '#f00': '#cc0000' };

/** The stock light syntax colours with the faint ones darkened; a dark editor theme keeps its own. */
export const readableHighlight: Extension = syntaxHighlighting(
  HighlightStyle.define(
    defaultHighlightStyle.specs.map((s) => (s.color && DARKER[s.color] ? { ...s, color: DARKER[s.color] } : s)),
    { themeType: 'light' },
  ),
);
