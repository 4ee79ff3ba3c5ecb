import { describe, expect, test, vi } from 'vitest';
import { buildPaletteEntries, filterPalette, moveSelection, type PaletteInput } from './paletteEntries';

function input(over: Partial<PaletteInput> = {}): PaletteInput {
  return {
    tables: ['users', { name: 'orders' }],
    connections: [
      { id: 'a', name: 'Local' },
      { id: 'b', name: 'Prod', host: '10.0.0.5', port: 3307 },
    ],
    activeConnection: { id: 'b', name: 'Prod (renamed)' },
    activeDatabase: 'shop',
    privacyMode: false,
    theme: 'light',
    onSelectTable: vi.fn(),
    onSelectConnection: vi.fn(),
    onNewQueryTab: vi.fn(),
    onTogglePrivacyMode: vi.fn(),
    onToggleTheme: vi.fn(),
    onOpenServerMonitor: vi.fn(),
    onOpenAdvisor: vi.fn(),
    onOpenTerminal: vi.fn(),
    onOpenDataDiff: vi.fn(),
    onOpenSpotlightSql: vi.fn(),
    ...over,
  };
}

describe('palette entries', () => {
  test('order, tables by name, connection subtitles with the default address and the active mark by id', () => {
    const entries = buildPaletteEntries(input());
    expect(entries.map((e) => e.id)).toEqual([
      'cmd-new-query',
      'cmd-spotlight-sql',
      'cmd-toggle-privacy',
      'cmd-toggle-theme',
      'cmd-data-diff',
      'cmd-server-monitor',
      'cmd-advisor',
      'cmd-terminal',
      'tbl-users',
      'tbl-orders',
      'conn-a',
      'conn-b',
    ]);
    expect(entries.find((e) => e.id === 'tbl-orders')).toMatchObject({ title: 'orders', subtitle: 'Table in `shop`' });
    expect(entries.find((e) => e.id === 'conn-a')!.subtitle).toBe('127.0.0.1:3306 ');
    expect(entries.find((e) => e.id === 'conn-b')!.subtitle).toBe('10.0.0.5:3307 (Active)');
  });

  test.each([
    [
      'without an active database no tables are listed',
      { activeDatabase: '' },
      (ids: string[]) => !ids.some((i) => i.startsWith('tbl-')),
    ],
    [
      'optional actions absent',
      { onOpenTerminal: undefined, onOpenDataDiff: undefined, onOpenSpotlightSql: undefined },
      (ids: string[]) =>
        !ids.includes('cmd-terminal') && !ids.includes('cmd-data-diff') && !ids.includes('cmd-spotlight-sql'),
    ],
  ])('%s', (_l, over, check) => {
    expect(check(buildPaletteEntries(input(over)).map((e) => e.id))).toBe(true);
  });

  test.each([
    [false, 'light', 'Enable Privacy Mode', 'Switch to Dark Theme'],
    [true, 'dark', 'Disable Privacy Mode', 'Switch to Light Theme'],
    [false, 'blue', 'Enable Privacy Mode', 'Switch to Dark Theme'],
  ])('privacy %s, theme %s: toggles read their current state', (privacyMode, theme, privacyTitle, themeTitle) => {
    const entries = buildPaletteEntries(input({ privacyMode, theme }));
    expect(entries.find((e) => e.id === 'cmd-toggle-privacy')!.title).toBe(privacyTitle);
    expect(entries.find((e) => e.id === 'cmd-toggle-theme')!.title).toBe(themeTitle);
  });

  test('actions call their callback with the right argument', () => {
    const p = input();
    const entries = buildPaletteEntries(p);
    entries.find((e) => e.id === 'tbl-orders')!.action();
    entries.find((e) => e.id === 'conn-a')!.action();
    entries.find((e) => e.id === 'cmd-new-query')!.action();
    expect(p.onSelectTable).toHaveBeenCalledWith('orders');
    expect(p.onSelectConnection).toHaveBeenCalledWith(p.connections[0]);
    expect(p.onNewQueryTab).toHaveBeenCalledWith();
  });
});

describe('palette filter and selection', () => {
  const many = buildPaletteEntries(input({ tables: Array.from({ length: 60 }, (_, i) => `t${i}`) }));

  test.each([
    ['empty shows the first 30', '', 30, undefined],
    ['blank is empty', '   ', 30, undefined],
    ['category match lists all actions', 'actions', 8, 'Actions'],
    ['case-insensitive title', '  USERS ', 0, undefined],
    ['subtitle match: default port', '3306', 1, 'Connections'],
    ['many matches stop at 40', 'table in', 40, 'Tables'],
    ['nothing', 'zzz', 0, undefined],
  ])('%s', (_l, text, count, category) => {
    const shown = filterPalette(many, text);
    expect(shown).toHaveLength(count);
    if (category) expect(shown.every((e) => e.category === category)).toBe(true);
  });

  test.each([
    [0, 5, 1, 1],
    [4, 5, 1, 0],
    [0, 5, -1, 4],
    [2, 5, -1, 1],
    [0, 0, 1, 0],
    [0, 0, -1, 0],
  ] as const)('move %i of %i by %i → %i', (index, count, delta, expected) => {
    expect(moveSelection(index, count, delta)).toBe(expected);
  });
});
