import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { heldWorkOf, type ConfirmRequest } from '../core';

const api = vi.hoisted(() => ({
  getTableStructure: vi.fn(),
  executeQuery: vi.fn(),
  executeRowWrite: vi.fn(),
  startExportJob: vi.fn(),
  getJobStatus: vi.fn(),
  setTaskbarProgress: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import TableDataView from './TableDataView';

const connection = { id: 'c1', type: 'sqlite', name: 'local' };
const columns = [
  { name: 'id', type: 'INTEGER', primaryKey: true, nullable: false },
  { name: 'name', type: 'TEXT', nullable: true },
];
let table: Array<{ id: number; name: string | null }>;

function fakeEngine() {
  api.getTableStructure.mockResolvedValue({ success: true, columns });
  api.executeQuery.mockImplementation(async (_c: unknown, _db: string, sql: string) => {
    if (sql.startsWith('SELECT COUNT')) return { success: true, rows: [{ cnt: table.length }] };
    const page = /LIMIT (\d+), (\d+)/.exec(sql);
    if (sql.startsWith('SELECT *') && page) {
      return {
        success: true,
        rows: table.slice(Number(page[1]), Number(page[1]) + Number(page[2])).map((r) => ({ ...r })),
      };
    }
    return { success: true, affectedRows: 1 };
  });
  api.executeRowWrite.mockResolvedValue({ success: true, affectedRows: 1 });
}

function captureConfirms() {
  const confirms: ConfirmRequest[] = [];
  const onConfirm = (e: Event) => confirms.push((e as CustomEvent<ConfirmRequest>).detail);
  window.addEventListener('zorva-confirm', onConfirm);
  return confirms;
}

beforeEach(() => {
  vi.clearAllMocks();
  table = Array.from({ length: 250 }, (_, i) => ({ id: i + 1, name: `row ${i + 1}` }));
  fakeEngine();
});

const sqlSent = () => api.executeQuery.mock.calls.map((c) => c[2] as string);
/** Edits and deletes of loaded rows, sent as one-row writes. */
const rowWritesSent = () => api.executeRowWrite.mock.calls.map((c) => c[2] as string);

describe('table-data view', () => {
  test('loads the first page with a count and shows the pages', async () => {
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('row 1');
    expect(screen.getByText('Page 1 / 3')).toBeInTheDocument();
    expect(sqlSent()).toEqual(
      expect.arrayContaining([
        'SELECT COUNT(*) as cnt FROM `main`.`people`;',
        'SELECT * FROM `main`.`people` LIMIT 0, 100;',
      ]),
    );
  });

  test('an edited cell is saved as an UPDATE of that column keyed on the loaded id', async () => {
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    const cell = await screen.findByText('row 2');
    fireEvent.doubleClick(cell);
    const input = screen.getByDisplayValue('row 2');
    fireEvent.change(input, { target: { value: "O'Brien \\ x" } });
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(screen.queryByText(/pending change/)).not.toBeInTheDocument();

    fireEvent.doubleClick(await screen.findByText('row 2'));
    fireEvent.change(screen.getByDisplayValue('row 2'), { target: { value: "O'Brien \\ x" } });
    act(() => {
      fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    });
    await waitFor(() =>
      expect(rowWritesSent()).toContain("UPDATE `main`.`people` SET `name` = 'O''Brien \\ x' WHERE `id` = '2';"),
    );
  });

  test('changing page with unsaved edits asks first; cancelling keeps the page and the edits', async () => {
    const confirms = captureConfirms();
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    fireEvent.doubleClick(await screen.findByText('row 1'));
    fireEvent.change(screen.getByDisplayValue('row 1'), { target: { value: 'changed' } });
    fireEvent.keyDown(screen.getByDisplayValue('changed'), { key: 'Enter' });
    expect(await screen.findByText('1 pending change(s)')).toBeInTheDocument();

    fireEvent.click(screen.getByTitle('Next Page'));
    expect(confirms).toHaveLength(1);
    expect(confirms[0].message).toBe('Discard 1 unsaved change(s)?');
    expect(screen.getByText('Page 1 / 3')).toBeInTheDocument();

    await act(async () => {
      await confirms[0].onConfirm?.();
    });
    await screen.findByText('Page 2 / 3');
    await screen.findByText('row 101');
    expect(screen.queryByText(/pending change/)).not.toBeInTheDocument();
  });

  test('unsaved edits are held under the tab until saved, so closing the tab asks first', async () => {
    const { unmount } = render(
      <TableDataView tabId="tab_data_c1_main_people" connection={connection} database="main" tableName="people" />,
    );
    fireEvent.doubleClick(await screen.findByText('row 1'));
    fireEvent.change(screen.getByDisplayValue('row 1'), { target: { value: 'changed' } });
    fireEvent.keyDown(screen.getByDisplayValue('changed'), { key: 'Enter' });
    await screen.findByText('1 pending change(s)');
    expect(heldWorkOf('tab_data_c1_main_people')).toEqual({ kind: 'edits', count: 1 });

    fireEvent.doubleClick(await screen.findByText('row 2'));
    fireEvent.change(screen.getByDisplayValue('row 2'), { target: { value: 'other' } });
    fireEvent.keyDown(screen.getByDisplayValue('other'), { key: 'Enter' });
    await screen.findByText('2 pending change(s)');
    expect(heldWorkOf('tab_data_c1_main_people')).toEqual({ kind: 'edits', count: 2 });

    act(() => {
      fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    });
    await waitFor(() => expect(screen.queryByText(/pending change/)).not.toBeInTheDocument());
    expect(heldWorkOf('tab_data_c1_main_people')).toBeUndefined();

    unmount();
    render(
      <TableDataView tabId="tab_data_c1_main_people" connection={connection} database="main" tableName="people" />,
    );
    fireEvent.doubleClick(await screen.findByText('row 3'));
    fireEvent.change(screen.getByDisplayValue('row 3'), { target: { value: 'left' } });
    fireEvent.keyDown(screen.getByDisplayValue('left'), { key: 'Enter' });
    await screen.findByText('1 pending change(s)');
    cleanup();
    expect(heldWorkOf('tab_data_c1_main_people')).toBeUndefined();
  });

  test('a page reply that arrives after a newer request is dropped', async () => {
    let releaseSlow: () => void = () => {};
    api.executeQuery.mockImplementation(async (_c: unknown, _db: string, sql: string) => {
      if (sql.startsWith('SELECT COUNT')) return { success: true, rows: [{ cnt: 250 }] };
      if (sql.includes('LIMIT 100, 100')) {
        await new Promise<void>((r) => {
          releaseSlow = r;
        });
        return { success: true, rows: [{ id: 101, name: 'stale page 2' }] };
      }
      const offset = Number(/LIMIT (\d+)/.exec(sql)?.[1] ?? 0);
      return { success: true, rows: [{ id: offset + 1, name: `fresh ${offset}` }] };
    });
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('fresh 0');
    fireEvent.click(screen.getByTitle('Next Page'));
    await waitFor(() => expect(sqlSent().some((s) => s.includes('LIMIT 100, 100'))).toBe(true));
    fireEvent.click(screen.getByTitle('Last Page'));
    await screen.findByText('fresh 200');
    await act(async () => releaseSlow());
    expect(screen.queryByText('stale page 2')).not.toBeInTheDocument();
    expect(screen.getByText('Page 3 / 3')).toBeInTheDocument();
  });

  test('deleting asks as a destructive action and sends the DELETE keyed on the row', async () => {
    const confirms = captureConfirms();
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    const grid = await screen.findByTestId('table-data-grid');
    fireEvent.click(within(grid).getByText('row 3'));
    fireEvent.click(screen.getByTitle('Delete Selected Row'));
    expect(confirms[0]).toMatchObject({ title: 'Delete Row', isDestructive: true });
    expect(confirms[0].message).toContain('where id = "3"');
    await act(async () => {
      await confirms[0].onConfirm?.();
    });
    expect(rowWritesSent()).toEqual(["DELETE FROM `main`.`people` WHERE `id` = '3';"]);
  });

  test('the grid is one tab stop with an active cell; its keys leave other controls alone and Tab can leave it', async () => {
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('row 1');
    const grid = screen.getByRole('grid');
    expect(grid.tabIndex).toBe(0);
    const active = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '')?.textContent;
    grid.focus();
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'ArrowRight' });
    expect(active()).toBe('row 3');
    // A key on a control outside the grid is that control's.
    const other = screen.getAllByRole('button', { name: /Refresh/ })[0];
    other.focus();
    expect(fireEvent.keyDown(other, { key: 'ArrowDown' })).toBe(true);
    expect(fireEvent.keyDown(other, { key: 'Tab' })).toBe(true);
    expect(active()).toBe('row 3');
    grid.focus();
    // The menu key opens the row menu on its first item; its arrows stay in it; Escape comes back.
    fireEvent.keyDown(grid, { key: 'F10', shiftKey: true });
    const items = screen.getAllByRole('menuitem');
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[1]);
    expect(active()).toBe('row 3');
    fireEvent.keyDown(items[1], { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(grid);
    // Tab walks the cells; once Escape has dropped the active cell, Tab leaves the grid.
    expect(fireEvent.keyDown(grid, { key: 'Tab', shiftKey: true })).toBe(false);
    expect(active()).toBe('3');
    fireEvent.keyDown(grid, { key: 'Escape' });
    expect(grid.hasAttribute('aria-activedescendant')).toBe(false);
    expect(fireEvent.keyDown(grid, { key: 'Tab' })).toBe(true);
  });

  // The headings are the grid's first row: ArrowUp from the first row reaches them, Enter and Space sort
  // (the page is read again in that order), ArrowDown goes back to the rows; the way out is told.
  test('the headings are reached by the arrows and sort from the keyboard; the cell editor has a name', async () => {
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('row 1');
    const grid = screen.getByRole('grid');
    const activeEl = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '');
    expect(document.getElementById(grid.getAttribute('aria-describedby')!)).toHaveTextContent(
      'Tab moves to the next cell · Esc then Tab leaves the grid',
    );
    grid.focus();
    fireEvent.keyDown(grid, { key: 'ArrowRight' });
    fireEvent.keyDown(grid, { key: 'ArrowRight' });
    fireEvent.keyDown(grid, { key: 'ArrowUp' });
    expect(activeEl()?.tagName).toBe('TH');
    expect(activeEl()).toHaveTextContent(/^name/);
    expect(activeEl()).toHaveAttribute('aria-sort', 'none');
    fireEvent.keyDown(grid, { key: 'Enter' });
    await waitFor(() => expect(sqlSent()).toContain('SELECT * FROM `main`.`people` ORDER BY `name` ASC LIMIT 0, 100;'));
    await waitFor(() => expect(activeEl()).toHaveAttribute('aria-sort', 'ascending'));
    fireEvent.keyDown(grid, { key: ' ' });
    await waitFor(() => expect(activeEl()).toHaveAttribute('aria-sort', 'descending'));
    // Enter on a heading never opens an editor; ArrowDown back in the rows, Enter edits a named field.
    expect(document.querySelector('tbody input')).toBeNull();
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    expect(activeEl()?.tagName).toBe('TD');
    fireEvent.keyDown(grid, { key: 'Enter' });
    expect(screen.getByRole('textbox', { name: 'Edit name, row 1' })).toBeInTheDocument();
  });

  test('keys that end an edit act once: Enter moves down without opening another editor; a cancelled text is never written', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      render(<TableDataView connection={connection} database="main" tableName="people" />);
      fireEvent.doubleClick(await screen.findByText('row 1'));
      const first = screen.getByDisplayValue('row 1');
      fireEvent.change(first, { target: { value: 'kept' } });
      fireEvent.keyDown(first, { key: 'Enter' });
      expect(screen.queryByRole('textbox', { name: '' })).toBeNull();
      expect(document.querySelector('tbody input')).toBeNull();

      fireEvent.doubleClick(screen.getByText('row 2'));
      const second = screen.getByDisplayValue('row 2');
      fireEvent.change(second, { target: { value: 'thrown away' } });
      fireEvent.blur(second);
      fireEvent.keyDown(second, { key: 'Escape' });
      fireEvent.doubleClick(screen.getByText('row 3'));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(400);
      });
      expect(screen.getByDisplayValue('row 3')).toBeInTheDocument();
      expect(screen.queryByText('thrown away')).toBeNull();
      expect(screen.getByText('1 pending change(s)')).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  test('an edit still open when "Add Row" is clicked is committed to its own row, not the one that moved there', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      render(<TableDataView connection={connection} database="main" tableName="people" />);
      fireEvent.doubleClick(await screen.findByText('row 2'));
      const input = screen.getByDisplayValue('row 2');
      fireEvent.change(input, { target: { value: 'edited' } });
      // Clicking the toolbar blurs the editor; its commit comes 150 ms later, after the draft moved every row down.
      fireEvent.blur(input);
      fireEvent.click(screen.getByTitle('Insert New Record (Add Row)'));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(300);
      });
      expect(screen.getByText('2 pending change(s)')).toBeInTheDocument();
      act(() => {
        fireEvent.keyDown(window, { key: 's', ctrlKey: true });
      });
      await screen.findByText('edited');
      await waitFor(() =>
        expect(rowWritesSent()).toEqual(["UPDATE `main`.`people` SET `name` = 'edited' WHERE `id` = '2';"]),
      );
    } finally {
      vi.useRealTimers();
    }
  });

  test('an UPDATE or DELETE that the service refused for reaching no row is an error; the edit stays pending', async () => {
    const errors: Array<{ title?: string; message: string }> = [];
    const onError = (e: Event) => errors.push((e as CustomEvent<{ title?: string; message: string }>).detail);
    window.addEventListener('zorva-error', onError);
    const confirms = captureConfirms();
    const toasts: string[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent<{ message: string }>).detail.message);
    window.addEventListener('zorva-toast', onToast);
    try {
      api.executeQuery.mockImplementation(async (_c: unknown, _db: string, sql: string) => {
        if (sql.startsWith('SELECT COUNT')) return { success: true, rows: [{ cnt: table.length }] };
        if (sql.startsWith('SELECT *')) return { success: true, rows: table.slice(0, 100).map((r) => ({ ...r })) };
        return { success: true, affectedRows: 1 };
      });
      api.executeRowWrite.mockResolvedValue({ success: false, error: 'refused', affectedRows: 0, matchedRows: 0 });
      render(<TableDataView connection={connection} database="main" tableName="people" />);
      fireEvent.doubleClick(await screen.findByText('row 2'));
      fireEvent.change(screen.getByDisplayValue('row 2'), { target: { value: 'gone' } });
      fireEvent.keyDown(screen.getByDisplayValue('gone'), { key: 'Enter' });
      fireEvent.click(screen.getByTitle('Apply & Save Changes to Database (⌘S)'));
      await waitFor(() => expect(errors).toHaveLength(1));
      expect(errors[0].title).toBe('Update Row Failed');
      expect(errors[0].message).toMatch(/^Failed to update row \(id = 2\):\n\nNo row was updated: /);
      expect(screen.getByText('1 pending change(s)')).toBeInTheDocument();
      expect(toasts).not.toContain('Changes saved successfully');

      fireEvent.click(within(screen.getByTestId('table-data-grid')).getByText('row 3'));
      fireEvent.click(screen.getByTitle('Delete Selected Row'));
      await act(async () => {
        await confirms[0].onConfirm?.();
      });
      expect(errors[1]).toMatchObject({
        title: 'Delete Row Failed',
        message: expect.stringMatching(/^No row was deleted: /),
      });
      expect(toasts).not.toContain('Row deleted');
    } finally {
      window.removeEventListener('zorva-error', onError);
      window.removeEventListener('zorva-toast', onToast);
    }
  });

  test('opening a date cell that holds a time and leaving it changes nothing', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      api.getTableStructure.mockResolvedValue({
        success: true,
        columns: [columns[0], { name: 'born', type: 'DATE', nullable: true }],
      });
      api.executeQuery.mockImplementation(async (_c: unknown, _db: string, sql: string) =>
        sql.startsWith('SELECT COUNT')
          ? { success: true, rows: [{ cnt: 1 }] }
          : { success: true, rows: [{ id: 1, born: '2024-05-01 10:11:12' }] },
      );
      render(<TableDataView connection={connection} database="main" tableName="people" />);
      fireEvent.doubleClick(await screen.findByText('2024-05-01'));
      const input = screen.getByDisplayValue('2024-05-01');
      fireEvent.blur(input);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(300);
      });
      expect(document.querySelector('tbody input')).toBeNull();
      expect(screen.queryByText(/pending change/)).toBeNull();
      // Saving with the editor open leaves the value whole too.
      fireEvent.doubleClick(screen.getByText('2024-05-01'));
      act(() => {
        fireEvent.keyDown(window, { key: 's', ctrlKey: true });
      });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(300);
      });
      expect(sqlSent().filter((q) => !q.startsWith('SELECT'))).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  test.each([
    ['a primary-key column', columns, ['id']],
    [
      'a table without a key (no column stands in for one)',
      [
        { name: 'code', type: 'TEXT', nullable: false },
        { name: 'name', type: 'TEXT', nullable: true },
      ],
      [],
    ],
    [
      'a key read as PRI only',
      [
        { name: 'code', type: 'TEXT', key: 'PRI' },
        { name: 'name', type: 'TEXT', nullable: true },
      ],
      ['code'],
    ],
  ])('the PK badge marks the primary key only: %s', async (_what, structure, keyed) => {
    api.getTableStructure.mockResolvedValue({ success: true, columns: structure });
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('row 1');
    const badged = screen
      .queryAllByText('PK')
      .map((badge) => badge.closest('th')?.getAttribute('title') ?? '')
      .map((title) => title.replace('Click to sort by ', ''));
    expect(badged).toEqual(keyed);
  });

  test('"Refresh Data" reads the structure again: a column added meanwhile appears', async () => {
    render(<TableDataView connection={connection} database="main" tableName="people" />);
    await screen.findByText('row 1');
    fireEvent.click(screen.getByTitle('Next Page'));
    await screen.findByText('row 101');
    expect(api.getTableStructure).toHaveBeenCalledTimes(1);
    api.getTableStructure.mockResolvedValue({
      success: true,
      columns: [...columns, { name: 'city', type: 'TEXT', nullable: true }],
    });
    fireEvent.click(screen.getByTitle('Refresh Data'));
    await screen.findByText('city');
    expect(api.getTableStructure).toHaveBeenCalledTimes(2);
  });
});
