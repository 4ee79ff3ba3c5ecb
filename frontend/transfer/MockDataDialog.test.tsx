import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../core/ui', () => ui);
const api = vi.hoisted(() => ({
  getTableStructure: vi.fn(),
  executeQuery: vi.fn(),
  getDatabaseRelationships: vi.fn(),
}));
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
    columns ? { success: true, columns, indexes: extra.indexes ?? [] } : { success: false, error: 'no such table' },
  );
  api.getDatabaseRelationships.mockResolvedValue({ success: true, relationships: extra.relationships ?? [] });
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

  describe('a child table: NOT NULL foreign key, integer key without auto-increment', () => {
    const ITEMS = [
      { name: 'id', type: 'int', primaryKey: true, nullable: false },
      { name: 'user_id', type: 'int', nullable: false },
    ];
    const keys = {
      indexes: [{ Key_name: 'PRIMARY', Column_name: 'id', Non_unique: 0, Seq_in_index: 1 }],
      relationships: [
        { fromTable: 'users', fromColumn: 'user_id', toTable: 'people', toColumn: 'pid', constraintName: 'fk' },
      ],
    };
    const answer = (parentKeys: unknown[]) => async (_c: unknown, _d: unknown, sql: string) =>
      sql.startsWith('SELECT DISTINCT `pid`')
        ? { success: true, rows: parentKeys }
        : sql.startsWith('SELECT MAX(`id`)')
          ? { success: true, rows: [{ k0: 8 }] }
          : { success: true };

    it('previews and inserts parent keys and counted keys', async () => {
      api.executeQuery.mockImplementation(answer([{ k0: 501 }, { k0: 502 }]));
      open(ITEMS, keys);
      await screen.findByText('9');
      fireEvent.click(screen.getByRole('button', { name: '10' }));
      fireEvent.click(screen.getByRole('button', { name: 'Generate 10 Rows' }));
      await vi.waitFor(() => expect(ui.showToast).toHaveBeenCalled());
      const insert = api.executeQuery.mock.calls.map((c) => c[2] as string).find((s) => s.startsWith('INSERT'))!;
      const rows = insert.split('VALUES \n')[1].replace(/;$/, '').split(',\n');
      expect(rows).toEqual(
        Array.from({ length: 10 }, (_, i) => expect.stringMatching(new RegExp(`^\\(${9 + i}, 50[12]\\)$`))),
      );
    });

    it('an empty parent is named before anything is sent', async () => {
      api.executeQuery.mockImplementation(answer([]));
      open(ITEMS, keys);
      expect(await screen.findByRole('alert')).toHaveTextContent('"people" has no rows yet for user_id to refer to');
      fireEvent.click(screen.getByRole('button', { name: 'Generate 50 Rows' }));
      await vi.waitFor(() => expect(ui.showToast).toHaveBeenCalledWith(expect.stringMatching(/no rows yet/), 'error'));
      expect(api.executeQuery.mock.calls.some((c) => String(c[2]).startsWith('INSERT'))).toBe(false);
    });
  });
});
