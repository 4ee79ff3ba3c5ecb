import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  getAuditLogs: vi.fn(),
  getAuditLogFiles: vi.fn(),
  downloadAuditLogText: vi.fn(),
  openAuditFolder: vi.fn(),
  clearAuditLogs: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));
const save = vi.hoisted(() => ({ pickSaveTarget: vi.fn() }));
vi.mock('../core/helpers', () => save);

import { AuditLogDialog } from './AuditLogDialog';

const LOGS = [
  {
    id: 'a',
    timestamp: '2026-12-16T10:00:00.000Z',
    category: 'QUERY',
    action: 'DELETE',
    query: 'DELETE FROM t WHERE id = 7',
    database: 'shop',
    connection: 'Shop',
    user: 'me',
    status: 'SUCCESS',
    durationMs: 0,
    details: '1 row(s) affected',
  },
  {
    id: 'b',
    timestamp: '2026-12-16T10:01:00.000Z',
    category: 'DANGER',
    action: 'Reset in-memory audit trail',
    target: 'Reset in-memory audit trail',
    user: 'Ana',
    status: 'SUCCESS',
  },
  {
    id: 'c',
    timestamp: '2026-12-16T10:02:00.000Z',
    category: 'MYSTERY',
    action: 'SELECT',
    query: 'SELECT 1',
    status: 'FAILED',
    durationMs: 12,
    details: 'boom',
  },
];
const FILES = [{ name: 'audit-2026-12-16.log', size: 1048577, modifiedAt: '2026-12-16T10:02:00.000Z' }];

beforeEach(() => {
  for (const fn of [...Object.values(api), save.pickSaveTarget]) fn.mockReset();
  api.getAuditLogs.mockResolvedValue({
    success: true,
    logs: LOGS,
    folder: '/home/me/.local/share/zorvasql-backend/audit',
    os: 'linux',
  });
  api.getAuditLogFiles.mockResolvedValue({ success: true, files: FILES });
  api.clearAuditLogs.mockResolvedValue({ success: true });
});
afterEach(() => vi.restoreAllMocks());

async function open() {
  const view = render(<AuditLogDialog isOpen onClose={vi.fn()} />);
  await screen.findByTestId('audit-table');
  return view;
}
const rows = () => screen.queryAllByTestId('audit-row');

