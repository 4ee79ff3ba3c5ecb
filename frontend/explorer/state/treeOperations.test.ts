import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { useSchemaTree, type SchemaTreeInput } from './useSchemaTree';
import { useDatabaseTools } from './useDatabaseTools';
import { fakeApi } from './testFakes';
import type { ConnectionProfile, QueryResult } from '../deps';
import * as deps from '../deps';
import { setTableClipboard } from './tableClipboard';

vi.mock('../deps', async (orig) => ({
  ...(await orig<typeof import('../deps')>()),
  showToast: vi.fn(),
  showError: vi.fn(),
  showLoader: vi.fn(),
  hideLoader: vi.fn(),
}));

const conn: ConnectionProfile = { id: 'c1', name: 'Local', type: 'mysql' };
const toasts = () => vi.mocked(deps.showToast).mock.calls.map((c) => [c[1], c[0]]);
const errors = () => vi.mocked(deps.showError).mock.calls.map((c) => [c[1], c[0]]);

function setup(answer: (sql: string) => QueryResult | Promise<QueryResult>) {
  const sent: { db: string; sql: string }[] = [];
  const api = fakeApi({
    executeQuery: async (_c: unknown, db: string, sql: string) => {
      sent.push({ db, sql });
      return answer(sql);
    },
    getSchemaObjects: async () => ({ success: true, tables: [{ name: 'orders' }, { name: 'orders_copy1' }] }),
    getDatabases: async () => ({ success: true, databases: ['shop'] }),
  });
  const cb = { onSelectConnection: vi.fn(), onSelectDatabase: vi.fn(), onSelectTable: vi.fn(), onRefresh: vi.fn() };
  const props: SchemaTreeInput = { activeConnection: conn, activeDatabase: 'shop', ...cb, api };
  const hook = renderHook(() => useSchemaTree(props));
  return { ...hook, sent, cb, api };
}

beforeEach(() => {
  vi.mocked(deps.showToast).mockClear();
  vi.mocked(deps.showError).mockClear();
  vi.mocked(deps.hideLoader).mockClear();
});

describe('duplicate and paste', () => {
  test('structure copied, data copy failing: the warning alone, the new table stays selected', async () => {
    const { result, sent, cb } = setup((sql) =>
      sql.includes('INSERT') ? { success: false, error: 'Duplicate entry' } : { success: true },
    );
    await act(async () => result.current.objects.refreshDbObjects(conn, 'shop'));
    act(() => result.current.tables.duplicate.start(conn, 'shop', 'orders_copy1', true));
    expect(result.current.tables.duplicate.modal?.defaultNewName).toBe('orders_copy2');
    await act(async () => result.current.tables.duplicate.confirm(' orders_copy2 ', true));
    expect(sent.map((s) => s.sql)).toEqual([
      'CREATE TABLE `shop`.`orders_copy2` LIKE `shop`.`orders_copy1`;',
      'SET FOREIGN_KEY_CHECKS = 0; INSERT INTO `shop`.`orders_copy2` SELECT * FROM `shop`.`orders_copy1`; SET FOREIGN_KEY_CHECKS = 1;',
    ]);
    expect(toasts()).toEqual([['warning', 'Table structure created, but data copy failed: Duplicate entry']]);
    expect(result.current.tables.duplicate.modal).toBeNull();
    expect(cb.onSelectTable).toHaveBeenCalledWith('orders_copy2');
    expect(deps.hideLoader).toHaveBeenCalled();
  });

  test('a failing structure copy keeps the dialog open with the error', async () => {
    const { result, sent } = setup(() => ({ success: false, error: "Table 'x' already exists" }));
    act(() => result.current.tables.duplicate.start(conn, 'shop', 'orders', false));
    await act(async () => result.current.tables.duplicate.confirm('x', true));
    expect(sent).toHaveLength(1);
    expect(result.current.tables.duplicate.modal).not.toBeNull();
    expect(result.current.tables.duplicate.error).toBe("Table 'x' already exists");
    expect(errors()).toEqual([['Duplicate Table Failed', "Table 'x' already exists"]]);
  });

  test('paste with an empty clipboard only warns', () => {
    const { result } = setup(() => ({ success: true }));
    act(() => result.current.tables.handlePasteTable('shop', conn));
    expect(result.current.tables.duplicate.modal).toBeNull();
    expect(toasts()).toEqual([['warning', 'No table in clipboard to paste. Please Copy a table first.']]);
  });

  test('paste of a table copied in another database copies from that database into the target', async () => {
    const { result, sent } = setup(() => ({ success: true }));
    setTableClipboard({ tableName: 'ord`ers', database: 'src db', connId: 'c1' });
    act(() => result.current.tables.handlePasteTable('shop', conn));
    expect(result.current.tables.duplicate.modal).toMatchObject({
      db: 'shop',
      sourceDb: 'src db',
      sourceTable: 'ord`ers',
      defaultNewName: 'ord`ers_copy1',
      defaultWithData: true,
    });
    await act(async () => result.current.tables.duplicate.confirm('ord`ers_copy1', false));
    expect(sent).toEqual([{ db: 'shop', sql: 'CREATE TABLE `shop`.`ord``ers_copy1` LIKE `src db`.`ord``ers`;' }]);
  });

  test('paste of a table copied on another connection is refused with a warning', () => {
    const { result } = setup(() => ({ success: true }));
    setTableClipboard({ tableName: 'orders', database: 'shop', connId: 'other' });
    act(() => result.current.tables.handlePasteTable('shop', conn));
    expect(result.current.tables.duplicate.modal).toBeNull();
    expect(toasts()[0][0]).toBe('warning');
  });
});

