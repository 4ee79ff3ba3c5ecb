import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { showError, showToast, type ConnectionProfile } from '../deps';
import { SESSION_KEY, databaseFromTitle, decodeSession, encodeSession, sessionRecord } from './session';
import { useWorkspaceTabs, type WorkspaceTabsInput } from './useWorkspaceTabs';

vi.mock('../deps', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../deps')>()),
  showError: vi.fn(),
  showToast: vi.fn(),
}));

const objects = { id: 'tab_objects', type: 'objects', title: 'Objects' };

describe('restoring a stored session', () => {
  test.each([
    ['nothing stored', null, null],
    ['not JSON', '{oops', null],
    ['a list', '[1,2]', null],
    ['a number', '7', null],
    ['tabs not a list', JSON.stringify({ tabs: 'x' }), null],
    ['empty tabs', JSON.stringify({ tabs: [] }), null],
    ['only broken tabs', JSON.stringify({ tabs: [null, 3, { id: 5 }, { id: 'x', type: 'nonsense' }] }), null],
  ])('%s → no session', (_label, text, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(decodeSession(text)).toBe(expected);
    if (text === '{oops') expect(warn).toHaveBeenCalledWith('Failed to restore session state:', expect.anything());
  });

  test('the Objects tab is put first when missing; a bad active id gives the first tab', () => {
    const text = JSON.stringify({ tabs: [{ id: 'q1', type: 'query', title: 'Untitled@main' }], activeTabId: 'gone' });
    expect(decodeSession(text)).toEqual({
      tabs: [objects, { id: 'q1', type: 'query', title: 'Untitled@main' }],
      activeTabId: 'tab_objects',
    });
  });

  test('broken and duplicate entries are dropped, the rest survives with its active tab', () => {
    const text = JSON.stringify({
      tabs: [
        objects,
        { id: 'q1', type: 'query', title: 'A' },
        'junk',
        { id: 'q1', type: 'query', title: 'dup' },
        { id: 'q2', type: 'query' },
      ],
      activeTabId: 'q2',
    });
    const s = decodeSession(text)!;
    expect(s.tabs.map((t) => [t.id, t.title])).toEqual([
      ['tab_objects', 'Objects'],
      ['q1', 'A'],
      ['q2', 'query'],
    ]);
    expect(s.activeTabId).toBe('q2');
  });

  test.each([
    ['Untitled 2@shop (Local)', 'shop'],
    ['Untitled@main', undefined],
    ['Untitled@main (Local)', undefined],
    ['orders@crm', 'crm'],
    ['a@ b', undefined],
    ['Terminal: box', undefined],
  ])('database from title %s', (title, db) => {
    expect(databaseFromTitle(title)).toBe(db);
    const s = decodeSession(JSON.stringify({ tabs: [{ id: 'q', type: 'query', title }] }))!;
    expect(s.tabs[1].database).toBe(db);
  });
});

describe('writing the session', () => {
  const secretProfile: ConnectionProfile = {
    id: 'c1',
    name: 'Local',
    host: 'h',
    password: 'pw',
    sshPassword: 'sp',
    sshPrivateKey: 'KEY',
    sshPassphrase: 'pp',
    uri: 'mongodb://u:p@h',
    user: 'root',
  };

  test('no secret, no initial file; every other profile field kept', () => {
    const text = encodeSession(
      [
        { id: 'tab_objects', type: 'objects', title: 'Objects' },
        { id: 'q', type: 'query', title: 'x', connection: secretProfile },
        { id: 'c', type: 'code-editor', title: 'a.py', initialFile: { name: 'a.py', content: 'secret code' } },
      ],
      'q',
      123,
    );
    for (const secret of ['pw', 'sp', 'KEY', 'pp', 'mongodb://', 'secret code']) expect(text).not.toContain(secret);
    const parsed = JSON.parse(text);
    expect(parsed.tabs[1].connection).toEqual({ id: 'c1', name: 'Local', host: 'h', user: 'root' });
    expect(parsed).toMatchObject({ activeTabId: 'q', savedAt: 123 });
    expect(secretProfile.password).toBe('pw');
  });
});

