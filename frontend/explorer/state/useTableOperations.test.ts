import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import * as deps from '../deps';
import type { ConnectionProfile, QueryResult, TableStructure } from '../deps';
import { deferred, fakeApi } from './testFakes';
import { OBJECTS_WORDING, TREE_WORDING, type TableWording } from './operationsModel';
import { useConfirmDialog } from './useConfirmDialog';
import { useTableOperations, type TableChange } from './useTableOperations';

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

function setup(
  wording: TableWording,
  answer: (sql: string) => QueryResult | Promise<QueryResult>,
  structure: () => TableStructure | Promise<TableStructure> = () => ({ success: true, columns: [] }),
) {
  const sent: string[] = [];
  const api = fakeApi({
    executeQuery: async (_c: unknown, _db: string, sql: string) => {
      sent.push(sql);
      return answer(sql);
    },
    getTableStructure: async () => structure(),
  });
  const changes: TableChange[] = [];
  const hook = renderHook(() => {
    const confirm = useConfirmDialog(api);
    const actions = useTableOperations({
      api,
      confirm,
      wording,
      tableNamesOf: () => ['orders'],
      afterChange: (_p, _db, change) => void changes.push(change),
    });
    return { confirm, actions };
  });
  return { ...hook, sent, changes };
}

const wordings = [
  ['tree', TREE_WORDING],
  ['Objects', OBJECTS_WORDING],
] as const;

beforeEach(() => {
  vi.mocked(deps.showToast).mockClear();
  vi.mocked(deps.showError).mockClear();
  vi.mocked(deps.showLoader).mockClear();
  vi.mocked(deps.hideLoader).mockClear();
});

describe('confirmed operations on several tables', () => {
  test('emptying stops at the first failing table under one loader; nothing after it runs or refreshes', async () => {
    const { result, sent, changes } = setup(OBJECTS_WORDING, (sql) =>
      sql.includes('`b`') ? { success: false, error: 'locked' } : { success: true },
    );
    act(() => result.current.actions.confirmTables('empty', conn, 'shop', ['a', 'b', 'c']));
    expect(result.current.confirm.confirmModalState).toMatchObject({ title: 'Empty 3 Tables', itemName: '3 tables' });
    await act(async () => result.current.confirm.confirmPending());
    expect(sent).toEqual([
      'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `shop`.`a`; SET FOREIGN_KEY_CHECKS = 1;',
      'SET FOREIGN_KEY_CHECKS = 0; DELETE FROM `shop`.`b`; SET FOREIGN_KEY_CHECKS = 1;',
    ]);
    expect(errors()).toEqual([['Empty Table Failed on `b`', 'locked']]);
    expect(toasts()).toEqual([]);
    expect(changes).toEqual([]);
    expect(vi.mocked(deps.showLoader)).toHaveBeenCalledTimes(1);
    expect(vi.mocked(deps.hideLoader)).toHaveBeenCalledTimes(1);
  });

  test('a thrown request is reported under the failing table and ends the run', async () => {
    const { result, sent, changes } = setup(OBJECTS_WORDING, () => {
      throw new Error('socket closed');
    });
    act(() => result.current.actions.confirmTables('truncate', conn, 'shop', ['a', 'b']));
    await act(async () => result.current.confirm.confirmPending());
    expect(sent).toHaveLength(1);
    expect(errors()).toEqual([['Truncate Table Failed on `a`', 'socket closed']]);
    expect(changes).toEqual([]);
    expect(result.current.confirm.confirmModalState).toBeNull();
  });

  test.each([
    [
      'tree',
      TREE_WORDING,
      ['t'],
      'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE `shop`.`t`; SET FOREIGN_KEY_CHECKS = 1;',
      'Table `t` dropped successfully',
    ],
    [
      'Objects',
      OBJECTS_WORDING,
      ['t', 'u'],
      'SET FOREIGN_KEY_CHECKS = 0; DROP TABLE IF EXISTS `shop`.`t`, `shop`.`u`; SET FOREIGN_KEY_CHECKS = 1;',
      '2 table(s) dropped successfully',
    ],
  ] as const)(
    'the %s drop sends one statement and reports what it dropped',
    async (_, wording, targets, sql, toast) => {
      const { result, sent, changes } = setup(wording, () => ({ success: true }));
      act(() => result.current.actions.confirmTables('drop', conn, 'shop', [...targets]));
      await act(async () => result.current.confirm.confirmPending());
      expect(sent).toEqual([sql]);
      expect(toasts()).toEqual([['success', toast]]);
      expect(changes).toEqual([{ kind: 'dropped', tables: targets }]);
    },
  );

  test('no targets asks nothing', () => {
    const { result } = setup(OBJECTS_WORDING, () => ({ success: true }));
    act(() => result.current.actions.confirmTables('drop', conn, 'shop', []));
    expect(result.current.confirm.confirmModalState).toBeNull();
  });
});

