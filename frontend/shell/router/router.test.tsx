import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../core/testing/fakeHost';
import { showToast } from '../deps';
import type { WorkspaceTab } from '../tabs/tabModel';
import { TabBar, overflowSides, placeMenu } from './TabBar';
import { TabContentRouter, type TabContentRouterProps } from './TabContentRouter';

vi.mock('../deps', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../deps')>()),
  showToast: vi.fn(),
  showError: vi.fn(),
}));

const objects: WorkspaceTab = { id: 'tab_objects', type: 'objects', title: 'Objects' };
const q1: WorkspaceTab = { id: 'q1', type: 'query', title: 'Untitled@shop', query: 'SELECT 1' };
const q2: WorkspaceTab = { id: 'q2', type: 'query', title: 'Untitled 2@shop', query: 'SELECT 2' };
const term: WorkspaceTab = { id: 't1', type: 'terminal', title: 'Terminal: box' };

let host: FakeHost | null = null;
beforeEach(() => vi.clearAllMocks());

afterEach(() => {
  host?.uninstall();
  host = null;
});

/** A query panel that keeps its own text and records what the router hands it. */
const seen: Record<string, { isActive: boolean; hasStateCallback: boolean }> = {};
function FakeQuery(props: {
  initialQuery: string;
  isActive: boolean;
  onQueryStateChange?: unknown;
  savedQueryName?: string;
}) {
  const [text, setText] = useState(props.initialQuery);
  seen[props.initialQuery] = {
    isActive: props.isActive,
    hasStateCallback: typeof props.onQueryStateChange === 'function',
  };
  return <input aria-label={`editor ${props.initialQuery}`} value={text} onChange={(e) => setText(e.target.value)} />;
}

let explode = true;
function Fragile() {
  if (explode) throw new Error('terminal exploded');
  return <div>terminal ok</div>;
}

function routerProps(over: Partial<TabContentRouterProps> = {}): TabContentRouterProps {
  return {
    tabs: [objects, q1, q2, term],
    activeTabId: 'q1',
    theme: 'light',
    privacyMode: false,
    connections: [],
    databases: [],
    activeConnection: null,
    activeDatabase: 'shop',
    selectedTableName: '',
    schemaObjects: null,
    onSelectTable: vi.fn(),
    onOpenTableData: vi.fn(),
    onOpenTableDesigner: vi.fn(),
    onNewTable: vi.fn(),
    onRefreshObjects: vi.fn(),
    onOpenDataTransfer: vi.fn(),
    onSetActiveConnection: vi.fn(),
    onSetActiveDatabase: vi.fn(),
    onSetTabs: vi.fn(),
    onNewQueryTab: vi.fn(),
    onQueryStateChange: vi.fn(),
    onExportRows: vi.fn(),
    onOpenMockData: vi.fn(),
    onOpenRemoteFile: vi.fn(),
    panelRegistry: { query: FakeQuery, terminal: Fragile },
    ...over,
  };
}