describe('rename and confirmed operations', () => {
  test('renaming to the same name with blanks sends nothing and closes', async () => {
    const { result, sent } = setup(() => ({ success: true }));
    act(() => result.current.tables.rename.start(conn, 'shop', 'orders'));
    await act(async () => result.current.tables.rename.confirm('  orders '));
    expect(sent).toEqual([]);
    expect(result.current.tables.rename.modal).toBeNull();
  });

  test('a failed rename keeps the dialog with the error', async () => {
    const { result } = setup(() => ({ success: false }));
    act(() => result.current.tables.rename.start(conn, 'shop', 'orders'));
    await act(async () => result.current.tables.rename.confirm('o2'));
    expect(result.current.tables.rename.error).toBe('Database error occurred');
    expect(errors()).toEqual([['Rename Table Failed', 'Database error occurred']]);
  });

  test.each([
    [
      'handleEmptyTable',
      'Empty Table',
      'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `shop`.`a``b`; SET FOREIGN_KEY_CHECKS = 1;',
      'Table `a`b` emptied successfully',
    ],
    [
      'handleTruncateTable',
      'Truncate Table',
      'SET FOREIGN_KEY_CHECKS = 0; TRUNCATE TABLE `shop`.`a``b`; SET FOREIGN_KEY_CHECKS = 1;',
      'Table `a`b` truncated successfully',
    ],
    [
      'handleDeleteTable',
      'Drop Table',
      'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE `shop`.`a``b`; SET FOREIGN_KEY_CHECKS = 1;',
      'Table `a`b` dropped successfully',
    ],
  ] as const)('%s asks first, then sends one text and refreshes', async (member, title, sql, toast) => {
    const { result, sent, cb } = setup(() => ({ success: true }));
    act(() => result.current.tables[member](conn, 'shop', 'a`b'));
    expect(sent).toEqual([]);
    expect(result.current.confirm.confirmModalState).toMatchObject({ title, itemName: 'a`b (shop)' });
    await act(async () => result.current.confirm.confirmPending());
    expect(sent).toEqual([{ db: 'shop', sql }]);
    expect(toasts()).toEqual([['success', toast]]);
    expect(cb.onRefresh).toHaveBeenCalled();
    expect(result.current.confirm.confirmModalState).toBeNull();
  });

  test('a failed drop of a database closes the dialog, reports, and reloads nothing', async () => {
    const { result, api } = setup(() => ({ success: false, error: "Can't drop database" }));
    act(() => result.current.databases.handleDropDatabase(conn, 'shop'));
    await act(async () => result.current.confirm.confirmPending());
    expect(errors()).toEqual([['Drop Database Failed', "Can't drop database"]]);
    expect(api.getDatabases).not.toHaveBeenCalled();
    expect(result.current.confirm.confirmModalState).toBeNull();
  });

  test('create database sends the chosen pair and reloads the list; a refusal keeps the dialog', async () => {
    let ok = false;
    const { result, sent, api } = setup(() =>
      ok ? { success: true } : { success: false, error: 'COLLATION is not valid for CHARACTER SET' },
    );
    act(() => result.current.databases.newDb.open(conn));
    act(() => {
      result.current.databases.newDb.setName(' new`db ');
      result.current.databases.newDb.setCharset('latin1');
    });
    await act(async () => result.current.databases.newDb.create());
    expect(sent[0]).toEqual({
      db: '',
      sql: 'CREATE DATABASE `new``db` CHARACTER SET latin1 COLLATE utf8mb4_unicode_ci;',
    });
    expect(result.current.databases.newDb.isOpen).toBe(true);
    expect(errors()[0][0]).toBe('Create Database Failed');
    ok = true;
    await act(async () => result.current.databases.newDb.create());
    expect(result.current.databases.newDb.isOpen).toBe(false);
    expect(api.getDatabases).toHaveBeenCalledTimes(1);
  });

  test('an unlisted charset never reaches the service', async () => {
    const { result, sent } = setup(() => ({ success: true }));
    act(() => result.current.databases.editDb.open(conn, 'shop'));
    act(() =>
      result.current.databases.editDb.setModal({
        conn,
        db: 'shop',
        charset: 'utf8mb4 COLLATE x; DROP DATABASE shop',
        collation: 'utf8mb4_unicode_ci',
      }),
    );
    await act(async () => result.current.databases.editDb.alter());
    expect(sent).toEqual([]);
    expect(errors()[0][0]).toBe('Alter Database Failed');
    expect(result.current.databases.editDb.modal).not.toBeNull();
  });
});

