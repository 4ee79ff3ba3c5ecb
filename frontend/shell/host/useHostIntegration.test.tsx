import { act, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../core/testing/fakeHost';
import { hideLoader, showConfirm, showError, showLoader, showToast, type ConnectionProfile } from '../deps';
import { readDeepLink, useHostIntegration, type HostIntegrationInput } from './useHostIntegration';

vi.mock('../deps', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../deps')>()),
  showToast: vi.fn(),
  showError: vi.fn(),
  showConfirm: vi.fn(),
  showLoader: vi.fn(),
  hideLoader: vi.fn(),
}));

const profiles: ConnectionProfile[] = [{ id: 'c1', name: 'Local' }, { name: 'No Id' }];

function makeInput(over: Partial<HostIntegrationInput> = {}): HostIntegrationInput {
  return {
    handleNewQueryTab: vi.fn(),
    handleCloseTab: vi.fn(),
    loadConnections: vi.fn(),
    fetchSchemaObjects: vi.fn(),
    togglePrivacyMode: vi.fn(),
    setSpotlightSqlOpen: vi.fn(),
    setCommandPaletteOpen: vi.fn(),
    openDataTransfer: vi.fn(),
    setMigrateModalOpen: vi.fn(),
    setTheme: vi.fn(),
    setInspectorOpen: vi.fn(),
    setWelcomeGuideOpen: vi.fn(),
    setAboutModalOpen: vi.fn(),
    openNewConnection: vi.fn(),
    setActiveConnection: vi.fn(),
    connections: profiles,
    activeTabId: 'tab_query_1',
    activeDatabase: 'shop',
    ...over,
  };
}

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

