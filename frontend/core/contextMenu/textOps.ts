// The text context menu's pure parts: target classification, placement and the text transforms
// over (value, selection start, selection end).

export interface Edit {
  value: string;
  selStart: number;
  selEnd: number;
}

export type TransformMode = 'upper' | 'lower' | 'trim';

export const MENU_WIDTH = 190;
export const MENU_HEIGHT = 175;

const NON_TEXT_INPUTS = new Set(['button', 'submit', 'checkbox', 'radio', 'file']);

export type TextField = HTMLInputElement | HTMLTextAreaElement;

export function isTextField(el: Element | null): el is TextField {
  if (!el) return false;
  if (el.tagName === 'TEXTAREA') return true;
  return el.tagName === 'INPUT' && !NON_TEXT_INPUTS.has(((el as HTMLInputElement).type || 'text').toLowerCase());
}

export function isEditableTarget(el: Element | null): boolean {
  if (!el) return false;
  if (isTextField(el)) return true;
  if ((el as HTMLElement).isContentEditable) return true;
  return el.closest('[contenteditable="true"]') !== null;
}

export function isSelectableArea(el: Element | null): boolean {
  return !!el && el.closest('pre, code, .selectable-text, [data-selectable="true"]') !== null;
}

/** Code editors and terminals keep their own menus. */
export function hasOwnMenu(el: Element | null): boolean {
  return !!el && el.closest('.cm-editor, .xterm') !== null;
}

export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.min(x, width - (MENU_WIDTH + 10)), top: Math.min(y, height - (MENU_HEIGHT + 10)) };
}

export function keyHintPrefix(userAgent: string): string {
  return /Mac|iPod|iPhone|iPad/.test(userAgent) ? '⌘' : 'Ctrl+';
}

export function copyToastText(text: string): string {
  return text.length > 25 ? `Copied ${text.length} chars` : `Copied "${text.slice(0, 15)}..."`;
}

function clampSel(value: string, start: number, end: number): [number, number] {
  const s = Math.max(0, Math.min(start, value.length));
  const e = Math.max(s, Math.min(end, value.length));
  return [s, e];
}

/** The value without the selection; caret at the selection start. */
export function removeSelection(value: string, start: number, end: number): Edit {
  const [s, e] = clampSel(value, start, end);
  return { value: value.slice(0, s) + value.slice(e), selStart: s, selEnd: s };
}

/** `text` in place of the selection (at the end without a caret); caret after it. */
export function insertText(value: string, start: number | null, end: number | null, text: string): Edit {
  const [s, e] = start === null ? [value.length, value.length] : clampSel(value, start, end ?? start);
  const caret = s + text.length;
  return { value: value.slice(0, s) + text + value.slice(e), selStart: caret, selEnd: caret };
}

function applyMode(text: string, mode: TransformMode): string {
  if (mode === 'upper') return text.toUpperCase();
  if (mode === 'lower') return text.toLowerCase();
  return text.trim();
}

/** Upper-, lower-case or trim the selected part, or the whole value when nothing is selected. */
export function transformText(value: string, start: number, end: number, mode: TransformMode): Edit {
  const [s, e] = clampSel(value, start, end);
  if (s === e) {
    const all = applyMode(value, mode);
    return { value: all, selStart: all.length, selEnd: all.length };
  }
  const part = applyMode(value.slice(s, e), mode);
  return { value: value.slice(0, s) + part + value.slice(e), selStart: s, selEnd: s + part.length };
}

export type FormatJsonResult = { ok: true; value: string } | { ok: false; message: string };

export function formatJson(value: string): FormatJsonResult {
  try {
    return { ok: true, value: JSON.stringify(JSON.parse(value.trim()), null, 2) };
  } catch (err) {
    return { ok: false, message: (err instanceof Error && err.message) || 'Syntax error' };
  }
}

/**
 * Writes a field's value so that the component owning it sees the change: the element's own value
 * setter (React tracks the value through it), the caret, then bubbling "input" and "change" events.
 */
export function writeFieldValue(field: TextField, edit: Edit): void {
  field.focus();
  const proto = field.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')?.set;
  if (setter) setter.call(field, edit.value);
  else field.value = edit.value;
  try {
    field.setSelectionRange(edit.selStart, edit.selEnd);
  } catch {
    /* input types without a selection (email, number) */
  }
  field.dispatchEvent(new Event('input', { bubbles: true }));
  field.dispatchEvent(new Event('change', { bubbles: true }));
}

/** Selection of a text field; (0, 0) where the type has none. */
export function fieldSelection(field: TextField): [number, number] {
  try {
    return [field.selectionStart ?? 0, field.selectionEnd ?? 0];
  } catch {
    return [0, 0];
  }
}
