// A shortcut as menus and toolbars draw it ("⌘S", "⇧⌘M", "⌘ D", "Ctrl+C", "⌘+Enter") and as a reader is
// told it (`aria-keyshortcuts`). The drawn mark stays out of the control's name; the attribute carries it.
// ⌘ stands for the platform's command key: Control here, Meta on a Mac; both are listed.

const MODIFIERS: Record<string, string> = { '⌘': 'Mod', '⇧': 'Shift', '⌥': 'Alt', '⌃': 'Control' };
const KEYS: Record<string, string> = { '↵': 'Enter', '⌫': 'Backspace', '⌦': 'Delete', '⎋': 'Escape' };
const WORDS: Record<string, string> = { ctrl: 'Mod', cmd: 'Mod', shift: 'Shift', alt: 'Alt', option: 'Alt' };

/** The `aria-keyshortcuts` value of a drawn shortcut; undefined when the text is not one. */
export function keyShortcuts(drawn: string): string | undefined {
  const mods = new Set<string>();
  let key = '';
  for (const part of drawn.replace(/\s+/g, '').split('+')) {
    let rest = part;
    while (rest && MODIFIERS[rest[0]]) {
      mods.add(MODIFIERS[rest[0]]);
      rest = rest.slice(1);
    }
    if (!rest) continue;
    const word = WORDS[rest.toLowerCase()];
    if (word) mods.add(word);
    else if (key) return undefined;
    else key = KEYS[rest] ?? (rest.length === 1 ? rest.toUpperCase() : rest);
  }
  if (!key || !/^([A-Z0-9]|F\d{1,2}|Enter|Backspace|Delete|Escape|Tab)$/.test(key)) return undefined;
  const order = ['Shift', 'Alt'].filter((m) => mods.has(m));
  const chord = (first?: string) => [first, ...order, key].filter(Boolean).join('+');
  if (mods.has('Mod')) return `${chord('Control')} ${chord('Meta')}`;
  return chord(mods.has('Control') ? 'Control' : undefined);
}
