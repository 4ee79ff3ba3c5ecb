import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ConfirmRequest, ErrorDetail } from '../core';

const api = vi.hoisted(() => ({
  getServerMonitor: vi.fn(),
  killProcess: vi.fn(),
  scanDatabaseAdvisor: vi.fn(),
  optimizeTable: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));

import { HealthAdvisor } from './HealthAdvisor';
import { ServerMonitor } from './ServerMonitor';

const connection = { id: 'c1', name: 'Prod', type: 'mysql', host: '127.0.0.1', port: 3306, user: 'u', password: 'p' };
const sleeping = {
  id: 31,
  user: 'app',
  host: 'h:1',
  db: 'shop',
  command: 'Query',
  time: 42,
  state: 'User sleep',
  info: 'SELECT SLEEP(60)',
};
const idle = { id: 5, user: 'app', host: 'h:2', db: null, command: 'Sleep', time: 2, state: '', info: null };

function capture<T>(name: string): T[] {
  const seen: T[] = [];
  window.addEventListener(name, (e) => seen.push((e as CustomEvent<T>).detail));
  return seen;
}

beforeEach(() => vi.clearAllMocks());
afterEach(() => vi.useRealTimers());

describe('server monitor', () => {
  test('a connection without a host shows the plain error and sends nothing', async () => {
    render(<ServerMonitor connection={{ id: 's', name: 'No host', type: 'mysql' } as never} />);
    expect(await screen.findByText('No active database connection selected for Server Monitor.')).toBeInTheDocument();
    expect(api.getServerMonitor).not.toHaveBeenCalled();
  });

  test('cards with empty status, then rows with the long-query mark', async () => {
    api.getServerMonitor.mockResolvedValueOnce({ success: true, processes: [], status: {}, version: '' });
    const { unmount } = render(<ServerMonitor connection={connection as never} />);
    expect(await screen.findByText('No processes match filter')).toBeInTheDocument();
    for (const [label, value] of [
      ['Uptime', '0s'],
      ['Connected Threads', '1 (1 running)'],
      ['Queries Executed', '0'],
      ['Slow Queries', '0'],
      ['MySQL Version', 'MySQL Server'],
    ]) {
      expect(screen.getByTestId(`monitor-card-${label}`)).toHaveTextContent(value);
    }
    unmount();
    api.getServerMonitor.mockResolvedValue({
      success: true,
      processes: [idle, sleeping],
      status: { Uptime: 90061, Questions: 1234567 },
      version: '10.11.6-MariaDB',
    });
    render(<ServerMonitor connection={connection as never} />);
    const rows = await screen.findAllByTestId('process-row');
    expect(rows.map((r) => r.dataset.processId)).toEqual(['31', '5']); // time, descending
    expect(rows[0]).toHaveAttribute('data-long', 'true');
    expect(rows[1]).not.toHaveAttribute('data-long');
    expect(screen.getByTestId('monitor-card-Uptime')).toHaveTextContent('1d 1h 1m 1s');
    expect(screen.getByTestId('monitor-card-Queries Executed')).toHaveTextContent((1234567).toLocaleString());
    expect(screen.getByTestId('monitor-footer')).toHaveTextContent('Total Active Processes: 2 (2 matching)');
    fireEvent.change(screen.getByPlaceholderText('Search process, user, query...'), { target: { value: 'sleep(' } });
    expect(screen.getByTestId('monitor-footer')).toHaveTextContent('Total Active Processes: 2 (1 matching)');
  });

  test('a timer tick is skipped while the previous load is still pending', async () => {
    vi.useFakeTimers();
    let answer: (v: unknown) => void = () => {};
    api.getServerMonitor.mockImplementation(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    render(<ServerMonitor connection={connection as never} />);
    expect(api.getServerMonitor).toHaveBeenCalledTimes(1);
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(api.getServerMonitor).toHaveBeenCalledTimes(1);
    await act(async () => {
      answer({ success: true, processes: [idle] });
    });
    await act(async () => {
      vi.advanceTimersByTime(3_000);
    });
    expect(api.getServerMonitor).toHaveBeenCalledTimes(2);
  });

  test('a SQLite connection gets a notice alone: no error heading, no server figures, no requests', async () => {
    vi.useFakeTimers();
    render(
      <ServerMonitor connection={{ id: 's1', name: 'Local file', type: 'sqlite', database: '/tmp/a.db' } as never} />,
    );
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(screen.getByTestId('monitor-notice')).toHaveTextContent(
      'A SQLite connection is a file on this computer, not a database server',
    );
    expect(screen.getByRole('status')).toBe(screen.getByTestId('monitor-notice'));
    expect(screen.queryByTestId('monitor-error')).toBeNull();
    expect(screen.queryByText(/Error Loading Server Monitor/)).toBeNull();
    expect(screen.queryByText(/MySQL/)).toBeNull();
    expect(api.getServerMonitor).not.toHaveBeenCalled();
  });

  test('a background failure (server gone) keeps the last rows; a foreground one shows the error', async () => {
    vi.useFakeTimers();
    api.getServerMonitor.mockResolvedValueOnce({ success: true, processes: [sleeping] });
    render(<ServerMonitor connection={connection as never} />);
    await act(async () => {});
    expect(screen.getAllByTestId('process-row')).toHaveLength(1);
    api.getServerMonitor.mockResolvedValue({ success: false, error: "Can't connect to server on '127.0.0.1'" });
    await act(async () => {
      vi.advanceTimersByTime(3_000);
    });
    expect(api.getServerMonitor).toHaveBeenCalledTimes(2);
    expect(screen.getAllByTestId('process-row')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('Refresh Processlist (⌘R)'));
    await act(async () => {});
    expect(screen.getByTestId('monitor-error')).toHaveTextContent("Can't connect to server on '127.0.0.1'");
    expect(screen.queryAllByTestId('process-row')).toHaveLength(0);
  });

  test('kill asks a danger confirmation, sends the listed id and reloads; a refusal is an error dialog', async () => {
    const confirms = capture<ConfirmRequest>('zorva-confirm');
    const errors = capture<ErrorDetail>('zorva-error');
    api.getServerMonitor.mockResolvedValue({ success: true, processes: [sleeping, idle] });
    render(<ServerMonitor connection={connection as never} />);
    fireEvent.click((await screen.findAllByTestId('process-row'))[0]);
    fireEvent.click(screen.getByRole('button', { name: /Kill Process \(#31\)/ }));
    expect(confirms.at(-1)).toMatchObject({
      title: 'Terminate Process',
      message: 'Are you sure you want to kill/terminate MySQL thread process #31?',
      itemName: 'Process ID: #31',
      confirmLabel: 'Kill Process',
      isDanger: true,
    });
    api.killProcess.mockResolvedValueOnce({ success: true });
    api.getServerMonitor.mockResolvedValue({ success: true, processes: [idle] });
    await act(async () => {
      await confirms.at(-1)!.onConfirm();
    });
    expect(api.killProcess).toHaveBeenCalledWith(connection, 31);
    expect(screen.getAllByTestId('process-row').map((r) => r.dataset.processId)).toEqual(['5']);
    expect(screen.getByRole('button', { name: /^Kill Process$/ })).toBeDisabled();

    // The details dialog kills its own process; the server says it has already ended.
    fireEvent.doubleClick(screen.getAllByTestId('process-row')[0]);
    const dialog = screen.getByRole('dialog', { name: 'Process Details #5' });
    expect(within(dialog).getByText('/* Idle connection - no statement active */')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: /Kill This Process/ }));
    api.killProcess.mockResolvedValueOnce({ success: false, error: 'Unknown thread id: 5' });
    await act(async () => {
      await confirms.at(-1)!.onConfirm();
    });
    expect(errors.at(-1)).toMatchObject({ message: 'Unknown thread id: 5', title: 'Kill Process Failed' });
    expect(screen.getByRole('dialog', { name: 'Process Details #5' })).toBeInTheDocument();
  });

  test.each([
    { keys: ['ArrowDown'], active: '31' },
    { keys: ['ArrowUp'], active: '31' },
    { keys: ['ArrowDown', 'ArrowDown'], active: '7' },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown'], active: '5' },
    { keys: ['End', 'ArrowDown'], active: '5' },
    { keys: ['End', 'ArrowUp'], active: '7' },
    { keys: ['End', 'Home'], active: '31' },
    { keys: ['PageDown'], active: '31' },
    { keys: ['ArrowDown', 'PageDown'], active: '5' },
    { keys: ['End', 'PageUp'], active: '31' },
    { keys: ['Enter'], active: null },
    { keys: ['ArrowDown', 'Enter'], active: '31', dialog: 'Process Details #31' },
    { keys: ['End', 'Enter'], active: '5', dialog: 'Process Details #5' },
  ])('process list keys $keys → active row $active', async ({ keys, active, dialog }) => {
    api.getServerMonitor.mockResolvedValue({
      success: true,
      processes: [idle, sleeping, { ...idle, id: 7, time: 9 }],
    });
    render(<ServerMonitor connection={connection as never} />);
    const rows = await screen.findAllByTestId('process-row');
    expect(rows.map((r) => r.dataset.processId)).toEqual(['31', '7', '5']);
    const grid = screen.getByRole('grid', { name: 'Server processes' });
    expect(grid).toHaveAttribute('tabindex', '0');
    // The rows' own buttons stay out of the tab order: the list is one stop.
    for (const b of within(grid).queryAllByRole('button')) expect(b).toHaveAttribute('tabindex', '-1');
    // A page is a screenful of rows: here more than the list holds.
    Object.defineProperty(grid.parentElement!, 'clientHeight', { configurable: true, value: 240 });
    grid.focus();
    for (const key of keys) fireEvent.keyDown(grid, { key });
    const selected = screen.getAllByTestId('process-row').filter((r) => r.getAttribute('aria-selected') === 'true');
    expect(selected.map((r) => r.dataset.processId)).toEqual(active === null ? [] : [active]);
    const pointed = grid.getAttribute('aria-activedescendant');
    if (active === null) expect(pointed).toBeNull();
    else expect(document.getElementById(pointed!)?.closest('tr')?.dataset.processId).toBe(active);
    if (!dialog) {
      expect(screen.queryByRole('dialog')).toBeNull();
      return;
    }
    expect(screen.getByRole('dialog', { name: dialog })).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(grid).toHaveFocus());
  });

  // Ids, users and times ordered differently, so each sort gives its own order.
  const trio = [
    { ...idle, id: 3, user: 'zed', time: 42 },
    { ...idle, id: 12, user: 'bob', time: 9 },
    { ...idle, id: 8, user: 'amy', time: 2 },
  ];
  test.each([
    { keys: ['ArrowDown', 'ArrowUp'], pointed: 'Id', order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    { keys: ['ArrowUp', 'ArrowUp'], pointed: 'Id', order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowUp'], pointed: 3, order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    { keys: ['Home', 'ArrowUp', 'Enter'], pointed: 'Id', order: [12, 8, 3], sorted: ['Id', 'descending'] },
    { keys: ['Home', 'ArrowUp', 'Enter', ' '], pointed: 'Id', order: [3, 8, 12], sorted: ['Id', 'ascending'] },
    { keys: ['Home', 'ArrowUp', 'ArrowRight', ' '], pointed: 'User', order: [8, 12, 3], sorted: ['User', 'ascending'] },
    { keys: ['Home', 'ArrowUp', 'ArrowLeft'], pointed: 'Id', order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    {
      keys: ['Home', 'ArrowUp', 'End', 'ArrowRight'],
      pointed: 'SQL Query (Info)',
      order: [3, 12, 8],
      sorted: ['Time (s)', 'descending'],
    },
    { keys: ['Home', 'ArrowUp', 'End', 'Home'], pointed: 'Id', order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    { keys: ['Home', 'ArrowUp', 'PageUp'], pointed: 'Id', order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
    // Back down after a sort: the first row of the new order is the active one.
    {
      keys: ['End', 'Home', 'ArrowUp', 'ArrowRight', 'Enter', 'ArrowDown'],
      pointed: 8,
      order: [8, 12, 3],
      sorted: ['User', 'ascending'],
    },
    { keys: ['End', 'Home', 'ArrowUp', 'PageDown'], pointed: 3, order: [3, 12, 8], sorted: ['Time (s)', 'descending'] },
  ])('process list headings by keys $keys → $pointed', async ({ keys, pointed, order, sorted }) => {
    api.getServerMonitor.mockResolvedValue({ success: true, processes: trio });
    render(<ServerMonitor connection={connection as never} />);
    await screen.findAllByTestId('process-row');
    const grid = screen.getByRole('grid', { name: 'Server processes' });
    grid.focus();
    for (const key of keys) fireEvent.keyDown(grid, { key });
    const target = document.getElementById(grid.getAttribute('aria-activedescendant') ?? '');
    expect(target).not.toBeNull();
    if (typeof pointed === 'string') {
      expect(target!.tagName).toBe('TH');
      expect(target!.textContent).toMatch(new RegExp(`^${pointed.replace(/[()]/g, '\\$&')} `));
      // The pointed heading is drawn as the active one.
      expect(target!.className).toContain('outline');
    } else expect(target!.closest('tr')?.dataset.processId).toBe(String(pointed));
    const rows = screen.getAllByTestId('process-row');
    expect(rows.map((r) => Number(r.dataset.processId))).toEqual(order);
    const heads = within(grid).getAllByRole('columnheader');
    const on = heads.filter((h) => h.getAttribute('aria-sort') !== 'none');
    expect(on.map((h) => [h.textContent!.replace(/ \S$/, ''), h.getAttribute('aria-sort')])).toEqual([sorted]);
    // Enter on a heading sorts; it opens nothing.
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('a double click still opens the details and a click still selects', async () => {
    api.getServerMonitor.mockResolvedValue({ success: true, processes: [sleeping, idle] });
    render(<ServerMonitor connection={connection as never} />);
    const rows = await screen.findAllByTestId('process-row');
    fireEvent.click(rows[1]);
    expect(rows[1]).toHaveAttribute('aria-selected', 'true');
    fireEvent.doubleClick(rows[0]);
    expect(screen.getByRole('dialog', { name: 'Process Details #31' })).toBeInTheDocument();
  });
});

const report = {
  fragmentation: [{ TABLE_SCHEMA: 'shop', TABLE_NAME: 'logs', DATA_LENGTH: 2048, DATA_FREE: 1536 }],
  missingIndexes: [{ error: 'Performance Schema is off on this server' }],
  security: [{ user: 'guest', host: '%' }],
  variables: [
    { Variable_name: 'innodb_buffer_pool_size', Value: '134217728' },
    { Variable_name: 'performance_schema', Value: 'OFF' },
  ],
  error: '',
};

describe('health advisor', () => {
  test('score, cards, notes in italics, and the cards as filters', async () => {
    api.scanDatabaseAdvisor.mockResolvedValue(report);
    render(<HealthAdvisor connection={connection as never} />);
    expect(await screen.findByTestId('advisor-score')).toHaveTextContent('Score: 85/100 (Good • Minor Tweaks)');
    expect(api.scanDatabaseAdvisor).toHaveBeenCalledWith(connection);
    expect(screen.getByTestId('advisor-card-fragmentation')).toHaveTextContent('1.50 KB');
    expect(screen.getByTestId('advisor-card-indexes')).toHaveTextContent('0 items');
    expect(screen.getByTestId('advisor-card-security')).toHaveTextContent('1 warnings');
    expect(screen.getByTestId('advisor-note')).toHaveTextContent('Performance Schema is off on this server');
    expect(screen.getByText("'guest'@'%'")).toBeInTheDocument();
    expect(screen.getByText('128.00 MB')).toBeInTheDocument();
    expect(screen.getByText('(134,217,728 bytes)')).toBeInTheDocument();

    fireEvent.click(screen.getByTestId('advisor-card-indexes'));
    expect(screen.queryByTestId('advisor-fragmentation')).toBeNull();
    expect(screen.getByText('Unused & Redundant Indexes')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('advisor-card-indexes'));
    expect(screen.getByTestId('advisor-fragmentation')).toBeInTheDocument();
  });

  test('optimize sends the row names and rescans; a refusal is an error dialog without a rescan', async () => {
    const errors = capture<ErrorDetail>('zorva-error');
    api.scanDatabaseAdvisor.mockResolvedValue(report);
    render(<HealthAdvisor connection={connection as never} />);
    api.optimizeTable.mockResolvedValueOnce({ success: true });
    fireEvent.click(within(await screen.findByTestId('fragmentation-row')).getByRole('button', { name: 'Optimize' }));
    await waitFor(() => expect(api.scanDatabaseAdvisor).toHaveBeenCalledTimes(2));
    expect(api.optimizeTable).toHaveBeenCalledWith(connection, 'shop', 'logs');

    api.optimizeTable.mockResolvedValueOnce({ success: false, error: "Table 'shop.logs' doesn't exist" });
    fireEvent.click(within(await screen.findByTestId('fragmentation-row')).getByRole('button', { name: 'Optimize' }));
    await waitFor(() =>
      expect(errors.at(-1)).toMatchObject({ title: 'Optimize Error', message: "Table 'shop.logs' doesn't exist" }),
    );
    expect(api.scanDatabaseAdvisor).toHaveBeenCalledTimes(2);
  });

  test('a reply with data and an error is a failure: dialog, no report, then Try Again', async () => {
    const errors = capture<ErrorDetail>('zorva-error');
    api.scanDatabaseAdvisor.mockResolvedValueOnce({ ...report, error: 'Access denied for user' });
    render(<HealthAdvisor connection={connection as never} />);
    expect(await screen.findByText('Failed to load advisor report')).toBeInTheDocument();
    expect(errors.at(-1)).toMatchObject({ message: 'Access denied for user', title: 'Advisor Scan Failed' });
    api.scanDatabaseAdvisor.mockResolvedValueOnce({});
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(await screen.findByTestId('advisor-score')).toHaveTextContent('Score: 100/100 (Excellent Health)');
    for (const empty of [
      'No significant fragmentation found. Table extents are compact and storage is healthy.',
      'No unused or redundant indexes detected.',
      'No severe user account security vulnerabilities detected.',
      'No variables scanned.',
    ]) {
      expect(screen.getByText(empty)).toBeInTheDocument();
    }
  });
});