describe('useWorkspaceTabs', () => {
  beforeEach(() => vi.clearAllMocks());
  afterEach(() => vi.useRealTimers());

  function setup(over: Partial<WorkspaceTabsInput> = {}) {
    const input: WorkspaceTabsInput = {
      activeConnection: { id: 'c1', name: 'Local', password: 'pw' },
      setActiveConnection: vi.fn(),
      activeDatabase: 'shop',
      setActiveDatabase: vi.fn(),
      connections: [],
      ...over,
    };
    return renderHook((props: WorkspaceTabsInput) => useWorkspaceTabs(props), { initialProps: input });
  }

  test('a burst of changes is written once, 600 ms after the last, without secrets', () => {
    vi.useFakeTimers();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const { result } = setup();
    act(() => vi.advanceTimersByTime(599));
    act(() => result.current.handleNewQueryTab());
    act(() => vi.advanceTimersByTime(300));
    act(() => result.current.handleNewQueryTab());
    act(() => vi.advanceTimersByTime(599));
    expect(setItem.mock.calls.filter(([k]) => k === SESSION_KEY)).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    const writes = setItem.mock.calls.filter(([k]) => k === SESSION_KEY);
    expect(writes).toHaveLength(1);
    const stored = JSON.parse(writes[0][1] as string);
    expect(stored.tabs.map((t: { title: string }) => t.title)).toEqual([
      'Objects',
      'Untitled@shop (Local)',
      'Untitled 2@shop (Local)',
    ]);
    expect(writes[0][1]).not.toContain('pw');
  });

  test('a failed write is a warning and leaves the tabs alone', () => {
    vi.useFakeTimers();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = setup();
    act(() => result.current.handleNewQueryTab());
    act(() => vi.advanceTimersByTime(600));
    expect(warn).toHaveBeenCalledWith('Failed to save session state:', expect.any(Error));
    expect(result.current.tabs).toHaveLength(2);
  });

  test('restores the stored tabs and reattaches their profiles once the list arrives', () => {
    localStorage.setItem(
      SESSION_KEY,
      JSON.stringify({
        tabs: [{ id: 'q', type: 'query', title: 'Untitled@shop', connection: { id: 'c1', name: 'Local' } }],
        activeTabId: 'q',
      }),
    );
    const { result, rerender } = setup({ activeConnection: null });
    expect(result.current.tabs.map((t) => t.id)).toEqual(['tab_objects', 'q']);
    expect(result.current.activeTabId).toBe('q');
    const listed = { id: 'c1', name: 'Local', password: 'pw' };
    rerender({
      activeConnection: null,
      setActiveConnection: vi.fn(),
      activeDatabase: '',
      setActiveDatabase: vi.fn(),
      connections: [listed],
    });
    expect(result.current.tabs[1].connection).toBe(listed);
  });

  test('operations run back to back before a render all apply; errors go to the error dialog', () => {
    const { result } = setup({ activeConnection: null });
    act(() => {
      result.current.handleNewQueryTab();
      result.current.handleNewQueryTab();
      result.current.handleOpenTerminal();
    });
    expect(result.current.tabs.map((t) => t.title)).toEqual(['Objects', 'Untitled@shop', 'Untitled 2@shop']);
    expect(vi.mocked(showError).mock.calls).toEqual([
      ['Please select or configure an SSH connection first.', 'SSH Terminal'],
    ]);
  });
});

