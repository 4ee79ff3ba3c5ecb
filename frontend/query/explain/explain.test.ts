import { describe, expect, test } from 'vitest';
import { collectExplainTables, joinTitle, rowsExaminedText, summarizePlan } from './explain';

describe('explain plan', () => {
  test('one full scan', () => {
    const s = summarizePlan({
      query_block: {
        cost_info: { query_cost: '512.50' },
        table: { table_name: 't', access_type: 'ALL', rows_examined_per_scan: '5000' },
      },
    });
    expect(s).toMatchObject({ totalCost: 512.5, rowsExamined: 5000, fullScans: [{ tableName: 't' }] });
  });

  test('nested loops, ordering operations counted, derived tables not entered, cost_info skipped', () => {
    const plan = {
      query_block: {
        ordering_operation: {
          nested_loop: [
            { table: { table_name: 'a', access_type: 'ALL', rows: 10 } },
            { table: { table_name: 'b', access_type: 'ref', key: 'ix', key_len: '4', rows_examined_per_scan: 2 } },
            {
              table: {
                table_name: 'd',
                access_type: 'ALL',
                materialized_from_subquery: { query_block: { table: { table_name: 'inner' } } },
              },
            },
          ],
        },
        cost_info: { table: { table_name: 'not-a-table' } },
      },
    };
    expect(collectExplainTables(plan.query_block).map((t) => t.tableName)).toEqual(['a', 'b', 'd']);
    expect(summarizePlan(plan)).toMatchObject({ totalCost: 0, rowsExamined: 12 });
  });

  test.each([
    ['the kind the service names', { join_type: 'Hash Join', nested_loop: [] }, 'Hash Join'],
    ['a merge join', { join_type: 'Merge Join', nested_loop: [] }, 'Merge Join'],
    [
      "MySQL's hash join buffer",
      { nested_loop: [{ table: { table_name: 'a' } }, { table: { table_name: 'b', using_join_buffer: 'hash join' } }] },
      'Hash Join',
    ],
    ['a plain nested loop', { nested_loop: [{ table: { table_name: 'a' } }] }, 'Nested Loop Join'],
  ])('join title: %s', (_what, node, title) => {
    expect(joinTitle(node)).toBe(title);
  });

  test('a table without a row figure counts as unknown, never as 0', () => {
    const plan = (tables: object[]) =>
      summarizePlan({ query_block: { nested_loop: tables.map((table) => ({ table })) } })!;
    const search = { table_name: 's', access_type: 'range', key: 'PRIMARY' };
    const scan = { table_name: 't', access_type: 'ALL', rows_examined_per_scan: 3 };
    expect(plan([search]).tables[0]).toMatchObject({ rowsExamined: 0, rowsKnown: false });
    expect(rowsExaminedText(plan([search]))).toBe('unknown');
    expect(rowsExaminedText(plan([scan, search]))).toBe('3 (+ unknown)');
    expect(rowsExaminedText(plan([scan]))).toBe('3');
  });

  test('no query_block', () => {
    expect(summarizePlan({})).toBeNull();
    expect(summarizePlan(null)).toBeNull();
  });
});
