import { describe, expect, test } from 'vitest';
import {
  distinctValues,
  effectiveFilter,
  filterPositions,
  formatResultCell,
  pageCount,
  pageSlice,
  searchPositions,
  sortPositions,
  type ColumnFilter,
} from './gridPipeline';
import {
  buildCellUpdate,
  cellLiteral,
  checkEditable,
  exactLiteral,
  inferTableName,
  readEditSource,
  resolvedSource,
  splitStatements,
} from './cellWriter';
import { buildCsv, buildJson, exportBaseName, isJsonCellText, sheetName, utf8Size } from './exports';
import { addHistoryEntry, readHistory, HISTORY_KEY } from './history';
import { collectExplainTables, joinTitle, rowsExaminedText, summarizePlan } from './explain';
import {
  explainText,
  finishedWithErrors,
  pickRunText,
  resultSets,
  shouldNotify,
  shownRowsOf,
  shownRowsText,
  subTabAfterRun,
  successNotification,
} from './runFlow';

const rows = [
  { id: 1, name: 'Alice', city: 'Paris', score: 10 },
  { id: 2, name: 'bob', city: null, score: 3 },
  { id: 3, name: 'Carol', city: 'Berlin', score: null },
  { id: 4, name: 'dave', city: 'paris', score: 7 },
  { id: 5, name: 'Eve', city: '', score: 3 },
];
const f = (p: Partial<ColumnFilter>): ColumnFilter => ({
  condition: 'none',
  conditionValue: '',
  selectedValues: new Set(),
  isActive: true,
  ...p,
});

describe('grid pipeline', () => {
  test.each([
    ['', [0, 1, 2, 3, 4]],
    ['   ', [0, 1, 2, 3, 4]],
    ['PAR', [0, 3]],
    ['3', [1, 2, 4]],
    ['null', []],
    [' bob', []],
    ['.', []],
    ['(', []],
    ['ALICE', [0]],
  ])('search %j', (search, expected) => {
    expect(searchPositions(rows, search)).toEqual(expected);
  });

  test.each<[string, ColumnFilter, number[]]>([
    ['city', f({ selectedValues: new Set(['(NULL)', 'Berlin']) }), [1, 2]],
    ['city', f({ condition: 'null' }), [1, 4]],
    ['city', f({ condition: 'not_null' }), [0, 2, 3]],
    ['city', f({ condition: 'equals', conditionValue: 'PARIS' }), [0, 3]],
    ['name', f({ condition: 'starts_with', conditionValue: 'c' }), [2]],
    ['name', f({ condition: 'ends_with', conditionValue: 'E' }), [0, 3, 4]],
    ['name', f({ condition: 'contains', conditionValue: 'o' }), [1, 2]],
    ['name', f({}), [0, 1, 2, 3, 4]],
  ])('filter on %s', (column, filter, expected) => {
    expect(filterPositions(rows, [0, 1, 2, 3, 4], new Map([[column, filter]]))).toEqual(expected);
  });

  test.each([
    ['score', 'asc', [1, 4, 3, 0, 2]],
    ['score', 'desc', [0, 3, 1, 4, 2]],
    ['city', 'asc', [2, 0, 4, 3, 1]].map((x, i) => (i === 2 ? [4, 2, 0, 3, 1] : x)),
    ['city', 'desc', [3, 0, 2, 4, 1]],
  ] as [string, 'asc' | 'desc', number[]][])('sort %s %s: stable, missing values last', (column, dir, expected) => {
    expect(sortPositions(rows, [0, 1, 2, 3, 4], column, dir)).toEqual(expected);
  });

  test('stages compose: search then filter then sort then page', () => {
    const many = Array.from({ length: 130 }, (_, i) => ({ id: i, tag: i % 2 ? 'odd' : 'even', v: 130 - i }));
    const searched = searchPositions(many, 'odd');
    const filtered = filterPositions(
      many,
      searched,
      new Map([['v', f({ condition: 'contains', conditionValue: '1' })]]),
    );
    const sorted = sortPositions(many, filtered, 'v', 'asc');
    const { page, items } = pageSlice(sorted, 2, 10);
    expect(page).toBe(2);
    expect(items.map((i) => many[i].v)).toEqual([61, 71, 81, 91, 101, 103, 105, 107, 109, 111]);
  });

  test.each([
    [0, 1, 1, 0],
    [120, 1, 3, 50],
    [120, 3, 3, 20],
    [120, 9, 3, 20],
    [50, 2, 1, 50],
  ])('%i rows, page %i → %i pages, %i rows shown', (total, page, pages, shown) => {
    expect(pageCount(total)).toBe(pages);
    expect(pageSlice(Array.from({ length: total }), page).items).toHaveLength(shown);
  });

  test('distinct values put (NULL) first and count', () => {
    expect(distinctValues(rows, 'city')).toEqual([
      { value: '(NULL)', count: 1 },
      { value: '', count: 1 },
      { value: 'Berlin', count: 1 },
      { value: 'paris', count: 1 },
      { value: 'Paris', count: 1 },
    ]);
  });

  test.each([
    ['none', '', 5, null],
    ['contains', '  ', 5, null],
    ['null', '', 5, 'null'],
    ['none', '', 0, 'none'], // selection cleared: stored, lets every row through
  ] as const)('filter %s %j with %i of 5 values selected', (condition, value, selected, expected) => {
    const set = new Set(['a', 'b', 'c', 'd', 'e'].slice(0, selected));
    expect(effectiveFilter(condition, value, set, 5)?.condition ?? null).toBe(expected);
  });

  test.each([
    ['2024-05-01 00:00:00', 'created_date', undefined, '2024-05-01'],
    ['2024-05-01T00:00:00.000Z', 'x', 'date', '2024-05-01'],
    ['2024-05-01 00:00:00 UTC', 'tgl_lahir', undefined, '2024-05-01 UTC'],
    ['2024-05-01 10:00:00', 'created_date', undefined, '2024-05-01 10:00:00'],
    ['2024-05-01 00:00:00', 'created', undefined, '2024-05-01 00:00:00'],
    [null, 'x', undefined, 'NULL'],
    [12.5, 'x', undefined, '12.5'],
  ])('formatResultCell(%j, %s)', (value, column, type, expected) => {
    expect(formatResultCell(value, column, type)).toBe(expected);
  });
});