describe('query tab texts in the saved session', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    localStorage.clear();
  });

  /** Local storage that refuses a write past `quota` characters in all (keys and values), as a browser does. */
  function limitStorage(quota: number) {
    const real = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      let used = key.length + value.length;
      for (let i = 0; i < this.length; i++) {
        const k = this.key(i)!;
        if (k !== key) used += k.length + (this.getItem(k) ?? '').length;
      }
      if (used > quota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      real.call(this, key, value);
    });
    /** Another part of the page filling storage, past the quota if it likes. */
    return (key: string, value: string) => real.call(localStorage, key, value);
  }

  const local = { id: 'c1', name: 'Local', type: 'sqlite', password: 'pw' } as ConnectionProfile;
  const input = (activeConnection: ConnectionProfile | null): WorkspaceTabsInput => ({
    activeConnection,
    setActiveConnection: vi.fn(),
    activeDatabase: 'main',
    setActiveDatabase: vi.fn(),
    connections: activeConnection ? [activeConnection] : [],
  });
  const queryTabs = <T extends { type: string }>(tabs: T[]) => tabs.filter((t) => t.type === 'query');

  test.each([
    ['every text within the budget', 100, ['a'.repeat(40), 'b'.repeat(40)], []],
    ['the active tab first, then in order', 50, ['a'.repeat(30), 'b'.repeat(30)], ['q1']],
    ['a text over the budget alone, the smaller ones kept', 50, ['a'.repeat(80), 'b'.repeat(20)], ['q0']],
  ])('budget: %s', (_label, budget, texts, dropped) => {
    const tabs = texts.map((t, i) => ({ id: `q${i}`, type: 'query' as const, title: `T${i}`, query: t }));
    const { session, notKept } = sessionRecord(tabs, 'q0', 1, new Map(), budget);
    expect(notKept.map((n) => n.tab.id)).toEqual(dropped);
    for (const [i, tab] of session.tabs.entries()) {
      if (dropped.includes(tab.id)) expect(tab).toMatchObject({ queryNotKept: texts[i].length });
      else expect(tab.query).toBe(texts[i]);
    }
  });

  test('typed texts and connections survive a reload; a 20 MB file is left out and said so, the tabs after it kept', () => {
    vi.useFakeTimers();
    limitStorage(60_000);
    const first = renderHook((p: WorkspaceTabsInput) => useWorkspaceTabs(p), { initialProps: input(local) });
    act(() => first.result.current.handleNewQueryTab());
    const typed = first.result.current.activeTabId;
    act(() => first.result.current.noteQueryText(typed, 'SELECT name FROM people WHERE id = 7;'));
    act(() => first.result.current.handleNewQueryTab(undefined, 'x'.repeat(20_000_000)));
    const big = first.result.current.activeTabId;
    act(() => first.result.current.handleNewQueryTab());
    const after = first.result.current.activeTabId;
    act(() => first.result.current.noteQueryText(after, 'BEGIN;\nUPDATE t SET a = 1;'));
    act(() => vi.advanceTimersByTime(600));
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith(
      expect.stringMatching(/^The text of "Untitled 2@main \(Local\)" \(20\.0 MB\) is too large/),
      'warning',
    );
    // Further saves say nothing new.
    act(() => first.result.current.noteQueryText(after, 'BEGIN;\nUPDATE t SET a = 2;'));
    act(() => vi.advanceTimersByTime(600));
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(SESSION_KEY)).not.toContain('pw');
    first.unmount();

    // A reload with no active connection yet: every query tab comes back with its text and its connection.
    const second = renderHook((p: WorkspaceTabsInput) => useWorkspaceTabs(p), { initialProps: input(null) });
    const restored = queryTabs(second.result.current.tabs);
    expect(restored.map((t) => t.id)).toEqual([typed, big, after]);
    expect(restored.map((t) => t.connection?.id)).toEqual(['c1', 'c1', 'c1']);
    expect(restored[0].query).toBe('SELECT name FROM people WHERE id = 7;');
    expect(restored[1].query).toMatch(/^-- The text of this tab \(20\.0 MB\) was not kept/);
    expect(restored[2].query).toBe('BEGIN;\nUPDATE t SET a = 2;');
    expect(second.result.current.activeTabId).toBe(after);
  });

  test('storage nearly full: the smaller texts are kept while they fit, and a refused session is said once', () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fill = limitStorage(50_000);
    fill('zorva_sql_history', 'h'.repeat(40_000));
    const { result } = renderHook((p: WorkspaceTabsInput) => useWorkspaceTabs(p), { initialProps: input(local) });
    act(() => result.current.handleNewQueryTab());
    const small = result.current.activeTabId;
    act(() => result.current.noteQueryText(small, 'SELECT 1;'));
    act(() => result.current.handleNewQueryTab());
    const large = result.current.activeTabId;
    act(() => result.current.noteQueryText(large, 'y'.repeat(12_000)));
    act(() => vi.advanceTimersByTime(600));
    const stored = JSON.parse(localStorage.getItem(SESSION_KEY)!);
    expect(stored.tabs.find((t: { id: string }) => t.id === small).query).toBe('SELECT 1;');
    expect(stored.tabs.find((t: { id: string }) => t.id === large)).toMatchObject({ queryNotKept: 12_000 });
    expect(showToast).toHaveBeenCalledWith(expect.stringContaining('(12 KB) is too large'), 'warning');

    // Nothing fits any more: the tabs stay open and the user is told once.
    fill('zorva_sql_history', 'h'.repeat(49_990));
    act(() => result.current.handleNewQueryTab());
    act(() => vi.advanceTimersByTime(600));
    act(() => result.current.handleNewQueryTab());
    act(() => vi.advanceTimersByTime(600));
    const full = vi.mocked(showToast).mock.calls.filter(([m]) => m.includes('could not be saved'));
    expect(full).toEqual([['The workspace tabs could not be saved: local storage is full.', 'warning']]);
    expect(queryTabs(result.current.tabs)).toHaveLength(4);
  });
});