/** Lets the host's promise answers settle. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

let host: FakeHost | null = null;

beforeEach(() => {
  vi.clearAllMocks();
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
});

describe('deep link', () => {
  test.each([
    ['?sql=SELECT%201&db=shop', { sql: 'SELECT 1', db: 'shop' }],
    ['?sql=SELECT%25201', { sql: 'SELECT 1', db: undefined }],
    ['?sql=SELECT%201&db=', { sql: 'SELECT 1', db: undefined }],
    ['?db=shop', null],
    ['?sql=', null],
    ['?sql=%25zz', null],
    ['', null],
  ])('%s', (search, expected) => {
    expect(readDeepLink(search)).toEqual(expected);
  });

  test('opens one query tab 600 ms after start, also under StrictMode, and never runs it', () => {
    vi.useFakeTimers();
    window.history.replaceState(null, '', '/?sql=SELECT%201&db=shop');
    const input = makeInput();
    const run = vi.fn();
    window.addEventListener('zorva:run-query', run);
    renderHook(() => useHostIntegration(input), { wrapper: strict });
    act(() => vi.advanceTimersByTime(599));
    expect(input.handleNewQueryTab).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(input.handleNewQueryTab).toHaveBeenCalledTimes(1);
    expect(input.handleNewQueryTab).toHaveBeenCalledWith('shop', 'SELECT 1');
    expect(showToast).toHaveBeenCalledWith('Loaded query from deep link', 'info');
    expect(run).not.toHaveBeenCalled();
    window.removeEventListener('zorva:run-query', run);
  });
});

describe('keyboard shortcuts', () => {
  function press(init: KeyboardEventInit) {
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    window.dispatchEvent(e);
    return e;
  }

  test('each press acts once under StrictMode; a held key does not repeat; defaults are cancelled', () => {
    const input = makeInput();
    renderHook(() => useHostIntegration(input), { wrapper: strict });
    const first = press({ key: 't', ctrlKey: true });
    press({ key: 't', ctrlKey: true, repeat: true });
    expect(first.defaultPrevented).toBe(true);
    expect(input.handleNewQueryTab).toHaveBeenCalledTimes(1);
    expect(input.handleNewQueryTab).toHaveBeenCalledWith();
  });

  test('Mod+W closes the active tab; on Objects it only cancels the default', () => {
    const input = makeInput();
    const { rerender } = renderHook((p: HostIntegrationInput) => useHostIntegration(p), { initialProps: input });
    press({ key: 'w', ctrlKey: true });
    expect(input.handleCloseTab).toHaveBeenCalledWith('tab_query_1');
    const onObjects = makeInput({ activeTabId: 'tab_objects' });
    rerender(onObjects);
    const e = press({ key: 'w', ctrlKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(onObjects.handleCloseTab).not.toHaveBeenCalled();
  });

  test('Mod+Shift+R refreshes and tells so; Mod+R only asks the active editor to run', () => {
    const input = makeInput();
    const run = vi.fn();
    window.addEventListener('zorva:run-query', run);
    renderHook(() => useHostIntegration(input));
    press({ key: 'r', ctrlKey: true });
    expect(run).toHaveBeenCalledTimes(1);
    expect(input.loadConnections).not.toHaveBeenCalled();
    press({ key: 'R', ctrlKey: true, shiftKey: true });
    expect(input.loadConnections).toHaveBeenCalledTimes(1);
    expect(input.fetchSchemaObjects).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith('All connections & database objects refreshed (⌘+Shift+R)', 'info');
    expect(run).toHaveBeenCalledTimes(1);
    window.removeEventListener('zorva:run-query', run);
  });

  test('keys that match nothing keep their default; the listener goes away on unmount', () => {
    const input = makeInput();
    const { unmount } = renderHook(() => useHostIntegration(input));
    expect(press({ key: 'm', ctrlKey: true }).defaultPrevented).toBe(false);
    unmount();
    expect(press({ key: 't', ctrlKey: true }).defaultPrevented).toBe(false);
    expect(input.handleNewQueryTab).not.toHaveBeenCalled();
  });
});

describe('host events', () => {
  // Each event → what the workspace must do (checked on the input's callbacks).
  test.each([
    ['menu:new-connection', null, (i: HostIntegrationInput) => expect(i.openNewConnection).toHaveBeenCalledWith()],
    ['menu:new-query', null, (i: HostIntegrationInput) => expect(i.handleNewQueryTab).toHaveBeenCalledWith()],
    ['menu:close-tab', null, (i: HostIntegrationInput) => expect(i.handleCloseTab).toHaveBeenCalledWith('tab_query_1')],
    ['menu:export', null, (i: HostIntegrationInput) => expect(i.openDataTransfer).toHaveBeenCalledWith('export')],
    ['menu:migrate', null, (i: HostIntegrationInput) => expect(i.setMigrateModalOpen).toHaveBeenCalledWith(true)],
    ['menu:show-help', null, (i: HostIntegrationInput) => expect(i.setWelcomeGuideOpen).toHaveBeenCalledWith(true)],
    ['menu:show-about', null, (i: HostIntegrationInput) => expect(i.setAboutModalOpen).toHaveBeenCalledWith(true)],
    [
      'tray:quick-connect',
      'c1',
      (i: HostIntegrationInput) => expect(i.setActiveConnection).toHaveBeenCalledWith(profiles[0]),
    ],
    [
      'tray:quick-connect',
      'No Id',
      (i: HostIntegrationInput) => expect(i.setActiveConnection).toHaveBeenCalledWith(profiles[1]),
    ],
    [
      'zorva:open-sql-file',
      { path: 'C:\\work\\report.sql', content: 'SELECT 2' },
      (i: HostIntegrationInput) => expect(i.handleNewQueryTab).toHaveBeenCalledWith(undefined, 'SELECT 2'),
    ],
  ])('%s (%s) acts once under StrictMode', async (event, payload, check) => {
    host = installFakeHost();
    const input = makeInput();
    renderHook(() => useHostIntegration(input), { wrapper: strict });
    await settle();
    expect(host.listenerCount(event)).toBe(1);
    act(() => host!.emit(event, payload));
    check(input);
    const calls = Object.values(input)
      .filter((v) => vi.isMockFunction(v))
      .reduce((n, f) => n + vi.mocked(f).mock.calls.length, 0);
    expect(calls).toBe(1);
  });

  test.each([
    [
      'menu:toggle-theme',
      'setTheme',
      [
        ['light', 'dark'],
        ['dark', 'light'],
        ['blue', 'dark'],
      ],
    ],
    [
      'menu:toggle-inspector',
      'setInspectorOpen',
      [
        [true, false],
        [false, true],
      ],
    ],
  ] as const)('%s flips the current value', async (event, setter, cases) => {
    host = installFakeHost();
    const input = makeInput();
    renderHook(() => useHostIntegration(input));
    await settle();
    act(() => host!.emit(event));
    const updater = vi.mocked(input[setter]).mock.calls[0][0] as (v: unknown) => unknown;
    for (const [from, to] of cases) expect(updater(from)).toBe(to);
  });

  test('quick-connect to a removed profile warns; the newest list is used', async () => {
    host = installFakeHost();
    const input = makeInput({ connections: [] });
    const { rerender } = renderHook((p: HostIntegrationInput) => useHostIntegration(p), { initialProps: input });
    await settle();
    act(() => host!.emit('tray:quick-connect', 'c1'));
    expect(showToast).toHaveBeenCalledWith('Saved connection not found — it may have been removed.', 'warning');
    const later = makeInput();
    rerender(later);
    act(() => host!.emit('tray:quick-connect', 'c1'));
    expect(later.setActiveConnection).toHaveBeenCalledWith(profiles[0]);
    expect(showToast).toHaveBeenLastCalledWith('Connected to Local', 'success');
  });

  test('start-up: maximise asked, pending file opened, tray list sent empty then with the list; unmount ends every subscription', async () => {
    host = installFakeHost({
      'plugin:window|maximize': () => {
        throw 'plugin:window|maximize not allowed for window `main`';
      },
      take_pending_open_file: () => ({ path: '/home/u/q/daily.sql', content: 'SELECT 3' }),
      update_tray_connections: () => null,
    });
    const input = makeInput({ connections: [] });
    const { rerender, unmount } = renderHook((p: HostIntegrationInput) => useHostIntegration(p), {
      initialProps: input,
      wrapper: strict,
    });
    await settle();
    expect(host.calls.some((c) => c.cmd === 'plugin:window|maximize')).toBe(true);
    expect(input.handleNewQueryTab).toHaveBeenCalledTimes(1);
    expect(input.handleNewQueryTab).toHaveBeenCalledWith(undefined, 'SELECT 3');
    expect(showToast).toHaveBeenCalledWith('Opened daily.sql', 'info');
    rerender({ ...input, connections: profiles });
    await settle();
    const tray = host
      .commands()
      .filter((c) => c.cmd === 'update_tray_connections')
      .map((c) => c.args.connections);
    expect(tray[0]).toEqual([]);
    expect(tray[tray.length - 1]).toEqual([
      { id: 'c1', name: 'Local' },
      { id: 'No Id', name: 'No Id' },
    ]);
    unmount();
    await settle();
    for (const e of ['menu:new-query', 'tray:quick-connect', 'zorva:open-sql-file'])
      expect(host.listenerCount(e)).toBe(0);
  });

  test('outside the host nothing is asked of it and nothing is logged', async () => {
    const warn = vi.spyOn(console, 'warn');
    renderHook(() => useHostIntegration(makeInput()));
    await settle();
    expect(warn).not.toHaveBeenCalled();
  });

  test('a window whose subscriptions are refused keeps working', async () => {
    host = installFakeHost({
      'plugin:event|listen': () => {
        throw 'plugin:event|listen not allowed for window `tab_win_1`';
      },
    });
    const input = makeInput();
    renderHook(() => useHostIntegration(input));
    await settle();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 't', ctrlKey: true }));
    expect(input.handleNewQueryTab).toHaveBeenCalledTimes(1);
  });
});

describe('update flow', () => {
  async function runCheck(handlers: Parameters<typeof installFakeHost>[0]) {
    host = installFakeHost(handlers);
    const { result } = renderHook(() => useHostIntegration(makeInput()));
    await settle();
    act(() => result.current.handleCheckUpdates());
    await settle();
  }

  test('no newer release: loader, then the success toast', async () => {
    await runCheck({ check_for_update: () => null });
    expect(showLoader).toHaveBeenCalledWith('Checking for updates...', 'Contacting update server...');
    expect(hideLoader).toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith('You are already on the latest version.', 'success');
    expect(showConfirm).not.toHaveBeenCalled();
  });

  test('check failure ends in "Update Check Failed" with the host text', async () => {
    await runCheck({
      check_for_update: () => {
        throw 'Update feed unreachable';
      },
    });
    expect(hideLoader).toHaveBeenCalled();
    expect(showError).toHaveBeenCalledWith(
      'Failed to check for updates: Update feed unreachable',
      'Update Check Failed',
    );
  });

  test('an update is confirmed with its notes; a failed install hides the loader and reports', async () => {
    await runCheck({
      check_for_update: () => ({ version: '1.1.0', notes: 'Faster grid' }),
      install_update: () => {
        throw 'Signature check failed';
      },
    });
    const request = vi.mocked(showConfirm).mock.calls[0][0];
    expect(request).toMatchObject({ title: 'Update Available', confirmLabel: 'Update & Restart' });
    expect(request.message).toBe(
      'ZorvaSQL Studio 1.1.0 is available.\n\nFaster grid\n\nDownload and install now? The app will restart.',
    );
    vi.mocked(hideLoader).mockClear();
    await act(async () => {
      await request.onConfirm();
    });
    expect(showLoader).toHaveBeenLastCalledWith('Downloading update...', 'Installing version 1.1.0...');
    expect(hideLoader).toHaveBeenCalledTimes(1);
    expect(showError).toHaveBeenCalledWith('Failed to install update: Signature check failed', 'Update Failed');
  });

  test('an update without notes has no empty paragraph; a successful install leaves the loader up', async () => {
    await runCheck({ check_for_update: () => ({ version: '2.0.0', notes: '' }), install_update: () => null });
    const request = vi.mocked(showConfirm).mock.calls[0][0];
    expect(request.message).toBe(
      'ZorvaSQL Studio 2.0.0 is available.\n\nDownload and install now? The app will restart.',
    );
    vi.mocked(hideLoader).mockClear();
    await act(async () => {
      await request.onConfirm();
    });
    expect(hideLoader).not.toHaveBeenCalled();
    expect(showError).not.toHaveBeenCalled();
  });
});
