import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({ getTableStructure: vi.fn(), executeQuery: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));

import MockDataDialog from './MockDataDialog';

const CONN = { id: 'c1', name: 'Shop', type: 'mariadb' };
const USERS = [
  { name: 'id', type: 'int(11)', autoIncrement: true, primaryKey: true },
  { name: 'nama', type: 'varchar(80)' },
  { name: 'catatan', type: 'text' },
];

beforeEach(() => {
  for (const fn of [...Object.values(ui), ...Object.values(api)]) fn.mockReset();
});

function open(columns: unknown[] | null, extra: Record<string, unknown> = {}) {
  api.getTableStructure.mockResolvedValue(
    columns ? { success: true, columns } : { success: false, error: 'no such table' },
  );
  const calls: string[] = [];
  const props = {
    onClose: vi.fn(() => calls.push('close')),
    onSuccess: vi.fn(() => calls.push('success')),
    onDataInserted: vi.fn(() => calls.push('inserted')),
  };
  render(<MockDataDialog isOpen connection={CONN} database="shop" table="users" {...props} {...extra} />);
  return { ...props, calls };
}

describe('MockDataDialog', () => {
  it('loads the columns, previews three rows with AUTO for the key, and re-rolls', async () => {
    open(USERS);
    expect(screen.getByText('Loading columns...')).toBeInTheDocument();
    await screen.findByText('Sample catatan 3');
    expect(api.getTableStructure).toHaveBeenCalledWith(CONN, 'shop', 'users');
    expect(screen.getAllByText('AUTO')).toHaveLength(3);
    expect(screen.getByText('Ready to insert 50 rows into users')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Re-roll Samples/ }));
    expect(screen.getAllByText('AUTO')).toHaveLength(3);
  });

  it('a failed structure call leaves nothing to generate', async () => {
    open(null);
    await screen.findByText('No columns available');
    expect(screen.getByRole('button', { name: 'Generate 50 Rows' })).toBeDisabled();
  });

  it('tableName wins over table', async () => {
    open(USERS, { tableName: 'orders' });
    await screen.findByText('Sample catatan 1');
    expect(api.getTableStructure).toHaveBeenCalledWith(CONN, 'shop', 'orders');
  });

  it('warns and sends nothing for a table with only an auto-increment column', async () => {
    open([USERS[0]]);
    await screen.findAllByText('AUTO');
    fireEvent.click(screen.getByRole('button', { name: 'Generate 50 Rows' }));
    expect(ui.showToast).toHaveBeenCalledWith('No eligible columns found for insertion', 'warning');
    expect(api.executeQuery).not.toHaveBeenCalled();
  });

  it('inserts 1,000 rows on a slow server in five statements, showing progress, then reports and closes', async () => {
    const { calls } = open(USERS);
    await screen.findByText('Sample catatan 1');
    const pending: ((v: unknown) => void)[] = [];
    api.executeQuery.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
    fireEvent.click(screen.getByRole('button', { name: '1,000' }));
    fireEvent.click(screen.getByRole('button', { name: 'Generate 1,000 Rows' }));
    await screen.findByText('Inserted 0 of 1,000 rows...');
    expect(screen.getByRole('button', { name: /Generating & Inserting/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    for (let i = 1; i <= 5; i += 1) {
      expect(pending).toHaveLength(i);
      // The dialog still answers while a statement is out.
      fireEvent.click(screen.getByRole('button', { name: /Re-roll Samples/ }));
      await act(async () => pending[i - 1]({ success: true }));
      if (i < 5) await screen.findByText(`Inserted ${(i * 200).toLocaleString()} of 1,000 rows...`);
    }
    const sqls = api.executeQuery.mock.calls.map((c) => c[2] as string);
    expect(sqls.map((s) => s.split(',\n').length)).toEqual([200, 200, 200, 200, 200]);
    expect(sqls[0].startsWith('INSERT INTO `shop`.`users` (`nama`, `catatan`) VALUES \n(')).toBe(true);
    expect(ui.showToast).toHaveBeenCalledWith(
      'Successfully inserted 1000 realistic mock rows into "users"!',
      'success',
    );
    expect(calls).toEqual(['success', 'inserted', 'close']);
  });

  it('a failing statement stops the run and says how many rows went in', async () => {
    const { calls } = open(USERS);
    await screen.findByText('Sample catatan 1');
    api.executeQuery
      .mockResolvedValueOnce({ success: true })
      .mockResolvedValueOnce({ success: false, error: 'Lost connection to server' });
    fireEvent.click(screen.getByRole('button', { name: '500' }));
    fireEvent.click(screen.getByRole('button', { name: 'Generate 500 Rows' }));
    await vi.waitFor(() => expect(ui.showToast).toHaveBeenCalled());
    expect(ui.showToast).toHaveBeenCalledWith(
      'Mock data generation failed: Lost connection to server (200 rows were inserted before this statement and stay in the table)',
      'error',
    );
    expect(api.executeQuery).toHaveBeenCalledTimes(2);
    expect(calls).toEqual([]);
    expect(await screen.findByRole('button', { name: 'Generate 500 Rows' })).toBeEnabled();
  });
});
