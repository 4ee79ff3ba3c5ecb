import { describe, expect, test } from 'vitest';
import { matchShortcut, type KeyLike } from './shortcuts';

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  code: `Key${k.toUpperCase()}`,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcut matcher', () => {
  // Each row: keys, platform, expected action (null: nothing happens and the default stays).
  test.each([
    ['Ctrl+T on Linux', key('t', { ctrlKey: true }), 'Linux x86_64', 'new-query'],
    ['Meta+T on Linux does nothing', key('t', { metaKey: true }), 'Linux x86_64', null],
    ['Cmd+T on a Mac', key('t', { metaKey: true }), 'MacIntel', 'new-query'],
    ['Ctrl+T on a Mac does nothing', key('t', { ctrlKey: true }), 'MacIntel', null],
    ['Ctrl+Shift+T acts like Ctrl+T', key('T', { ctrlKey: true, shiftKey: true }), 'Win32', 'new-query'],
    ['Ctrl+W', key('w', { ctrlKey: true }), 'Linux', 'close-tab'],
    ['Ctrl+Shift+W', key('W', { ctrlKey: true, shiftKey: true }), 'Linux', 'close-tab'],
    ['Ctrl+E', key('e', { ctrlKey: true }), 'Linux', 'export'],
    ['Ctrl+Shift+E', key('E', { ctrlKey: true, shiftKey: true }), 'Linux', 'export'],
    ['Ctrl+R runs', key('r', { ctrlKey: true }), 'Linux', 'run-query'],
    ['Ctrl+Shift+R refreshes', key('R', { ctrlKey: true, shiftKey: true }), 'Linux', 'refresh-all'],
    ['Ctrl+K', key('k', { ctrlKey: true }), 'Linux', 'toggle-palette'],
    ['Ctrl+K upper case', key('K', { ctrlKey: true }), 'Linux', 'toggle-palette'],
    ['Ctrl+P', key('p', { ctrlKey: true }), 'Linux', 'toggle-privacy'],
    ['Ctrl+Shift+P does nothing', key('P', { ctrlKey: true, shiftKey: true }), 'Linux', null],
    ['Ctrl+Shift+M migrates', key('M', { ctrlKey: true, shiftKey: true }), 'Linux', 'migrate'],
    ['Ctrl+M does nothing', key('m', { ctrlKey: true }), 'Linux', null],
    ['Alt+Q', key('q', { altKey: true }), 'Linux', 'toggle-spotlight'],
    [
      'Alt+Q on a layout giving another character',
      { ...key('q', { altKey: true }), key: 'œ' },
      'MacIntel',
      'toggle-spotlight',
    ],
    ['Alt with key Q but another code', { ...key('Q', { altKey: true }), code: 'KeyA' }, 'Linux', 'toggle-spotlight'],
    ['plain T', key('t'), 'Linux', null],
    ['Ctrl+S is left to the panels', key('s', { ctrlKey: true }), 'Linux', null],
    ['no platform name', key('t', { ctrlKey: true }), undefined, 'new-query'],
  ])('%s', (_label, e, platform, expected) => {
    expect(matchShortcut(e, platform)).toBe(expected);
  });
});
