import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { ObjectsView } from './ObjectsView';
import { fakeApi } from '../state/testFakes';
import type { QueryResult } from '../deps';
import * as deps from '../deps';
import { setTableClipboard } from '../state/tableClipboard';

vi.mock('../deps', async (orig) => ({
  ...(await orig<typeof import('../deps')>()),
  showToast: vi.fn(),
  showError: vi.fn(),
  showLoader: vi.fn(),
  hideLoader: vi.fn(),
}));

const conn = { id: 'c1', name: 'Local', type: 'mysql' };
const tables = ['orders', 'Order_Items', 'users', 'options', 'audit'].map((name, i) => ({ name, rows: i }));

function renderView(
  answer: (sql: string) => QueryResult = () => ({ success: true }),
  extra: Record<string, unknown> = {},
) {
  const sent: string[] = [];
  const api = fakeApi({
    executeQuery: async (_c: unknown, _d: string, sql: string) => {
      sent.push(sql);
      return answer(sql);
    },
  });
  const cb = { onSelectTable: vi.fn(), onOpenTableData: vi.fn(), onRefresh: vi.fn() };
  const utils = render(<ObjectsView connection={conn} database="shop" tables={tables} api={api} {...cb} {...extra} />);
  return { ...utils, sent, cb };
}

const selectedNames = () =>
  screen
    .queryAllByTestId('objects-row')
    .filter((r) => r.getAttribute('aria-selected') === 'true')
    .map((r) => r.dataset.tableName);
const key = (k: string, opts: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key: k, ...opts });

afterEach(() => {
  vi.useRealTimers();
  vi.mocked(deps.showError).mockClear();
  vi.mocked(deps.showToast).mockClear();
});

describe('Objects view keys', () => {
  test('type-ahead cycles, extends, and forgets the buffer after 850 ms', () => {
    vi.useFakeTimers();
    renderView();
    key('o');
    expect(selectedNames()).toEqual(['options']);
    key('o');
    expect(selectedNames()).toEqual(['Order_Items']);
    act(() => {
      vi.advanceTimersByTime(850);
    });
    key('o');
    key('r');
    expect(selectedNames()).toEqual(['Order_Items']);
    key('d');
    key('e');
    key('r');
    key('s');
    expect(selectedNames()).toEqual(['orders']);
    act(() => {
      vi.advanceTimersByTime(849);
    });
    key('u');
    expect(selectedNames()).toEqual(['orders']); // "ordersu" matches nothing
    act(() => {
      vi.advanceTimersByTime(850);
    });
    key('u');
    expect(selectedNames()).toEqual(['users']);
  });

  test('arrows stop at the ends; Enter opens the current table', () => {
    const { cb } = renderView();
    key('End');
    key('ArrowDown');
    expect(selectedNames()).toEqual(['users']);
    key('Home');
    key('ArrowUp');
    expect(selectedNames()).toEqual(['audit']);
    key('Enter');
    expect(cb.onOpenTableData).toHaveBeenCalledWith('audit');
  });

  test('an inactive tab ignores every key', () => {
    const { cb } = renderView(undefined, { isActive: false });
    key('o');
    key('Enter');
    key('Delete');
    expect(selectedNames()).toEqual([]);
    expect(cb.onOpenTableData).not.toHaveBeenCalled();
  });

  test('a modal dialog elsewhere in the workspace owns the keys: Enter does not also open a table', () => {
    const { cb } = renderView();
    key('u');
    const other = document.createElement('div');
    other.setAttribute('role', 'dialog');
    other.setAttribute('aria-modal', 'true');
    document.body.appendChild(other);
    key('Enter');
    key('Delete');
    other.remove();
    expect(cb.onOpenTableData).not.toHaveBeenCalled();
    expect(screen.queryByTestId('delete-item')).toBeNull();
  });

  test('while the rename dialog is open, Backspace edits the field and never starts a drop', () => {
    renderView();
    key('u');
    key('F2');
    const field = screen.getByTestId('rename-table-name') as HTMLInputElement;
    fireEvent.keyDown(field, { key: 'Backspace' });
    key('Backspace');
    expect(screen.queryByTestId('delete-item')).toBeNull();
  });
});