describe('tab router', () => {
  test('panels stay mounted while hidden; only the active query tab reports query state', () => {
    const { rerender } = render(<TabContentRouter {...routerProps()} />);
    fireEvent.change(screen.getByLabelText('editor SELECT 1'), { target: { value: 'SELECT 1 -- edited' } });
    rerender(<TabContentRouter {...routerProps({ activeTabId: 'q2' })} />);
    expect(seen['SELECT 1']).toEqual({ isActive: false, hasStateCallback: false });
    expect(seen['SELECT 2']).toEqual({ isActive: true, hasStateCallback: true });
    expect(screen.getByLabelText('editor SELECT 1').closest('[data-tab-panel]')).toHaveAttribute('hidden');
    rerender(<TabContentRouter {...routerProps({ activeTabId: 'q1' })} />);
    expect(screen.getByLabelText('editor SELECT 1')).toHaveValue('SELECT 1 -- edited');
  });

  test('a throwing panel is contained; the others keep working and Retry renders it again', () => {
    explode = true;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<TabContentRouter {...routerProps({ activeTabId: 't1' })} />);
    expect(screen.getByText('Error in Terminal: box tab')).toBeInTheDocument();
    expect(screen.getByText('terminal exploded')).toBeInTheDocument();
    expect(error.mock.calls.some((c) => c[0] === 'Uncaught component error:')).toBe(true);
    expect(screen.getByLabelText('editor SELECT 1')).toBeInTheDocument();
    explode = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(screen.getByText('terminal ok')).toBeInTheDocument();
  });

  test("deleting a connection stops its tabs' panels, which say why; the other tabs go on", () => {
    const local = { id: 'c1', name: 'Local', password: 'pw' };
    const prod = { id: 'c2', name: 'Prod', password: 'pw' };
    const tabs: WorkspaceTab[] = [objects, { ...q1, connection: local }, { ...q2, connection: prod }];
    const view = render(<TabContentRouter {...routerProps({ tabs, connections: [local, prod] })} />);
    expect(screen.getByLabelText('editor SELECT 1')).toBeInTheDocument();
    view.rerender(<TabContentRouter {...routerProps({ tabs, connections: [prod] })} />);
    expect(screen.queryByLabelText('editor SELECT 1')).toBeNull();
    expect(screen.getByTestId('panel-connection-deleted')).toHaveTextContent(
      'The connection "Local" was deleted: this tab no longer reads or writes through it.',
    );
    expect(screen.getByLabelText('editor SELECT 2')).toBeInTheDocument();
  });

  test('a kind without a registered panel says plainly that it is not built yet', () => {
    render(
      <TabContentRouter
        {...routerProps({
          tabs: [objects, { id: 'a', type: 'server-monitor', title: 'Server Monitor' }],
          activeTabId: 'a',
        })}
      />,
    );
    expect(screen.getAllByTestId('panel-not-built').map((e) => e.textContent)).toEqual([
      expect.stringContaining('Objects view is not built yet'),
      expect.stringContaining('Server monitor is not built yet'),
    ]);
  });

  test.each([
    ['redis "db3"', { id: 'r', type: 'redis-manager', title: 'Redis', database: 'db3' }, { initialDb: 3 }],
    ['redis without a database', { id: 'r', type: 'redis-manager', title: 'Redis' }, { initialDb: 0 }],
    [
      'mongo collection falls back to the table name',
      { id: 'm', type: 'mongo-collection', title: 'x', tableName: 'orders' },
      { collection: 'orders' },
    ],
    ['sftp split defaults to false', { id: 's', type: 'sftp', title: 'SFTP' }, { initialSplit: false }],
    ['remote file path defaults to empty', { id: 'f', type: 'remote-file-editor', title: 'File' }, { filePath: '' }],
    [
      'tab database wins over the active one',
      { id: 'd', type: 'table-data', title: 't', tableName: 't', database: 'crm' },
      { database: 'crm', tableName: 't' },
    ],
  ] as const)('props by kind: %s', (_l, tab, expected) => {
    const got: Record<string, unknown>[] = [];
    const Probe = (p: Record<string, unknown>) => {
      got.push(p);
      return null;
    };
    const registry = { [tab.type]: Probe };
    render(
      <TabContentRouter
        {...routerProps({ tabs: [objects, tab as WorkspaceTab], activeTabId: tab.id, panelRegistry: registry })}
      />,
    );
    expect(got[got.length - 1]).toMatchObject(expected);
  });

  test('query callbacks retitle through onSetTabs; a saved query binds the tab', () => {
    const local = { id: 'c1', name: 'Local' };
    let tabs: WorkspaceTab[] = [objects, { ...q1, title: 'Untitled 2@shop (Local)', connection: local }];
    const onSetTabs = vi.fn((fn) => {
      tabs = typeof fn === 'function' ? fn(tabs) : fn;
    });
    let api: Record<string, (...a: unknown[]) => void> = {};
    const Probe = (p: Record<string, (...a: unknown[]) => void>) => {
      api = p;
      return null;
    };
    const onSetActiveDatabase = vi.fn();
    render(
      <TabContentRouter
        {...routerProps({
          tabs,
          connections: [local],
          onSetTabs,
          onSetActiveDatabase,
          panelRegistry: { query: Probe },
        })}
      />,
    );
    act(() => api.onSelectDatabase('crm'));
    expect(tabs[1].title).toBe('Untitled 2@crm (Local)');
    expect(onSetActiveDatabase).toHaveBeenCalledWith('crm');
    act(() => api.onQuerySaved({ id: 's1', name: 'daily', database: 'shop' }));
    expect(tabs[1]).toMatchObject({ title: 'daily@shop (Local)', savedQueryId: 's1', savedQueryName: 'daily' });
  });
});

