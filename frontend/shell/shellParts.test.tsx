import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost } from '../core/testing/fakeHost';
import { backendApi, isHostRuntime, showToast, type ConnectionProfile } from './deps';
import { ONBOARDING_KEY, PRIVACY_KEY, THEME_KEY, usePreferences } from './preferences';
import { StatusBar, completedText, statusKind } from './StatusBar';
import { classifyDrop, fileExtension, handleDroppedFiles, FileDropZone } from './FileDropZone';
import { ddlHeading, useTableDdl } from './DdlInspector';
import { environmentBadge, initialsOf, HeaderStatus, UserMenu } from './header/AppHeader';
import { MainToolbar } from './header/MainToolbar';
import { CommandPalette } from './palette/CommandPalette';
import { WelcomeGuide } from './WelcomeGuide';
import { INITIAL_QUERY_STATE, type QueryState } from './tabs/tabModel';

vi.mock('./deps', async (importOriginal) => {
  const real = await importOriginal<typeof import('./deps')>();
  return {
    ...real,
    showToast: vi.fn(),
    backendApi: { ...real.backendApi, getTableStructure: vi.fn(), readFileNative: vi.fn() },
    isHostRuntime: vi.fn(() => false),
  };
});

beforeEach(() => vi.clearAllMocks());

afterEach(() => {
  vi.useRealTimers();
  document.documentElement.classList.remove('dark');
});

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

describe('preferences', () => {
  test('a stored "blue" theme draws light and is written back unchanged; switching sets the dark class', () => {
    localStorage.setItem(THEME_KEY, 'blue');
    const { result } = renderHook(() => usePreferences());
    expect(result.current.theme).toBe('blue');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(localStorage.getItem(THEME_KEY)).toBe('blue');
    act(() => result.current.setTheme('dark'));
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
  });

  test.each([
    [null, false],
    ['true', true],
    ['TRUE', false],
    ['1', false],
    ['false', false],
  ])('stored privacy %s → %s', (stored, on) => {
    if (stored !== null) localStorage.setItem(PRIVACY_KEY, stored);
    expect(renderHook(() => usePreferences()).result.current.privacyMode).toBe(on);
  });

  test('toggling privacy twice writes through and shows both toasts once each, also under StrictMode', () => {
    const { result } = renderHook(() => usePreferences(), { wrapper: strict });
    act(() => result.current.togglePrivacyMode());
    expect(localStorage.getItem(PRIVACY_KEY)).toBe('true');
    act(() => result.current.togglePrivacyMode());
    expect(localStorage.getItem(PRIVACY_KEY)).toBe('false');
    expect(vi.mocked(showToast).mock.calls).toEqual([
      ['Privacy Mode Enabled (Masking active)', 'info'],
      ['Privacy Mode Disabled', 'info'],
    ]);
  });

  test('the guide opens on a first run only; reopening from Help keeps the seen flag', () => {
    const first = renderHook(() => usePreferences());
    expect(first.result.current.welcomeGuideOpen).toBe(true);
    act(() => first.result.current.handleCloseWelcomeGuide());
    expect(localStorage.getItem(ONBOARDING_KEY)).toBe('1');
    first.unmount();
    const second = renderHook(() => usePreferences());
    expect(second.result.current.welcomeGuideOpen).toBe(false);
    act(() => second.result.current.setWelcomeGuideOpen(true));
    expect(second.result.current.welcomeGuideOpen).toBe(true);
    expect(localStorage.getItem(ONBOARDING_KEY)).toBe('1');
  });
});

describe('welcome guide', () => {
  test('starts at slide 1 on each opening; slide 4 has no bullets and ends with Get Started', () => {
    const onClose = vi.fn();
    const { rerender } = render(<WelcomeGuide isOpen onClose={onClose} />);
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByText('Quick Start Guide (4 of 4)')).toBeInTheDocument();
    expect(screen.queryByTestId('welcome-bullets')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Get Started' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<WelcomeGuide isOpen={false} onClose={onClose} />);
    rerender(<WelcomeGuide isOpen onClose={onClose} />);
    expect(screen.getByText('Quick Start Guide (1 of 4)')).toBeInTheDocument();
  });
});