describe('AuditLogDialog', () => {
  test('loads at opening; the search narrows locally and reaches the service with the next load', async () => {
    await open();
    expect(api.getAuditLogs).toHaveBeenCalledWith(undefined, undefined);
    expect(rows()).toHaveLength(3);
    expect(screen.getByText('Folder (Local):')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Open Folder' })).toBeInTheDocument();
    expect(screen.getByText('DELETE (0ms)')).toBeInTheDocument();
    expect(screen.getByText('Activity Trail (3)')).toBeInTheDocument();

    fireEvent.change(screen.getByPlaceholderText('Search SQL query, action...'), { target: { value: 'id = 7' } });
    expect(rows()).toHaveLength(1);
    expect(screen.getByText('Activity Trail (1)')).toBeInTheDocument();
    expect(api.getAuditLogs).toHaveBeenCalledTimes(1);
    fireEvent.change(screen.getByPlaceholderText('Search SQL query, action...'), { target: { value: '[(' } });
    expect(screen.getByText('No audit records match the selected filter.')).toBeInTheDocument();

    fireEvent.click(screen.getByTestId('audit-chip-DDL'));
    await waitFor(() => expect(api.getAuditLogs).toHaveBeenLastCalledWith('DDL', '[('));
    fireEvent.click(screen.getByTitle('Refresh'));
    await waitFor(() => expect(api.getAuditLogs).toHaveBeenCalledTimes(3));
  });

  test('a failed load changes nothing and only writes to the console', async () => {
    const view = await open();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    api.getAuditLogs.mockRejectedValueOnce(new Error('down'));
    fireEvent.click(screen.getByTitle('Refresh'));
    await waitFor(() => expect(logged).toHaveBeenCalledWith('Failed fetching audit logs:', expect.any(Error)));
    expect(await view.findAllByTestId('audit-row')).toHaveLength(3);
  });

  test('details: chips, Copy SQL, the failed details in red; an unknown category in slate', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await open();
    fireEvent.click(rows()[0]);
    const details = screen.getByTestId('audit-details');
    expect(within(details).getByText('DB: shop')).toBeInTheDocument();
    expect(within(details).getByText('Conn: Shop')).toBeInTheDocument();
    expect(within(details).getByText('0 ms')).toBeInTheDocument();
    fireEvent.click(within(details).getByRole('button', { name: 'Copy SQL' }));
    await within(details).findByRole('button', { name: 'Copied' });
    expect(writeText).toHaveBeenCalledWith('DELETE FROM t WHERE id = 7');
    expect(rows()[0].style.background).toBe('rgba(9, 105, 218, 0.08)');

    fireEvent.click(rows()[2]);
    expect(within(screen.getByTestId('audit-details')).getByText('boom').style.color).toBe('rgb(207, 34, 46)');
    expect(within(rows()[2]).getByText('MYSTERY').style.color).toBe('rgb(100, 116, 139)');
  });

  // The records are one tab stop; "close" presses the details' own close button (by keyboard: Enter on it).
  test.each([
    { keys: [], chosen: null },
    { keys: ['Enter'], chosen: null },
    { keys: ['ArrowDown'], chosen: 0 },
    { keys: ['ArrowUp'], chosen: 0 },
    { keys: ['ArrowDown', 'ArrowDown'], chosen: 1 },
    { keys: ['End'], chosen: 2 },
    { keys: ['End', 'ArrowDown'], chosen: 2 },
    { keys: ['End', 'ArrowUp'], chosen: 1 },
    { keys: ['End', 'Home'], chosen: 0 },
    { keys: ['PageDown'], chosen: 0 },
    { keys: ['ArrowDown', 'PageDown'], chosen: 2 },
    { keys: ['End', 'PageUp'], chosen: 0 },
    // Closing the details keeps the keyboard's row: the arrows go on from it and Enter shows it again.
    { keys: ['End', 'ArrowUp', 'close'], chosen: null, active: 1 },
    { keys: ['End', 'ArrowUp', 'close', 'Enter'], chosen: 1 },
    { keys: ['End', 'close', 'ArrowUp'], chosen: 1 },
  ])('audit records by keys $keys → chosen row $chosen', async ({ keys, chosen, active = chosen }) => {
    await open();
    const grid = screen.getByRole('grid', { name: 'Audit records' });
    expect(grid).toHaveAttribute('tabindex', '0');
    // The list is the only stop: nothing inside it, nor its scrolling box, takes the focus besides.
    expect(grid.parentElement).not.toHaveAttribute('tabindex');
    expect(grid.querySelectorAll('button, input, [tabindex]')).toHaveLength(0);
    // A page is a screenful of rows: here more than the list holds.
    Object.defineProperty(grid.parentElement!, 'clientHeight', { configurable: true, value: 240 });
    grid.focus();
    for (const key of keys) {
      if (key === 'close') {
        const close = within(screen.getByTestId('audit-details')).getByRole('button', { name: 'Close details' });
        close.focus();
        fireEvent.click(close);
        // The button goes with the details: the focus is back on the list.
        expect(grid).toHaveFocus();
      } else fireEvent.keyDown(grid, { key });
    }
    const marked = rows().flatMap((r, i) => (r.getAttribute('aria-selected') === 'true' ? [i] : []));
    expect(marked).toEqual(chosen === null ? [] : [chosen]);
    const details = screen.queryByTestId('audit-details');
    if (chosen === null) expect(details).toBeNull();
    else expect(within(details!).getByText(LOGS[chosen].action)).toBeInTheDocument();
    const pointed = grid.getAttribute('aria-activedescendant');
    if (active === null) expect(pointed).toBeNull();
    else {
      const row = document.getElementById(pointed!)!.closest('tr')!;
      expect(rows().indexOf(row)).toBe(active);
      // The keyboard's row is drawn with its edge mark.
      expect(row.style.boxShadow).toContain('#0969da');
    }
    // The keys stay in the list: the dialog is still open and nothing else moved the focus.
    expect(grid).toHaveFocus();
  });

  test("a key with Ctrl or Alt is not the list's: the chosen row stays", async () => {
    await open();
    const grid = screen.getByRole('grid', { name: 'Audit records' });
    grid.focus();
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'End', ctrlKey: true });
    fireEvent.keyDown(grid, { key: 'ArrowDown', altKey: true });
    expect(rows()[0]).toHaveAttribute('aria-selected', 'true');
  });

  test("today's download: fetched first, a cancelled save writes nothing and says nothing", async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await open();
    api.downloadAuditLogText.mockResolvedValue('{"id":"a"}\n');
    save.pickSaveTarget.mockResolvedValue(null);
    fireEvent.click(screen.getByRole('button', { name: "Download Today's Log" }));
    await waitFor(() => expect(save.pickSaveTarget).toHaveBeenCalled());
    expect(api.downloadAuditLogText).toHaveBeenCalledWith(undefined);
    expect(save.pickSaveTarget.mock.calls[0]).toEqual([
      `audit-${new Date().toISOString().slice(0, 10)}.log`,
      'log',
      'text/plain',
    ]);
    await screen.findByRole('button', { name: "Download Today's Log" });
    expect(alert).not.toHaveBeenCalled();
  });

  test('a file rotated away meanwhile: the HTTP error is shown in the alert', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open();
    fireEvent.click(screen.getByRole('tab', { name: 'Rotated Files (1)' }));
    expect(screen.getByText('1.00 MB')).toBeInTheDocument();
    api.downloadAuditLogText.mockRejectedValue(new Error('Gagal mengambil file log: HTTP 404'));
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() =>
      expect(alert).toHaveBeenCalledWith('Gagal mendownload log file: Gagal mengambil file log: HTTP 404'),
    );
    expect(api.downloadAuditLogText).toHaveBeenCalledWith('audit-2026-12-16.log');
    expect(save.pickSaveTarget).not.toHaveBeenCalled();
  });

  test('with PIN protection off the clear runs at once and reloads', async () => {
    await open();
    await act(async () => {
      fireEvent.click(screen.getByTitle('Clear in-memory view'));
    });
    await waitFor(() => expect(api.getAuditLogs).toHaveBeenCalledTimes(2));
    expect(api.clearAuditLogs).toHaveBeenCalledWith();
  });
});