describe('maintenance', () => {
  test('table maintenance keeps the rows and the reply duration', async () => {
    const rows = [{ Table: 'shop.orders', Op: 'check', Msg_type: 'status', Msg_text: 'OK' }];
    const { result, sent } = setup(() => ({ success: true, rows, duration: 7 }));
    await act(async () => result.current.tables.handleMaintainTable(conn, 'shop', 'orders', 'CHECK'));
    expect(sent[0].sql).toBe('CHECK TABLE `shop`.`orders`;');
    expect(result.current.tables.maintain.modal).toMatchObject({ isLoading: false, rows, duration: 7, error: null });
  });

  test.each([
    ['no tables', [{ success: true, rows: [] }], 'Database has no tables.', null, 1],
    ['list fails', [{ success: false }], 'Failed to fetch tables', 'Error running REPAIR on database shop', 1],
    [
      'statement fails',
      [{ success: true, rows: [{ t: 'a' }, { t: 'b' }] }, { success: false }],
      'Failed to execute maintain command',
      'Error running REPAIR on database shop',
      2,
    ],
  ])('whole database, %s', async (_n, replies, error, toast, calls) => {
    const queue = [...replies] as QueryResult[];
    const sent: string[] = [];
    const api = fakeApi({
      executeQuery: async (_c: unknown, _d: string, sql: string) => {
        sent.push(sql);
        return queue.shift();
      },
    });
    const { result } = renderHook(() => useDatabaseTools({ api }));
    await act(async () => result.current.handleMaintainDb(conn, 'shop', 'REPAIR'));
    expect(result.current.maintainModal).toMatchObject({ isLoading: false, rows: [], duration: 0, error });
    expect(sent).toHaveLength(calls);
    expect(toasts()).toEqual(toast ? [['error', toast]] : []);
  });

  test('whole database sends one statement naming every table and no view', async () => {
    const queue: QueryResult[] = [
      {
        success: true,
        rows: [
          { Tables_in_shop: 'a', Table_type: 'BASE TABLE' },
          { Tables_in_shop: 'a_view', Table_type: 'VIEW' },
          { Tables_in_shop: 'b`c', Table_type: 'BASE TABLE' },
        ],
      },
      { success: true, rows: [] },
    ];
    const sent: string[] = [];
    const api = fakeApi({
      executeQuery: async (_c: unknown, _d: string, sql: string) => {
        sent.push(sql);
        return queue.shift();
      },
    });
    const { result } = renderHook(() => useDatabaseTools({ api }));
    await act(async () => result.current.handleMaintainDb(conn, 'shop', 'ANALYZE'));
    expect(sent).toEqual(['SHOW FULL TABLES FROM `shop`;', 'ANALYZE TABLE `shop`.`a`, `shop`.`b``c`;']);
    expect(toasts()).toEqual([['success', 'Successfully ran ANALYZE on 2 tables in shop']]);
  });
});