describe('dialog operations in either wording', () => {
  test.each(wordings)('%s: a copy uses the trimmed name throughout and selects the new table', async (_, wording) => {
    const { result, sent, changes } = setup(wording, () => ({ success: true }));
    act(() => result.current.actions.duplicate.start(conn, 'shop', 'orders', false));
    expect(result.current.actions.duplicate.modal?.defaultNewName).toBe('orders_copy1');
    await act(async () => result.current.actions.duplicate.confirm('  orders_2 ', false));
    expect(sent).toEqual(['CREATE TABLE `shop`.`orders_2` LIKE `shop`.`orders`;']);
    expect(toasts()).toEqual([['success', 'Table `orders_2` created successfully!']]);
    expect(changes).toEqual([{ kind: 'created', table: 'orders_2' }]);
    expect(result.current.actions.duplicate.modal).toBeNull();
  });

  // The columns as each engine's structure marks them: generated ones take no value in a copy.
  const generated: [string, string][] = [
    ['MariaDB virtual', 'VIRTUAL GENERATED'],
    ['MariaDB persistent', 'STORED GENERATED'],
    ['PostgreSQL stored', 'STORED GENERATED'],
  ];
  test.each(generated)('a copy with rows of a table with a %s column names the columns it writes', async (_, extra) => {
    const { result, sent, changes } = setup(
      TREE_WORDING,
      () => ({ success: true }),
      () => ({
        success: true,
        columns: [{ name: 'id', extra: 'auto_increment' }, { name: 'price' }, { name: 'total', extra }],
      }),
    );
    act(() => result.current.actions.duplicate.start(conn, 'shop', 'orders', true));
    await act(async () => result.current.actions.duplicate.confirm('orders_2', true));
    expect(sent).toEqual([
      'CREATE TABLE `shop`.`orders_2` LIKE `shop`.`orders`;',
      'SET FOREIGN_KEY_CHECKS = 0; INSERT INTO `shop`.`orders_2` (`id`, `price`) SELECT `id`, `price` FROM `shop`.`orders`; SET FOREIGN_KEY_CHECKS = 1;',
    ]);
    expect(toasts()).toEqual([['success', 'Table `orders_2` created successfully!']]);
    expect(changes).toEqual([{ kind: 'created', table: 'orders_2' }]);
  });

  test.each([
    ['tree', TREE_WORDING, () => ({ success: true, columns: [{ name: 'id' }] }), 'Insert error'],
    ['Objects', OBJECTS_WORDING, () => Promise.reject(new Error('gone')), 'Copying data failed'],
  ] as const)(
    '%s: a copy whose rows fail says so once, never also "created successfully"',
    async (_, wording, structure, reason) => {
      const { result, sent, changes } = setup(
        wording,
        (sql) => (sql.startsWith('CREATE') ? { success: true } : { success: false }),
        structure,
      );
      act(() => result.current.actions.duplicate.start(conn, 'shop', 'orders', true));
      await act(async () => result.current.actions.duplicate.confirm('orders_2', true));
      expect(sent[1]).toBe(
        'SET FOREIGN_KEY_CHECKS = 0; INSERT INTO `shop`.`orders_2` SELECT * FROM `shop`.`orders`; SET FOREIGN_KEY_CHECKS = 1;',
      );
      expect(toasts()).toEqual([['warning', `Table structure created, but data copy failed: ${reason}`]]);
      expect(errors()).toEqual([]);
      // The table was made: the view shows it.
      expect(changes).toEqual([{ kind: 'created', table: 'orders_2' }]);
      expect(result.current.actions.duplicate.modal).toBeNull();
    },
  );

  test.each([
    ['tree', TREE_WORDING, 'Database error occurred'],
    ['Objects', OBJECTS_WORDING, 'Rename failed'],
  ] as const)('%s: a rename refused without a reason keeps the dialog with %j', async (_, wording, reason) => {
    const { result, changes } = setup(wording, () => ({ success: false }));
    act(() => result.current.actions.rename.start(conn, 'shop', 'orders'));
    await act(async () => result.current.actions.rename.confirm('orders_old'));
    expect(result.current.actions.rename.error).toBe(reason);
    expect(result.current.actions.rename.modal).toMatchObject({ table: 'orders' });
    expect(errors()).toEqual([['Rename Table Failed', reason]]);
    expect(changes).toEqual([]);
  });

  test.each(wordings)('%s: maintenance closed while running stays closed when the reply comes', async (_, wording) => {
    const reply = deferred<QueryResult>();
    const { result } = setup(wording, () => reply.promise);
    let run!: Promise<void>;
    act(() => {
      run = result.current.actions.maintain.run(conn, 'shop', ['a', 'b'], 'CHECK');
    });
    expect(result.current.actions.maintain.modal).toMatchObject({ tableName: '2 Tables', isLoading: true });
    act(() => result.current.actions.maintain.setModal(null));
    await act(async () => {
      reply.resolve({ success: true, rows: [{ Table: 'shop.a', Msg_type: 'status', Msg_text: 'OK' }] });
      await run;
    });
    expect(result.current.actions.maintain.modal).toBeNull();
    expect(vi.mocked(deps.hideLoader)).toHaveBeenCalled();
  });
});
