import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { UiServiceHost, setHeldWork } from '../deps';
import { StatusBar } from '../StatusBar';
import { TabBar } from '../router/TabBar';
import { INITIAL_QUERY_STATE, type TabsState } from './tabModel';
import { closedTabs } from './closePrompt';
import { useWorkspaceTabs } from './useWorkspaceTabs';

const tab = (id: string, title = id) => ({ id, type: 'query' as const, title });
const objects = { id: 'tab_objects', type: 'objects' as const, title: 'Objects' };

/** The workspace with tabs A, B and C (C active), the dialog host mounted. */
function workspace() {
  localStorage.setItem(
    'zorva_saved_session_v2',
    JSON.stringify({ tabs: [objects, tab('A', 'Untitled@shop'), tab('B', 'orders'), tab('C')], activeTabId: 'C' }),
  );
  render(<UiServiceHost />);
  const { result } = renderHook(() =>
    useWorkspaceTabs({
      activeConnection: null,
      setActiveConnection: () => {},
      activeDatabase: '',
      setActiveDatabase: () => {},
      connections: [],
    }),
  );
  const ids = () => result.current.tabs.map((t) => t.id);
  return { result, ids };
}

const button = (name: string) => screen.getByRole('button', { name });

afterEach(() => {
  for (const id of ['A', 'B', 'C']) setHeldWork(id, null);
  localStorage.clear();
});

describe('closing tabs that hold something', () => {
  test('closedTabs lists what an operation removes, in order', () => {
    const before: TabsState = { tabs: [objects, tab('A'), tab('B'), tab('C')], activeTabId: 'C' };
    expect(closedTabs(before, { tabs: [objects, tab('B')], activeTabId: 'B' }).map((t) => t.id)).toEqual(['A', 'C']);
    expect(closedTabs(before, before)).toEqual([]);
  });

  test('a tab holding nothing closes at once', () => {
    const { result, ids } = workspace();
    act(() => result.current.handleCloseTab('B'));
    expect(ids()).toEqual(['tab_objects', 'A', 'C']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('an open transaction asks: Cancel keeps the tab, Roll Back closes it, Commit commits then closes', async () => {
    const { result, ids } = workspace();
    const commit = vi.fn(async () => {});
    setHeldWork('A', { kind: 'transaction', commit });

    act(() => result.current.handleCloseTab('A'));
    expect(screen.getByText(/"Untitled@shop" has an open transaction/)).toBeTruthy();
    fireEvent.click(button('Cancel'));
    expect(ids()).toContain('A');

    act(() => result.current.handleCloseTab('A'));
    fireEvent.click(button('Roll Back'));
    expect(commit).not.toHaveBeenCalled();
    expect(ids()).toEqual(['tab_objects', 'B', 'C']);

    setHeldWork('B', { kind: 'transaction', commit });
    act(() => result.current.handleCloseTab('B'));
    await act(async () => void fireEvent.click(button('Commit')));
    expect(commit).toHaveBeenCalledTimes(1);
    expect(ids()).toEqual(['tab_objects', 'C']);
  });

  test('a COMMIT the server refuses shows its error and the tab stays open', async () => {
    const { result, ids } = workspace();
    setHeldWork('A', {
      kind: 'transaction',
      commit: async () => {
        throw new Error('could not serialize access');
      },
    });
    act(() => result.current.handleCloseTab('A'));
    await act(async () => void fireEvent.click(button('Commit')));
    expect(screen.getByText('could not serialize access')).toBeTruthy();
    expect(ids()).toContain('A');
  });

  test('Close Other Tabs asks about each held tab in turn; a cancel at the second closes nothing', () => {
    const { result, ids } = workspace();
    setHeldWork('A', { kind: 'edits', count: 3 });
    setHeldWork('B', { kind: 'transaction', commit: async () => {} });

    act(() => result.current.handleCloseOtherTabs('C'));
    expect(screen.getByText('"Untitled@shop" has 3 unsaved change(s). Discard them and close the tab?')).toBeTruthy();
    fireEvent.click(button('Discard'));
    expect(screen.getByText(/"orders" has an open transaction/)).toBeTruthy();
    fireEvent.click(button('Cancel'));
    expect(ids()).toEqual(['tab_objects', 'A', 'B', 'C']);

    act(() => result.current.handleCloseTabsToRight('A'));
    fireEvent.click(button('Roll Back'));
    expect(ids()).toEqual(['tab_objects', 'A']);
  });

  test('leaving the page asks only while a tab holds something', () => {
    workspace();
    const leave = () => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(leave()).toBe(false);
    setHeldWork('C', { kind: 'edits', count: 1 });
    expect(leave()).toBe(true);
  });
});

describe('showing an open transaction', () => {
  const workspaceOn = (activeTabId: string) => (
    <>
      <TabBar
        tabs={[objects, tab('A'), tab('B')]}
        activeTabId={activeTabId}
        onSelectTab={() => {}}
        onCloseTab={() => {}}
        onNewQueryTab={() => {}}
        onToggleInspector={() => {}}
        inspectorOpen={false}
      />
      <StatusBar
        activeConnection={null}
        activeDatabase=""
        queryState={INITIAL_QUERY_STATE}
        activeTabId={activeTabId}
        onOpenDataTransfer={() => {}}
        onOpenMigrate={() => {}}
      />
    </>
  );

  test('the tab bar marks the tab and the status bar names it for the active tab only', () => {
    setHeldWork('A', { kind: 'transaction', commit: async () => {} });
    const { rerender } = render(workspaceOn('A'));
    const marked = () =>
      screen.queryAllByTestId('tab-held-mark').map((m) => m.closest('[data-tab-id]')?.getAttribute('data-tab-id'));
    expect(marked()).toEqual(['A']);
    expect(screen.getByTestId('status-transaction').textContent).toContain('Transaction open');
    rerender(workspaceOn('B'));
    expect(marked()).toEqual(['A']);
    expect(screen.queryByTestId('status-transaction')).toBeNull();
    act(() => setHeldWork('A', null));
    expect(marked()).toEqual([]);
  });
});