describe('status bar', () => {
  const q = (over: Partial<QueryState>): QueryState => ({ ...INITIAL_QUERY_STATE, ...over });
  test.each([
    [q({}), 'ready'],
    [q({ isRunning: true, error: 'old', lastDuration: 5 }), 'running'],
    [q({ error: 'Syntax error', lastDuration: 5 }), 'error'],
    [q({ lastDuration: 0 }), 'done'],
    [q({ lastDuration: 12 }), 'done'],
  ])('%o → %s', (state, kind) => {
    expect(statusKind(state)).toBe(kind);
  });

  test.each([
    [q({ lastDuration: 12 }), 'Completed in 12ms'],
    [q({ lastDuration: 12, rowCount: 0 }), 'Completed in 12ms (0 rows)'],
    [q({ lastDuration: 7, rowCount: 3 }), 'Completed in 7ms (3 rows)'],
    [
      q({ lastDuration: 7, rowCount: 200000, shownRows: 200000 }),
      'Completed in 7ms (200000 rows) · Showing the first 200,000 rows',
    ],
  ])('completed text', (state, text) => {
    expect(completedText(state)).toBe(text);
  });

  test('elapsed time starts at 0, then shows two decimals every 50 ms, and resets on the next run', () => {
    vi.useFakeTimers({ now: 10_000 });
    const props = { activeConnection: null, activeDatabase: '', onOpenDataTransfer: vi.fn(), onOpenMigrate: vi.fn() };
    const { rerender } = render(<StatusBar {...props} queryState={q({ isRunning: true })} />);
    expect(screen.getByTestId('status-state')).toHaveTextContent('Executing...0s');
    act(() => vi.advanceTimersByTime(1250));
    expect(screen.getByTestId('status-state')).toHaveTextContent('1.25s');
    rerender(<StatusBar {...props} queryState={q({ lastDuration: 1250 })} />);
    expect(screen.getByTestId('status-state')).toHaveTextContent('Completed in 1250ms');
    rerender(<StatusBar {...props} queryState={q({ isRunning: true })} />);
    expect(screen.getByTestId('status-state')).toHaveTextContent('0s');
  });

  // A run's start, result and error reach live regions that were there before it: the same elements
  // throughout, their text changing.
  test('a run is heard: polite start and result, the error at once; the hints that act are buttons', () => {
    const props = { activeConnection: null, activeDatabase: '', onOpenDataTransfer: vi.fn(), onOpenMigrate: vi.fn() };
    const { rerender } = render(<StatusBar {...props} queryState={q({})} />);
    const polite = screen.getByTestId('query-announcer');
    const urgent = screen.getByTestId('query-error-announcer');
    expect([polite.getAttribute('aria-live'), urgent.getAttribute('aria-live')]).toEqual(['polite', 'assertive']);
    const steps: [Partial<QueryState>, string, string][] = [
      [{}, '', ''],
      [{ isRunning: true }, 'Executing...', ''],
      [{ error: 'no such table: nope' }, '', 'SQL Execution Error: no such table: nope'],
      [{ lastDuration: 5, rowCount: 2 }, 'Completed in 5ms (2 rows)', ''],
    ];
    for (const [state, politeText, urgentText] of steps) {
      rerender(<StatusBar {...props} queryState={q(state)} />);
      expect([polite.isConnected, polite.textContent, urgent.isConnected, urgent.textContent]).toEqual([
        true,
        politeText,
        true,
        urgentText,
      ]);
    }
    fireEvent.click(screen.getByRole('button', { name: /Export\/Import/ }));
    fireEvent.click(screen.getByRole('button', { name: /Migrate/ }));
    expect([props.onOpenDataTransfer.mock.calls.length, props.onOpenMigrate.mock.calls.length]).toEqual([1, 1]);
    expect(screen.queryByRole('button', { name: /Run/ })).toBeNull();
  });

  test('a hint that acts is named by its action; its drawn keys are its shortcut, not part of the name', () => {
    render(
      <StatusBar
        activeConnection={null}
        activeDatabase=""
        queryState={q({})}
        onOpenDataTransfer={vi.fn()}
        onOpenMigrate={vi.fn()}
      />,
    );
    expect(
      [screen.getByRole('button', { name: 'Export/Import' }), screen.getByRole('button', { name: 'Migrate' })].map(
        (b) => b.getAttribute('aria-keyshortcuts'),
      ),
    ).toEqual(['Control+E Meta+E', 'Control+Shift+M Meta+Shift+M']);
  });

  test('server and database of the active connection, SSH or not', () => {
    const conn: ConnectionProfile = { id: 'c', host: 'db.local', port: 3307, useSsh: true };
    render(
      <StatusBar
        activeConnection={conn}
        activeDatabase="shop"
        queryState={q({})}
        onOpenDataTransfer={vi.fn()}
        onOpenMigrate={vi.fn()}
      />,
    );
    expect(screen.getByTestId('status-bar')).toHaveTextContent('db.local:3307/shop');
  });

  test.each([
    [{ type: 'sqlite', filePath: '/data/shop.db', host: '127.0.0.1', port: 3306 }, '/data/shop.db'],
    [{ type: 'sqlite', database: '~/notes.sqlite' }, '~/notes.sqlite'],
    [{ type: 'postgres', host: 'pg.local', port: 5432 }, 'pg.local:5432'],
  ])('a %j connection shows %s as its place', (conn, place) => {
    render(
      <StatusBar
        activeConnection={{ id: 'c', ...conn }}
        activeDatabase="main"
        queryState={q({})}
        onOpenDataTransfer={vi.fn()}
        onOpenMigrate={vi.fn()}
      />,
    );
    expect(screen.getByTestId('status-place')).toHaveTextContent(place);
    expect(screen.getByTestId('status-place').getAttribute('title')).toBe(place);
  });
});

