import { describe, expect, test } from 'vitest';
import { keyShortcuts } from './keyShortcuts';

describe('drawn shortcuts as readers are told them', () => {
  test.each([
    ['⌘S', 'Control+S Meta+S'],
    ['⌘ D', 'Control+D Meta+D'],
    ['⇧⌘M', 'Control+Shift+M Meta+Shift+M'],
    ['⌘+Enter', 'Control+Enter Meta+Enter'],
    ['⌘↵', 'Control+Enter Meta+Enter'],
    ['Ctrl+C', 'Control+C Meta+C'],
    ['⌘a', 'Control+A Meta+A'],
    ['⌫', 'Backspace'],
    ['F5', 'F5'],
    ['⌃⌥T', 'Control+Alt+T'],
  ])('%s → %s', (drawn, said) => {
    expect(keyShortcuts(drawn)).toBe(said);
  });

  test.each(['', 'Selection', '⌘', '⌘R / ⌘Enter', 'Ctrl+'])('%j is no shortcut', (drawn) => {
    expect(keyShortcuts(drawn)).toBeUndefined();
  });
});