describe('tab bar', () => {
  function bar(over: Partial<Parameters<typeof TabBar>[0]> = {}) {
    const props = {
      tabs: [objects, q1, term],
      activeTabId: 'q1',
      onSelectTab: vi.fn(),
      onCloseTab: vi.fn(),
      onCloseOthers: vi.fn(),
      onCloseToRight: vi.fn(),
      onDuplicateTab: vi.fn(),
      onNewQueryTab: vi.fn(),
      onOpenScratchpad: vi.fn(),
      inspectorOpen: true,
      onToggleInspector: vi.fn(),
      ...over,
    };
    render(<TabBar {...props} />);
    return props;
  }
  const menuItems = () => screen.queryAllByRole('menuitem').map((e) => e.textContent);

  test.each([
    ['Objects tab', 'Objects', false, ['Close Other Tabs', 'Close Tabs to the Right', 'Copy Tab Title']],
    [
      'query tab in a browser',
      'Untitled@shop',
      false,
      ['Close Tab', 'Close Other Tabs', 'Close Tabs to the Right', 'Duplicate Tab', 'Copy Tab Title'],
    ],
    [
      'query tab in the host',
      'Untitled@shop',
      true,
      [
        'Close Tab',
        'Close Other Tabs',
        'Close Tabs to the Right',
        'Duplicate Tab',
        'Pop Out to New Window',
        'Copy Tab Title',
      ],
    ],
  ])('context menu of the %s', (_l, title, inHost, items) => {
    if (inHost) host = installFakeHost();
    bar();
    fireEvent.contextMenu(screen.getByTitle(title), { clientX: 10, clientY: 10 });
    expect(menuItems()).toEqual(items);
  });

  test('the Objects tab has no close button; closing a tab does not select it', () => {
    const p = bar();
    expect(screen.queryByLabelText('Close Objects')).toBeNull();
    fireEvent.click(screen.getByLabelText('Close Terminal: box'));
    expect(p.onCloseTab).toHaveBeenCalledWith('t1');
    expect(p.onSelectTab).not.toHaveBeenCalled();
  });

  test('a tablist from the keyboard: one tab stop, arrows wrap, Home/End, Delete closes (not Objects), menu key', () => {
    const p = bar();
    const list = screen.getByRole('tablist', { name: 'Workspace tabs' });
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.tabIndex)).toEqual([-1, 0, -1]);
    // A tab holds no control of its own (its close mark is no tab stop) and the list holds only tabs.
    for (const t of tabs) expect(t.querySelector('button, [tabindex]:not([tabindex="-1"])')).toBeNull();
    expect(Array.from(list.children).every((c) => c.getAttribute('role') === 'tab')).toBe(true);
    const key = (el: Element, k: string, extra = {}) => fireEvent.keyDown(el, { key: k, ...extra });
    key(tabs[1], 'ArrowRight');
    key(tabs[2], 'ArrowRight');
    key(tabs[1], 'ArrowLeft');
    key(tabs[1], 'Home');
    key(tabs[1], 'End');
    expect(vi.mocked(p.onSelectTab).mock.calls.map((c) => c[0])).toEqual([
      't1',
      'tab_objects',
      'tab_objects',
      'tab_objects',
      't1',
    ]);
    key(tabs[0], 'Delete');
    expect(p.onCloseTab).not.toHaveBeenCalled();
    key(tabs[2], 'Delete');
    expect(p.onCloseTab).toHaveBeenCalledWith('t1');
    key(tabs[2], 'F10', { shiftKey: true });
    expect(menuItems()).toContain('Duplicate Tab');
    expect(document.activeElement?.textContent).toBe('Close Tab');
    key(document.activeElement!, 'ArrowDown');
    expect(document.activeElement?.textContent).toBe('Close Other Tabs');
    key(document.activeElement!, 'Escape');
    expect(menuItems()).toEqual([]);
    expect(document.activeElement).toBe(tabs[2]);
  });

  test.each([
    ['all in view', { scrollLeft: 0, scrollWidth: 500, clientWidth: 500 }, { left: false, right: false }],
    ['more to the right', { scrollLeft: 0, scrollWidth: 900, clientWidth: 500 }, { left: false, right: true }],
    ['scrolled to the end', { scrollLeft: 400, scrollWidth: 900, clientWidth: 500 }, { left: true, right: false }],
    ['in the middle', { scrollLeft: 200, scrollWidth: 900, clientWidth: 500 }, { left: true, right: true }],
  ])('the strip shows more tabs beyond its edges: %s', (_, box, sides) => {
    expect(overflowSides(box)).toEqual(sides);
  });

  test('a menu item acts once and closes the menu; a click elsewhere closes it', () => {
    const p = bar();
    fireEvent.contextMenu(screen.getByTitle('Terminal: box'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Duplicate Tab' }));
    expect(p.onDuplicateTab).toHaveBeenCalledWith(term);
    expect(menuItems()).toEqual([]);
    fireEvent.contextMenu(screen.getByTitle('Terminal: box'));
    fireEvent.mouseDown(document.body);
    expect(menuItems()).toEqual([]);
  });

  test.each([
    ['succeeds', () => null, 'Detached "Untitled@shop" to new window', 'success'],
    [
      'fails with the host text',
      () => {
        throw 'Window label already exists';
      },
      'Failed to pop out window: Window label already exists',
      'error',
    ],
  ])('pop-out %s', async (_l, handler, message, kind) => {
    host = installFakeHost({ open_detached_window: handler });
    bar();
    fireEvent.contextMenu(screen.getByTitle('Untitled@shop'));
    await act(async () => {
      fireEvent.click(screen.getByRole('menuitem', { name: 'Pop Out to New Window' }));
    });
    const call = host.commands().find((c) => c.cmd === 'open_detached_window')!;
    expect(call.args).toMatchObject({ title: 'Untitled@shop - ZorvaSQL Studio', url: '/?tabId=q1' });
    expect(String(call.args.label)).toMatch(/^tab_win_\d+$/);
    expect(showToast).toHaveBeenCalledWith(message, kind);
  });

  test('the menu closes on the shared "close-context-menus" event', () => {
    bar();
    fireEvent.contextMenu(screen.getByTitle('Terminal: box'));
    expect(menuItems()).toContain('Copy Tab Title');
    act(() => {
      window.dispatchEvent(new CustomEvent('close-context-menus'));
    });
    expect(menuItems()).toEqual([]);
  });

  test.each([
    ['written', () => Promise.resolve(), 'Tab title copied: "Terminal: box"', 'success'],
    [
      'refused',
      () => Promise.reject(new Error('Write permission denied.')),
      'Failed to copy tab title: Write permission denied.',
      'error',
    ],
  ])('Copy Tab Title when the clipboard write is %s', async (_l, writeText, message, kind) => {
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: vi.fn(writeText) } });
    try {
      bar();
      fireEvent.contextMenu(screen.getByTitle('Terminal: box'));
      await act(async () => {
        fireEvent.click(screen.getByRole('menuitem', { name: 'Copy Tab Title' }));
      });
      expect(vi.mocked(showToast).mock.calls).toEqual([[message, kind]]);
    } finally {
      Reflect.deleteProperty(navigator, 'clipboard');
    }
  });

  test.each([
    [100, 100, 1000, 800, { left: 100, top: 100 }],
    [950, 700, 1000, 800, { left: 810, top: 600 }],
  ])('menu at (%i,%i) in %ix%i stays inside', (x, y, w, h, expected) => {
    expect(placeMenu(x, y, w, h)).toEqual(expected);
  });
});