describe('header pieces', () => {
  test.each([
    [{ environment: 'production' }, 'PROD'],
    [{ environment: 'staging' }, 'STG'],
    [{ environment: 'local' }, null],
    [{}, null],
  ])('badge of %o', (conn, badge) => {
    expect(environmentBadge(conn)).toBe(badge);
  });

  test.each([
    [{ name: 'ada lovelace' }, 'AD'],
    [{ name: '  ' }, 'DB'],
    [{}, 'DB'],
    [{ name: 'x' }, 'X'],
  ])('initials of %o', (p, text) => {
    expect(initialsOf(p)).toBe(text);
  });

  test('the production pill is red, staging is green with STG', () => {
    const { rerender } = render(
      <HeaderStatus isDark={false} activeConnection={{ name: 'Live', environment: 'production' }} />,
    );
    expect(screen.getByTestId('connection-pill')).toHaveTextContent('LivePROD');
    expect(screen.getByTestId('connection-pill').style.borderColor).toBe('rgba(239, 68, 68, 0.5)');
    rerender(
      <HeaderStatus
        isDark={false}
        activeConnection={{ name: 'Stage', environment: 'staging' }}
        activeDatabase="shop"
      />,
    );
    expect(screen.getByTestId('connection-pill')).toHaveTextContent('StageSTG/shop');
    expect(screen.getByTestId('connection-pill').style.borderColor).not.toBe('rgba(239, 68, 68, 0.5)');
  });

  test('opening Tools closes Diff/Sync; choosing closes first, then acts; a press outside closes', () => {
    const onOpenAuditLog = vi.fn();
    render(
      <MainToolbar
        isDark={false}
        onOpenSchemaDiff={vi.fn()}
        onOpenDataDiff={vi.fn()}
        onOpenAuditLog={onOpenAuditLog}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Diff/Sync' }));
    expect(screen.getByText('Schema Diff & Sync')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    expect(screen.queryByText('Schema Diff & Sync')).toBeNull();
    fireEvent.click(screen.getByText('Action Audit Log'));
    expect(onOpenAuditLog).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('toolbar menus hand the focus to their button on a choice', () => {
  test.each([
    ['Diff/Sync', 'Table Data Diff', 'onOpenDataDiff'],
    ['Tools', 'Action Audit Log', 'onOpenAuditLog'],
  ])('%s → %s', (button, item, handler) => {
    // The dialog the choice opens records what has the focus as the place to give it back to.
    let focusedWhenRun: Element | null = null;
    const run = vi.fn(() => {
      focusedWhenRun = document.activeElement;
    });
    render(<MainToolbar isDark={false} onOpenSchemaDiff={vi.fn()} onOpenDataDiff={vi.fn()} {...{ [handler]: run }} />);
    const opener = screen.getByRole('button', { name: button });
    opener.focus();
    fireEvent.click(opener);
    const choice = screen.getByRole('menuitem', { name: new RegExp(item) });
    choice.focus();
    fireEvent.click(choice);
    expect(run).toHaveBeenCalledTimes(1);
    expect(focusedWhenRun).toBe(opener);
    expect(opener).toHaveFocus();
  });
});

describe('header menus by keyboard', () => {
  // Each case: the menu's button, the keys pressed once it has the focus, and then either the item that
  // holds the focus, or (when the menu is gone) the action that ran, if any.
  const CASES: [string, string[], { focus: string } | { ran: string | null }][] = [
    ['Tools', ['ArrowDown'], { focus: 'Server Monitor' }],
    ['Tools', ['ArrowDown', 'ArrowDown', 'ArrowDown'], { focus: 'Scheduled Backup (Cron)' }],
    ['Tools', ['ArrowUp'], { focus: 'Migrate Navicat (.ncx)' }],
    ['Tools', ['ArrowDown', 'End'], { focus: 'Migrate Navicat (.ncx)' }],
    ['Tools', ['ArrowDown', 'End', 'ArrowDown'], { focus: 'Server Monitor' }],
    ['Tools', ['ArrowDown', 'ArrowDown', 'Home'], { focus: 'Server Monitor' }],
    ['Tools', ['ArrowDown', 'ArrowDown', 'Enter'], { ran: 'onOpenAdvisor' }],
    ['Tools', ['Enter', 'End', 'Enter'], { ran: 'onOpenMigrate' }],
    ['Tools', ['ArrowDown', 'ArrowDown', 'Escape'], { ran: null }],
    ['Diff/Sync', ['ArrowDown', 'ArrowDown', 'ArrowDown'], { focus: 'Schema Diff & Sync' }],
    ['Diff/Sync', ['ArrowDown', 'ArrowUp', 'Enter'], { ran: 'onOpenDataDiff' }],
    ['Diff/Sync', ['Enter', 'Tab'], { ran: null }],
    ['Profile & Security Settings', ['ArrowDown', 'End'], { focus: 'Quick Start Guide' }],
    ['Profile & Security Settings', ['Enter', 'ArrowDown', 'Enter'], { ran: 'onOpenAuditLog' }],
    ['Profile & Security Settings', ['ArrowDown', 'Escape'], { ran: null }],
  ];
  const HANDLERS = [
    'onOpenSchemaDiff',
    'onOpenDataDiff',
    'onOpenServerMonitor',
    'onOpenAdvisor',
    'onOpenScheduledBackup',
    'onOpenMigrate',
    'onOpenAuditLog',
    'onOpenHelp',
  ];

  test.each(CASES)('%s: %j', (button, keys, outcome) => {
    const handlers = Object.fromEntries(HANDLERS.map((h) => [h, vi.fn()]));
    render(
      <>
        <MainToolbar isDark={false} {...handlers} />
        <UserMenu isDark={false} {...handlers} />
      </>,
    );
    const opener =
      button === 'Profile & Security Settings'
        ? screen.getByTitle(button)
        : screen.getByRole('button', { name: button });
    opener.focus();
    for (const key of keys) {
      // Enter on a button is the browser's click; in the menu it is the menu's own key.
      if (key === 'Enter' && document.activeElement === opener) fireEvent.click(opener);
      else fireEvent.keyDown(document.activeElement!, { key });
    }
    if ('focus' in outcome) {
      expect(screen.getByRole('menu')).toBeInTheDocument();
      const item = document.activeElement!;
      expect(item.getAttribute('role')).toBe('menuitem');
      // A toolbar item reads its title, then its subtitle.
      expect(item.textContent?.slice(0, outcome.focus.length)).toBe(outcome.focus);
    } else {
      expect(screen.queryByRole('menu')).toBeNull();
      expect(opener).toHaveFocus();
      const ran = HANDLERS.filter((h) => handlers[h].mock.calls.length > 0);
      expect(ran).toEqual(outcome.ran ? [outcome.ran] : []);
      if (outcome.ran) expect(handlers[outcome.ran]).toHaveBeenCalledTimes(1);
    }
  });
});

describe('command palette', () => {
  function palette(over: Record<string, unknown> = {}) {
    const props = {
      isOpen: true,
      onClose: vi.fn(),
      tables: ['users', 'orders'],
      connections: [{ id: 'a', name: 'Local' }],
      activeConnection: null,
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
      ...over,
    };
    const view = render(<CommandPalette {...props} />);
    return { props, view, input: screen.getByLabelText('Command') };
  }
  const selected = () => screen.getAllByRole('option').findIndex((o) => o.getAttribute('aria-selected') === 'true');

  test('arrows wrap, typing resets the selection, Enter runs the entry and closes', () => {
    const { props, input } = palette();
    const count = screen.getAllByRole('option').length;
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    expect(selected()).toBe(count - 1);
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    expect(selected()).toBe(0);
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.change(input, { target: { value: 'orders' } });
    expect(selected()).toBe(0);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(props.onSelectTable).toHaveBeenCalledWith('orders');
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  test('no match says so; Escape closes; reopening shows an empty box', () => {
    const { props, view, input } = palette();
    fireEvent.change(input, { target: { value: 'zzz' } });
    expect(screen.getByText('No matching tables or actions found for "zzz".')).toBeInTheDocument();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalled();
    view.rerender(<CommandPalette {...props} isOpen={false} />);
    view.rerender(<CommandPalette {...props} isOpen />);
    expect(screen.getByLabelText('Command')).toHaveValue('');
  });
});

describe('file drop', () => {
  test.each([
    ['query.sql', 'sql', 'sql'],
    ['DUMP.SQL', 'sql', 'sql'],
    ['a.b.csv', 'csv', 'data'],
    ['book.xlsx', 'xlsx', 'data'],
    ['old.xls', 'xls', 'data'],
    ['rows.json', 'json', 'data'],
    ['Makefile', 'makefile', 'other'],
    ['pic.png', 'png', 'other'],
  ])('%s → .%s (%s)', (name, ext, kind) => {
    expect(fileExtension(name)).toBe(ext);
    expect(classifyDrop(name)).toBe(kind);
  });

  test('one .sql and one .png: one tab with its text, the success toast, then the warning', async () => {
    const onOpenSqlFile = vi.fn();
    await handleDroppedFiles([new File(['SELECT 9'], 'q.sql'), new File(['x'], 'pic.png')], { onOpenSqlFile });
    expect(onOpenSqlFile).toHaveBeenCalledWith('q.sql', 'SELECT 9');
    expect(vi.mocked(showToast).mock.calls).toEqual([
      ['Opened SQL script: q.sql', 'success'],
      ['Unsupported file type: .png', 'warning'],
    ]);
  });

  test('an unreadable script is reported and the next file is still handled', async () => {
    const broken = new File(['x'], 'bad.sql');
    broken.text = () => Promise.reject(new Error('permission denied'));
    const onImportDataFile = vi.fn();
    const data = new File(['a,b'], 'rows.csv');
    await handleDroppedFiles([broken, data], { onOpenSqlFile: vi.fn(), onImportDataFile });
    expect(vi.mocked(showToast).mock.calls).toEqual([
      ['Failed to read bad.sql: permission denied', 'error'],
      ['Detected data file: rows.csv', 'info'],
    ]);
    expect(onImportDataFile).toHaveBeenCalledWith(data);
  });

  test('in the desktop host, files the window reports open by their paths; a shown SFTP browser takes them instead', async () => {
    const host = installFakeHost();
    vi.mocked(isHostRuntime).mockReturnValue(true);
    const script = 'SELECT 1; -- grüße\n';
    vi.mocked(backendApi.readFileNative).mockResolvedValue(
      btoa(String.fromCharCode(...new TextEncoder().encode(script))),
    );
    const onOpenSqlFile = vi.fn();
    const onImportDataFile = vi.fn();
    try {
      const view = render(
        <FileDropZone onOpenSqlFile={onOpenSqlFile} onImportDataFile={onImportDataFile}>
          <div />
        </FileDropZone>,
      );
      await act(async () => {});
      act(() => host.emit('window:drag-enter', { paths: ['/home/u/my scripts/q.sql'], position: { x: 1, y: 1 } }));
      expect(screen.getByTestId('drop-overlay')).toBeInTheDocument();
      await act(async () => {
        host.emit('window:drag-drop', {
          paths: ['/home/u/my scripts/q.sql', '/home/u/rows.csv'],
          position: { x: 1, y: 1 },
        });
      });
      expect(screen.queryByTestId('drop-overlay')).toBeNull();
      expect(backendApi.readFileNative).toHaveBeenCalledWith('/home/u/my scripts/q.sql');
      expect(onOpenSqlFile).toHaveBeenCalledWith('q.sql', script);
      expect(onImportDataFile).toHaveBeenCalledWith('/home/u/rows.csv');
      // The page's own drop of the same files is not acted on a second time.
      const e = new Event('drop', { cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: { types: ['Files'], files: [new File(['x'], 'q.sql')] } });
      act(() => {
        window.dispatchEvent(e);
      });
      await act(async () => {});
      expect(onOpenSqlFile).toHaveBeenCalledTimes(1);

      // A shown view that owns the window's drops (the SFTP browser uploads them); hidden, it owns nothing.
      view.rerender(
        <FileDropZone onOpenSqlFile={onOpenSqlFile} onImportDataFile={onImportDataFile}>
          <div data-window-drop-owner="" />
        </FileDropZone>,
      );
      await act(async () => {
        host.emit('window:drag-drop', { paths: ['/home/u/other.sql'], position: { x: 1, y: 1 } });
      });
      expect(onOpenSqlFile).toHaveBeenCalledTimes(1);
      view.rerender(
        <FileDropZone onOpenSqlFile={onOpenSqlFile} onImportDataFile={onImportDataFile}>
          <div hidden>
            <div data-window-drop-owner="" />
          </div>
        </FileDropZone>,
      );
      await act(async () => {
        host.emit('window:drag-drop', { paths: ['/home/u/other.sql'], position: { x: 1, y: 1 } });
      });
      expect(onOpenSqlFile).toHaveBeenCalledTimes(2);
      view.unmount();
      expect(host.listenerCount('window:drag-drop')).toBe(0);
    } finally {
      vi.mocked(isHostRuntime).mockReturnValue(false);
      host.uninstall();
    }
  });

  test('only file drags show the overlay; nested enter/leave pairs keep it until the window is left', () => {
    render(
      <FileDropZone onOpenSqlFile={vi.fn()}>
        <div />
      </FileDropZone>,
    );
    const drag = (type: string, types: string[]) => {
      const e = new Event(type, { cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: { types, files: [], dropEffect: 'none' } });
      act(() => {
        window.dispatchEvent(e);
      });
    };
    drag('dragenter', ['text/plain']);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
    drag('dragenter', ['Files']);
    drag('dragenter', ['Files']);
    drag('dragleave', ['Files']);
    expect(screen.getByTestId('drop-overlay')).toBeInTheDocument();
    drag('dragleave', ['Files']);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
  });
});

describe('DDL inspector loading', () => {
  const conn: ConnectionProfile = { id: 'c1' };
  test('clears on every change and drops the reply of a stale selection', async () => {
    const replies: Record<string, (v: unknown) => void> = {};
    vi.mocked(backendApi.getTableStructure).mockImplementation(
      (_c, _d, table) =>
        new Promise((resolve) => {
          replies[table] = resolve as (v: unknown) => void;
        }) as never,
    );
    const { result, rerender } = renderHook(({ table }) => useTableDdl(conn, 'shop', table), {
      initialProps: { table: 'a' },
    });
    expect(result.current).toEqual({ ddl: '', loading: true });
    rerender({ table: 'b' });
    await act(async () => replies.a({ success: true, ddl: 'CREATE TABLE a' }));
    expect(result.current).toEqual({ ddl: '', loading: true });
    await act(async () => replies.b({ success: true, ddl: 'CREATE TABLE b' }));
    expect(result.current).toEqual({ ddl: 'CREATE TABLE b', loading: false });
    rerender({ table: '' });
    expect(result.current).toEqual({ ddl: '', loading: false });
  });

  test.each([
    ['mysql', 'order`s', 'CREATE TABLE `order``s`'],
    ['mariadb', 'orders', 'CREATE TABLE `orders`'],
    ['postgres', 'orders', 'CREATE TABLE "orders"'],
    ['postgresql', 'we"ird', 'CREATE TABLE "we""ird"'],
    ['sqlite', 'orders', 'CREATE TABLE "orders"'],
    ['sqlserver', 'a]b', 'CREATE TABLE [a]]b]'],
    ['mongodb', 'orders', 'CREATE TABLE `orders`'],
  ])('the heading quotes the name as the %s DDL does', (type, table, heading) => {
    expect(ddlHeading(type, table)).toBe(heading);
  });

  test('a failed load leaves nothing shown and is logged', async () => {
    vi.mocked(backendApi.getTableStructure).mockRejectedValue(new Error('down'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useTableDdl(conn, 'shop', 'a'));
    await act(async () => {});
    expect(result.current).toEqual({ ddl: '', loading: false });
    expect(error).toHaveBeenCalledWith('Failed loading inspector DDL:', expect.any(Error));
  });
});