describe('Objects view list by keyboard', () => {
  // Where the key is pressed decides whose it is: the list's (or nothing focused), or the control's own.
  const places: { where: string; target: () => HTMLElement | Window; acts: boolean }[] = [
    { where: 'the page (nothing focused)', target: () => window, acts: true },
    { where: 'the table list', target: () => screen.getByRole('grid', { name: 'Tables' }), acts: true },
    { where: "the view's New Table button", target: () => screen.getByText('New Table'), acts: false },
    { where: 'a button elsewhere in the workspace', target: () => screen.getByText('Elsewhere'), acts: false },
  ];
  test.each(places)('a key pressed on $where acts on the list: $acts', ({ target, acts }) => {
    const { cb } = renderView(undefined, { selectedTableName: 'orders' });
    render(<button type="button">Elsewhere</button>);
    const at = target();
    if (at instanceof HTMLElement) at.focus();
    fireEvent.keyDown(at, { key: 'ArrowDown' });
    fireEvent.keyDown(at, { key: 'Enter' });
    fireEvent.keyDown(at, { key: 'Delete' });
    // Sorted by name, "users" follows "orders".
    expect(selectedNames()).toEqual([acts ? 'users' : 'orders']);
    if (acts) expect(cb.onOpenTableData).toHaveBeenCalledWith('users');
    else expect(cb.onOpenTableData).not.toHaveBeenCalled();
    expect(screen.queryByTestId('delete-item') !== null).toBe(acts);
  });

  test("the list is one tab stop pointing at the current table; the menu key opens that table's menu", () => {
    const { cb } = renderView(undefined, { selectedTableName: 'users' });
    const grid = screen.getByRole('grid', { name: 'Tables' });
    expect(grid).toHaveAttribute('tabindex', '0');
    expect(grid.querySelectorAll('[tabindex], button, input')).toHaveLength(0);
    const pointed = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '')?.closest('tr');
    expect(pointed()?.dataset.tableName).toBe('users');
    grid.focus();
    fireEvent.keyDown(grid, { key: 'Home' });
    expect(pointed()?.dataset.tableName).toBe('audit');
    fireEvent.contextMenu(grid);
    // The menu is the current table's: its first item opens it.
    fireEvent.click(within(screen.getByTestId('objects-menu')).getByText('Open Table'));
    expect(cb.onOpenTableData).toHaveBeenCalledWith('audit');
  });

  // Records: orders 0, Order_Items 1, users 2, options 3, audit 4; by name "audit" comes first.
  test.each([
    { keys: ['ArrowUp'], pointed: 'Name', first: 'audit', sorted: ['Name', 'ascending'] },
    { keys: ['ArrowDown', 'ArrowUp'], pointed: 'audit', first: 'audit', sorted: ['Name', 'ascending'] },
    { keys: ['ArrowUp', 'Enter'], pointed: 'Name', first: 'users', sorted: ['Name', 'descending'] },
    { keys: ['ArrowUp', 'ArrowRight', 'Enter'], pointed: 'Records', first: 'audit', sorted: ['Records', 'descending'] },
    {
      keys: ['ArrowUp', 'ArrowRight', ' ', ' '],
      pointed: 'Records',
      first: 'orders',
      sorted: ['Records', 'ascending'],
    },
    { keys: ['ArrowUp', 'End', 'ArrowRight'], pointed: 'Comment', first: 'audit', sorted: ['Name', 'ascending'] },
    { keys: ['ArrowUp', 'End', 'Home', 'ArrowUp'], pointed: 'Name', first: 'audit', sorted: ['Name', 'ascending'] },
    // Back down after a sort: the first table of the new order is the current one.
    {
      keys: ['ArrowUp', 'ArrowRight', ' ', ' ', 'ArrowDown'],
      pointed: 'orders',
      first: 'orders',
      sorted: ['Records', 'ascending'],
    },
    // Any other key is the rows' again: typing finds a table.
    { keys: ['ArrowUp', 'u'], pointed: 'users', first: 'audit', sorted: ['Name', 'ascending'] },
  ])('the list headings by keys $keys → $pointed', ({ keys, pointed, first, sorted }) => {
    const { cb } = renderView(undefined, { selectedTableName: 'audit' });
    const grid = screen.getByRole('grid', { name: 'Tables' });
    grid.focus();
    for (const k of keys) fireEvent.keyDown(grid, { key: k });
    const at = document.getElementById(grid.getAttribute('aria-activedescendant') ?? '')!;
    if (at.tagName === 'TH') expect(at.textContent).toBe(pointed);
    else expect(at.closest('tr')?.dataset.tableName).toBe(pointed);
    expect(screen.getAllByTestId('objects-row')[0].dataset.tableName).toBe(first);
    const on = within(grid)
      .getAllByRole('columnheader')
      .filter((h) => h.getAttribute('aria-sort') !== 'none');
    expect(on.map((h) => [h.textContent, h.getAttribute('aria-sort')])).toEqual([sorted]);
    // Enter on a heading sorts; it opens nothing.
    expect(cb.onOpenTableData).not.toHaveBeenCalled();
  });

  test('the tiles are the same stop, as a list box of options', () => {
    renderView(undefined, { selectedTableName: 'users' });
    fireEvent.click(screen.getByTitle('Grid View'));
    const box = screen.getByRole('listbox', { name: 'Tables' });
    expect(box).toHaveAttribute('tabindex', '0');
    box.focus();
    fireEvent.keyDown(box, { key: 'End' });
    const pointed = document.getElementById(box.getAttribute('aria-activedescendant') ?? '');
    expect(pointed).toHaveAttribute('role', 'option');
    expect(pointed).toHaveAttribute('aria-selected', 'true');
    expect(pointed).toHaveTextContent('users');
  });
});