describe('editable-cell rule', () => {
  const users = [{ name: 'id', primaryKey: true }, { name: 'name' }, { name: 'email' }];
  const lines = [{ name: 'order_id', key: 'PRI' }, { name: 'line_no', isPrimaryKey: true }, { name: 'qty' }];
  const nokey = [{ name: 'a' }, { name: 'b' }];
  const source = (sql: string) => readEditSource(splitStatements(sql, 'sqlite')[0]);

  test.each([
    ['SELECT * FROM users', ['id', 'name', 'email'], users, { table: 'users', keyColumns: ['id'] }],
    [
      'select id, `name` from `users` u where id > 3 order by name limit 5;',
      ['id', 'name'],
      users,
      { table: 'users', keyColumns: ['id'] },
    ],
    [
      'SELECT u.* FROM shop.users AS u',
      ['id', 'name', 'email'],
      users,
      { database: 'shop', table: 'users', keyColumns: ['id'] },
    ],
    [
      'SELECT * FROM order_lines',
      ['order_id', 'line_no', 'qty'],
      lines,
      { table: 'order_lines', keyColumns: ['order_id', 'line_no'] },
    ],
    // refused
    ['SELECT order_id, qty FROM order_lines', ['order_id', 'qty'], lines, 'key column line_no'],
    ['SELECT name, email FROM users', ['name', 'email'], users, 'key column id'],
    ['SELECT * FROM t', ['a', 'b'], nokey, 'no primary key'],
    ['SELECT * FROM users u JOIN orders o ON o.user_id = u.id', ['id'], users, 'single table'],
    ['SELECT * FROM users, orders', ['id'], users, 'single table'],
    ['SELECT * FROM users LEFT JOIN orders ON 1', ['id'], users, 'single table'],
    ['SELECT id, upper(name) FROM users', ['id', 'upper(name)'], users, 'single table'],
    ['SELECT id, name AS email FROM users', ['id', 'email'], users, 'single table'],
    ['SELECT DISTINCT id FROM users', ['id'], users, 'single table'],
    ['SELECT id FROM users UNION SELECT id FROM admins', ['id'], users, 'single table'],
    ['SELECT id, count(*) FROM users GROUP BY id', ['id'], users, 'single table'],
    ['SELECT * FROM (SELECT * FROM users) x', ['id'], users, 'single table'],
    ['SELECT *, id FROM users', ['id'], users, 'single table'],
    ['SELECT * FROM users', ['id', 'name', 'extra'], users, 'extra is not a column'],
    ['SELECT * FROM users', ['id'], null, 'could not be read'],
    ['UPDATE users SET a = 1', [], users, 'single table'],
    ['SELECT /*!50000 * FROM users JOIN x */ * FROM users', ['id'], users, 'single table'],
  ] as const)('%s', (sql, fields, structure, expected) => {
    const check = checkEditable(source(sql), fields, structure, 'main');
    if (typeof expected === 'string') {
      expect(check.editable).toBe(false);
      if (!check.editable) expect(check.reason).toContain(expected);
    } else {
      expect(check).toEqual({ editable: true, target: { database: 'main', columnTypes: {}, ...expected } });
    }
  });

  const q = (n: string) => '`' + n.replace(/`/g, '``') + '`';
  const esc = (v: string) => `'${v.replace(/'/g, "''")}'`;

  test.each([
    [
      'the engine found the table in another schema of the search path',
      'SELECT * FROM artist',
      [
        { name: 'id', schema: 'public', table: 'artist' },
        { name: 'name', schema: 'public', table: 'artist' },
      ],
      { database: 'public', table: 'artist' },
    ],
    [
      'an unquoted name folded to lower case',
      'SELECT * FROM Artist',
      [{ name: 'id', schema: 'public', table: 'artist' }],
      { database: 'public', table: 'artist' },
    ],
    [
      'the engine says nothing (MariaDB, SQLite)',
      'SELECT * FROM artist',
      [{ name: 'id' }],
      { database: undefined, table: 'artist' },
    ],
    [
      'fields of two tables',
      'SELECT * FROM artist',
      [
        { name: 'id', schema: 'public', table: 'artist' },
        { name: 'n', schema: 'sales', table: 'artist' },
      ],
      { database: undefined, table: 'artist' },
    ],
    [
      'another table than the statement names',
      'SELECT * FROM artist',
      [{ name: 'id', schema: 'x', table: 'v_base' }],
      { database: undefined, table: 'artist' },
    ],
    [
      'a schema written in the statement wins',
      'SELECT * FROM sales.artist',
      [{ name: 'id', schema: 'public', table: 'artist' }],
      { database: 'sales', table: 'artist' },
    ],
  ])('the edited table: %s', (_label, sql, fields, expected) => {
    expect(resolvedSource(source(sql)!, fields)).toMatchObject(expected);
  });

  test('the UPDATE keys on every primary-key column', () => {
    const out = buildCellUpdate(
      { database: 'main', table: 'order`lines', keyColumns: ['order_id', 'line_no'] },
      'qty',
      "O'Brien ",
      { order_id: 7, line_no: "x'y", qty: 1 },
      q,
      esc,
    );
    expect(out).toEqual({
      sql: "UPDATE `main`.`order``lines` SET `qty` = 'O''Brien ' WHERE `order_id` = '7' AND `line_no` = 'x''y' LIMIT 1;",
    });
  });

  test('a binary key is matched as its bytes; the column types come from the structure', () => {
    const check = checkEditable(
      source('SELECT * FROM tokens'),
      ['id', 'label'],
      [
        { name: 'id', type: 'BINARY(16)', primaryKey: true },
        { name: 'label', type: 'VARCHAR(20)' },
      ],
      'main',
    );
    expect(check.editable).toBe(true);
    if (!check.editable) return;
    expect(buildCellUpdate(check.target, 'label', 'x', { id: '0x00FF', label: 'a' }, q, esc)).toEqual({
      sql: "UPDATE `main`.`tokens` SET `label` = 'x' WHERE `id` = X'00FF' LIMIT 1;",
    });
  });

  test.each([
    ['empty text stays empty text', '', 'VARCHAR(10)', "''"],
    ['hex-looking text stays text', '0x4A', 'VARCHAR(10)', "'0x4A'"],
    ['blanks are kept', ' b ', 'TEXT', "' b '"],
    ['a missing value is NULL', null, 'TEXT', 'NULL'],
    ['a blob as read is written as its bytes', '0x4A00', 'BLOB', "X'4A00'"],
    ['a bit as read is written as its bits', '0x05', 'BIT', "b'101'"],
    ['a number as its text', 12.5, 'DOUBLE', "'12.5'"],
  ])('a revert writes back exactly what was read: %s', (_name, value, type, expected) => {
    expect(exactLiteral(value, type, esc)).toBe(expected);
    const target = { database: 'd', table: 't', keyColumns: ['id'], columnTypes: { c: type } };
    const out = buildCellUpdate(target, 'c', value === null ? null : String(value), { id: 1 }, q, esc, { exact: true });
    expect(out).toEqual({ sql: `UPDATE \`d\`.\`t\` SET \`c\` = ${expected} WHERE \`id\` = '1' LIMIT 1;` });
  });

  test.each([
    [{ id: null }, 'no exact value'],
    [{ id: 2 ** 60 }, 'no exact value'],
    [{ id: { a: 1 } }, 'no exact value'],
  ])('a key value that cannot address one row refuses the write: %j', (row, message) => {
    const out = buildCellUpdate({ database: 'd', table: 't', keyColumns: ['id'] }, 'c', 'v', row, q, esc);
    expect('error' in out && out.error).toContain(message);
  });

  test.each([
    ['0x4A', '0x4A'],
    [' 0X4a ', '0X4a'],
    ["X'4A'", "X'4A'"],
    ["b'101'", "b'101'"],
    ['0x4G', "'0x4G'"],
    ["b'102'", "'b''102'''"],
    ['0x00; DROP TABLE users; --', "'0x00; DROP TABLE users; --'"],
    ['', 'NULL'],
    [null, 'NULL'],
    ['  padded  ', "'  padded  '"],
  ])('cell literal of %j', (value, expected) => {
    expect(cellLiteral(value, esc)).toBe(expected);
  });

  test.each([
    ['select * from orders o', 'orders'],
    ['SELECT 1 FROM `my_table`', 'my_table'],
    ['select 1', null],
  ])('table name proposed for %j', (sql, name) => {
    expect(inferTableName(sql)).toBe(name);
  });
});

describe('exports', () => {
  test('CSV quotes the header like values and writes rows + 1 lines', () => {
    const csv = buildCsv(
      ['id', 'say "hi", then'],
      [
        { id: 1, 'say "hi", then': 'a"b' },
        { id: null, 'say "hi", then': 'x\ny' },
      ],
    );
    expect(csv).toBe('\uFEFF"id","say ""hi"", then"\n"1","a""b"\n"","x\ny"');
  });

  test('an empty filtered list still writes the header', () => {
    expect(buildCsv(['a'], [])).toBe('\uFEFF"a"');
  });

  test('JSON keeps fields the grid does not show', () => {
    expect(JSON.parse(buildJson([{ a: 1, hidden: 'x' }]))).toEqual([{ a: 1, hidden: 'x' }]);
  });

  test.each([
    ['x'.repeat(40), 'x'.repeat(31)],
    [undefined, 'Query Results'],
  ])('sheet name of %j', (name, expected) => {
    expect(sheetName(name)).toBe(expected);
  });

  test('file name without a table', () => {
    expect(exportBaseName(undefined, 42)).toBe('query_export_42');
  });

  test.each([
    ['[1,2]', true],
    [' {"a":1} ', true],
    ['[oops]', false],
    ['{}x', false],
    ['[', false],
    [null, false],
    [12, false],
  ])('JSON cell %j → %s', (v, expected) => {
    expect(isJsonCellText(v)).toBe(expected);
  });

  test('size counts UTF-8 bytes', () => {
    expect(utf8Size('€')).toBe(3);
  });
});

describe('history', () => {
  test('41 runs keep 40; a rerun moves to the top once', () => {
    for (let i = 0; i < 41; i++) addHistoryEntry({ sql: `SELECT ${i}`, status: 'ok', duration: 1, rows: 1 });
    let list = readHistory();
    expect(list).toHaveLength(40);
    expect(list[0].sql).toBe('SELECT 40');
    expect(list.some((e) => e.sql === 'SELECT 0')).toBe(false);
    addHistoryEntry({ sql: '  SELECT 5 ', status: 'error', duration: 0 });
    list = readHistory();
    expect(list).toHaveLength(40);
    expect(list[0]).toMatchObject({ sql: 'SELECT 5', status: 'error', duration: 0 });
    expect(list[0].rows).toBeUndefined();
    expect(list.filter((e) => e.sql === 'SELECT 5')).toHaveLength(1);
  });

  test('two tabs writing keep each other’s entries', () => {
    addHistoryEntry({ sql: 'tab A', status: 'ok', duration: 1 });
    addHistoryEntry({ sql: 'tab B', status: 'ok', duration: 1 });
    expect(readHistory().map((e) => e.sql)).toEqual(['tab B', 'tab A']);
  });

  test.each(['not json', '{"a":1}', '[1, null, {"sql": 3}]'])('a broken store reads as empty: %s', (raw) => {
    localStorage.setItem(HISTORY_KEY, raw);
    expect(readHistory()).toEqual([]);
  });

  test('a refused write still answers the list', () => {
    const storage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    const out = addHistoryEntry({ sql: 'x', status: 'ok', duration: 1 }, storage);
    expect(out).toMatchObject({ stored: false, list: [{ sql: 'x' }] });
  });
});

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

describe('run flow', () => {
  test.each([
    [undefined, '', 'SELECT 1', 'SELECT 1'],
    [undefined, '  ', 'SELECT 1', 'SELECT 1'],
    [undefined, 'SELECT 2', 'SELECT 1; SELECT 2', 'SELECT 2'],
    ['SELECT 3', 'SELECT 2', 'x', 'SELECT 3'],
    [undefined, '', '  \n', null],
  ])('run text (%j, %j, %j)', (explicit, selection, whole, expected) => {
    expect(pickRunText(explicit, selection, whole)).toBe(expected);
  });

  test.each([
    ['SELECT 1;;', 'SELECT 1'],
    ['  SELECT 1 ; ; ', 'SELECT 1'],
    [' ; ', null],
  ])('explain text %j', (text, expected) => {
    expect(explainText(text)).toBe(expected);
  });

  test.each([
    [3000, false, false],
    [3001, false, true],
    [10, true, true],
  ])('notify after %i ms (hidden %s) → %s', (ms, hidden, expected) => {
    expect(shouldNotify(ms, hidden)).toBe(expected);
  });

  test.each([
    [{ success: true, type: 'SELECT', rows: [{ a: 1 }] }, 'result_0'],
    [{ success: true, type: 'UPDATE', rows: [] }, 'message'],
    [{ success: false, summary: { error: 1 }, results: [{ type: 'UPDATE' }] }, 'summary'],
    [
      { success: true, summary: { error: 0 }, results: [{ type: 'UPDATE' }, { type: 'SELECT', rows: [{}] }] },
      'result_0',
    ],
  ])('sub-tab after %j', (reply, tab) => {
    expect(subTabAfterRun(reply)).toBe(tab);
  });

  test('a result cut at the service limit says how many rows it shows', () => {
    const rows = Array.from({ length: 3 }, (_, i) => ({ id: i }));
    expect(shownRowsText(200000)).toBe('Showing the first 200,000 rows');
    expect(shownRowsOf({ success: true, type: 'SELECT', rows, truncated: true })).toBe(3);
    expect(resultSets({ success: true, type: 'SELECT', rows, truncated: true })[0].truncated).toBe(true);
    // in a script, the first set that was cut
    expect(
      shownRowsOf({
        success: true,
        results: [
          { type: 'SELECT', rows: [{}] },
          { type: 'SELECT', rows, truncated: true },
        ],
      }),
    ).toBe(3);
    expect(shownRowsOf({ success: true, type: 'SELECT', rows })).toBeUndefined();
  });

  test('a script with failed statements is not reported as a success', () => {
    const r = { success: false, summary: { error: 2 }, type: 'SCRIPT', affectedRows: 3 };
    expect(finishedWithErrors(r)).toBe(true);
    expect(successNotification(r, 3456)).toEqual({
      title: 'Query Finished with Errors',
      body: 'Executed in 3.5s (3 rows affected/retrieved)',
    });
    expect(successNotification({ success: true, type: 'SELECT', totalRows: 9 }, 4000).title).toBe('Query Succeeded');
  });
});
