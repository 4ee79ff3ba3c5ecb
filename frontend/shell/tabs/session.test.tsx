import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { showError, type ConnectionProfile } from '../deps';
import { SESSION_KEY, databaseFromTitle, decodeSession, encodeSession } from './session';
import { useWorkspaceTabs, type WorkspaceTabsInput } from './useWorkspaceTabs';

vi.mock('../deps', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../deps')>()),
  showError: vi.fn(),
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