describe('Objects view operations', () => {
  test('dropping three selected tables sends exactly one statement', async () => {
    const { sent } = renderView();
    const rows = () => screen.getAllByTestId('objects-row');
    fireEvent.click(rows()[0]);
    fireEvent.click(rows()[2], { ctrlKey: true });
    fireEvent.click(rows()[4], { ctrlKey: true });
    key('Delete');
    expect(screen.getByTestId('delete-item')).toHaveTextContent('3 tables: audit, Order_Items, users');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Drop 3 Tables/ }));
    });
    expect(sent).toEqual([
      'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE IF EXISTS `shop`.`audit`, `shop`.`Order_Items`, `shop`.`users`; SET FOREIGN_KEY_CHECKS = 1;',
    ]);
  });

  test('emptying three tables stops at the second failure', async () => {
    const { sent } = renderView((sql) =>
      sql.includes('`options`') ? { success: false, error: 'locked' } : { success: true },
    );
    fireEvent.keyDown(window, { key: 'a', ctrlKey: true });
    const row = screen.getAllByTestId('objects-row')[0];
    fireEvent.contextMenu(row);
    fireEvent.click(screen.getByText('Empty 5 Tables'));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Delete All Rows/ }));
    });
    expect(sent).toEqual([
      'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `shop`.`audit`; SET FOREIGN_KEY_CHECKS = 1;',
      'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `shop`.`options`; SET FOREIGN_KEY_CHECKS = 1;',
    ]);
    expect(vi.mocked(deps.showError).mock.calls.at(-1)).toEqual(['locked', 'Empty Table Failed on `options`']);
  });

  test('without a connection the tab asks nothing and says why', () => {
    const { sent } = renderView(undefined, { connection: null });
    fireEvent.click(screen.getAllByTestId('objects-row')[0]);
    key('Delete');
    expect(screen.queryByTestId('delete-item')).toBeNull();
    expect(vi.mocked(deps.showError).mock.calls).toEqual([
      ['No active connection or database selected', 'Connection Error'],
    ]);
    expect(sent).toEqual([]);
  });

  test('paste reads the clipboard at paste time, not the entry seen at mount', () => {
    setTableClipboard({ tableName: 'old', database: 'shop', connId: 'c1' });
    renderView();
    act(() => setTableClipboard({ tableName: 'fresh', database: 'crm', connId: 'c1' }));
    fireEvent.keyDown(window, { key: 'v', ctrlKey: true });
    expect(screen.getByTestId('paste-table-dialog')).toHaveTextContent('fresh (crm)');
    expect((screen.getByTestId('paste-table-name') as HTMLInputElement).value).toBe('fresh_copy1');
  });

  test('a CHECK result with an error row reads as a failure, not success', async () => {
    renderView(() => ({
      success: true,
      rows: [
        { Table: 'shop.users', Op: 'check', Msg_type: 'Error', Msg_text: "Table 'shop.users' doesn't exist" },
        { Table: 'shop.users', Op: 'check', Msg_type: 'status', Msg_text: 'Operation failed' },
        { Table: 'shop.audit', Op: 'check', Msg_type: 'status', Msg_text: 'OK' },
      ],
    }));
    fireEvent.contextMenu(screen.getAllByTestId('objects-row')[4]);
    fireEvent.mouseEnter(screen.getByText('Maintain'));
    await act(async () => {
      fireEvent.click(screen.getByText('Check'));
    });
    expect(screen.getByTestId('maintain-status')).toHaveTextContent('Completed with Errors');
  });
});
