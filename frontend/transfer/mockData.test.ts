import { describe, expect, test } from 'vitest';
import {
  buildMockInserts,
  enumLiterals,
  generateMockValue,
  MOCK_CITIES,
  MOCK_FIRST_NAMES,
  MOCK_MAIL_DOMAINS,
  MOCK_STATUS_VALUES,
  MOCK_SURNAMES,
  mockValueSql,
  previewRows,
  runMockInserts,
  EMPTY_MOCK_LOOKUPS,
  mockRowSource,
  planMockTable,
  readMockLookups,
  type MockColumn,
  type MockIndexRow,
  type MockLookups,
  type MockRelation,
  type RandomSource,
} from './mockData';

/** A small seeded generator (mulberry32), so every run draws the same values. */
function seeded(seed: number): RandomSource {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const NOW = Date.UTC(2024, 2, 15, 12, 0, 0);
const DAY = 86_400_000;
const col = (name: string, type: string, extra: Partial<MockColumn> = {}): MockColumn => ({ name, type, ...extra });

const fullName = (v: unknown) => {
  const [first, last] = String(v).split(' ');
  return (MOCK_FIRST_NAMES as readonly string[]).includes(first) && (MOCK_SURNAMES as readonly string[]).includes(last);
};
const utcDate = (v: unknown) => Date.parse(`${String(v).replace(' ', 'T')}Z`);

describe('generateMockValue picks the first matching rule', () => {
  const cases: [string, MockColumn, (v: unknown) => boolean][] = [
    ['auto-increment key', col('id', 'int(11)', { autoIncrement: true, primaryKey: true }), (v) => v === null],
    ['integer key without auto-increment', col('code', 'bigint', { primaryKey: true }), (v) => v === null],
    ['text primary key keeps its rule', col('kode', 'varchar(20)', { primaryKey: true }), (v) => v === 'Sample kode 4'],
    [
      'uuid by name',
      col('order_uuid', 'varchar(64)'),
      (v) => /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(String(v)),
    ],
    ['uuid by char(36)', col('ref', 'CHAR(36)'), (v) => /^[0-9a-f-]{36}$/.test(String(v))],
    ['username gets a person name', col('username', 'varchar(50)'), fullName],
    ['nama_lengkap', col('nama_lengkap', 'text'), fullName],
    [
      'email',
      col('Email', 'varchar(100)'),
      (v) =>
        /^[a-z]+\.[a-z]+(\d{3})@(.+)$/.test(String(v)) && MOCK_MAIL_DOMAINS.some((d) => String(v).endsWith(`@${d}`)),
    ],
    [
      'php_version contains "hp"',
      col('php_version', 'varchar(20)'),
      (v) => /^(0812|0813|0857|0858|0878|0896)\d{7}$/.test(String(v)),
    ],
    ['no_telp', col('no_telp', 'varchar(20)'), (v) => typeof v === 'string' && v.length === 11],
    [
      'alamat',
      col('alamat', 'text'),
      (v) => /^Jl\. .+ No\. (\d+)$/.test(String(v)) && Number(/(\d+)$/.exec(String(v))![1]) <= 150,
    ],
    ['kota', col('kota', 'varchar(40)'), (v) => (MOCK_CITIES as readonly string[]).includes(String(v))],
    [
      'status enum keeps the declared literals',
      col('status', "enum('Active','Banned')"),
      (v) => v === 'Active' || v === 'Banned',
    ],
    [
      'status without enum',
      col('order_state', 'varchar(20)'),
      (v) => (MOCK_STATUS_VALUES as readonly string[]).includes(String(v)),
    ],
    [
      'an enum column of any name takes its literals',
      col('city', "enum('north','south')"),
      (v) => v === 'north' || v === 'south',
    ],
    ['a set column takes one of its members', col('tags', "set('a','b''c')"), (v) => v === 'a' || v === "b'c"],
    [
      'harga is an amount',
      col('harga', 'decimal(12,2)'),
      (v) => typeof v === 'number' && [25000, 50000, 75000, 120000, 250000, 500000, 1250000, 2500000].includes(v),
    ],
    [
      'updated_at datetime within 30 days',
      col('updated_at', 'datetime'),
      (v) => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(String(v)) && NOW - utcDate(v) < 30 * DAY && utcDate(v) <= NOW,
    ],
    [
      'tgl_lahir is a birth date',
      col('tgl_lahir', 'date'),
      (v) => /^(19[89]\d|200[0-4])-(0[1-9]|1[0-2])-(0[1-9]|1\d|2[0-8])$/.test(String(v)),
    ],
    [
      'created_date within 90 days',
      col('created_date', 'varchar(10)'),
      (v) => /^\d{4}-\d\d-\d\d$/.test(String(v)) && NOW - utcDate(`${v} 00:00:00`) < 91 * DAY,
    ],
    ['int', col('qty', 'INTEGER'), (v) => Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 100],
    [
      'double with two decimals',
      col('ratio', 'double'),
      (v) => typeof v === 'number' && v >= 0 && v <= 100 && /^\d+(\.\d{1,2})?$/.test(String(v)),
    ],
    ['anything else', col('Catatan', 'varchar(255)'), (v) => v === 'Sample Catatan 4'],
    ['a type is optional', col('misc', undefined as unknown as string), (v) => v === 'Sample misc 4'],
  ];
  test.each(cases)('%s', (_label, column, accept) => {
    const random = seeded(7);
    for (let draw = 0; draw < 200; draw += 1) {
      const value = generateMockValue(column, 3, random, NOW);
      expect(accept(value), `${column.name}: ${String(value)}`).toBe(true);
    }
  });

  test('every element of a list can come out', () => {
    const random = seeded(11);
    const seen = new Set(Array.from({ length: 2000 }, () => generateMockValue(col('kota', 'text'), 0, random, NOW)));
    expect(seen.size).toBe(MOCK_CITIES.length);
  });

  test('preview rows cover every column, auto-increment ones as null', () => {
    const rows = previewRows([col('id', 'int', { autoIncrement: true }), col('note', 'text')], seeded(1), NOW);
    expect(rows).toEqual([
      { id: null, note: 'Sample note 1' },
      { id: null, note: 'Sample note 2' },
      { id: null, note: 'Sample note 3' },
    ]);
  });
});

describe('enum and set literals', () => {
  test.each([
    ["enum('a','b')", ['a', 'b']],
    ["ENUM( 'x y' , 'it''s' )", ['x y', "it's"]],
    ["set('a,b','c')", ['a,b', 'c']],
    ['varchar(10)', []],
    ["enum('unclosed", []],
  ])('%s', (type, literals) => {
    expect(enumLiterals(type)).toEqual(literals);
  });
});

describe('values in SQL', () => {
  test.each([
    [null, 'mysql', 'NULL'],
    [25000, 'mysql', '25000'],
    [12.5, 'sqlite', '12.5'],
    ["Sample it's 1", 'sqlite', "'Sample it''s 1'"],
    ['C:\\dir\\', 'mysql', "'C:\\\\dir\\\\'"],
    ['C:\\dir\\', 'sqlite', "'C:\\dir\\'"],
  ])('%s on %s', (value, engine, sql) => {
    expect(mockValueSql(value, engine)).toBe(sql);
  });

  test.each([NaN, Infinity, -Infinity])('the number %s never goes into SQL', (n) => {
    expect(() => mockValueSql(n, 'mysql')).toThrow(/Not a plain number/);
  });
});

describe('buildMockInserts', () => {
  const columns = [
    col('id', 'int(11)', { autoIncrement: true, primaryKey: true }),
    col('full_name', 'varchar(100)'),
    col("it's", 'varchar(40)'),
    col('back`tick', 'varchar(40)'),
    col('total', 'decimal(12,2)'),
  ];

  test('250 rows make a statement of 200 rows and one of 50 (golden)', async () => {
    const plan = buildMockInserts("shop's", 'or`ders', columns, 250, 'mysql', seeded(2024), NOW);
    expect(plan.statements.map((s) => s.rows)).toEqual([200, 50]);
    for (const s of plan.statements) {
      expect(
        s.sql.startsWith("INSERT INTO `shop's`.`or``ders` (`full_name`, `it's`, `back``tick`, `total`) VALUES \n("),
      ).toBe(true);
      expect(s.sql.split(',\n')).toHaveLength(s.rows);
      expect(s.sql.endsWith(');')).toBe(true);
    }
    expect(plan.statements[0].sql).toContain("'Sample it''s 1', 'Sample back`tick 1'");
    expect(plan.statements[1].sql).toContain("'Sample it''s 201'");
    await expect(plan.statements.map((s) => s.sql).join('\n-- next statement --\n')).toMatchFileSnapshot(
      './__golden__/mock-inserts-250.sql',
    );
  });

  test('a table whose only column is auto-increment has nothing to insert', () => {
    expect(() => buildMockInserts('db', 't', [columns[0]], 10, 'mysql')).toThrow(
      'No eligible columns found for insertion',
    );
  });

  test('a table without a primary key writes every column', () => {
    const plan = buildMockInserts('db', 'log', [col('note', 'text'), col('qty', 'int')], 1, 'sqlite', seeded(3), NOW);
    expect(plan.statements[0].sql).toMatch(
      /^INSERT INTO `db`\.`log` \(`note`, `qty`\) VALUES \n\('Sample note 1', \d+\);$/,
    );
  });

  test.each([0, -5, 1001, 2.5, NaN])('a row count of %s is refused', (n) => {
    expect(() => buildMockInserts('db', 't', columns, n, 'mysql')).toThrow(
      'The row count must be a whole number from 1 to 1000',
    );
  });

  test('1000 rows make five statements', () => {
    expect(buildMockInserts('db', 't', columns, 1000, 'mysql', seeded(1), NOW).statements.map((s) => s.rows)).toEqual([
      200, 200, 200, 200, 200,
    ]);
  });
});

describe('runMockInserts', () => {
  const plan = {
    statements: [
      { sql: 'A', rows: 200 },
      { sql: 'B', rows: 200 },
      { sql: 'C', rows: 50 },
    ],
  };

  test('sends the statements one after another and reports progress', async () => {
    const sent: string[] = [];
    let running = 0;
    const progress: number[] = [];
    const count = await runMockInserts(
      plan,
      async (sql) => {
        running += 1;
        expect(running).toBe(1);
        sent.push(sql);
        await new Promise((r) => setTimeout(r, 1));
        running -= 1;
        return { success: true };
      },
      (n) => progress.push(n),
    );
    expect(count).toBe(450);
    expect(sent).toEqual(['A', 'B', 'C']);
    expect(progress).toEqual([200, 400, 450]);
  });

  test.each([
    [
      'an error reply',
      { success: false, error: 'Duplicate entry' },
      'Duplicate entry (200 rows were inserted before this statement and stay in the table)',
    ],
    ['a reply without success or error', { success: false }, 'the server did not confirm the insert (200 rows were'],
    ['no reply', null, 'the server did not confirm the insert'],
  ])('%s stops the run and names the rows already in', async (_label, reply, message) => {
    const sent: string[] = [];
    const run = runMockInserts(plan, async (sql) => {
      sent.push(sql);
      return sql === 'A' ? { success: true } : reply;
    });
    await expect(run).rejects.toThrow(message);
    expect(sent).toEqual(['A', 'B']);
  });

  test('a thrown transport error stops at once', async () => {
    await expect(runMockInserts(plan, async () => Promise.reject(new Error('Service unreachable')))).rejects.toThrow(
      'Service unreachable (0 rows were inserted before this statement',
    );
  });
});

describe('table keys: foreign keys, unique columns and keys the server does not number', () => {
  // orders(id INT PK without auto-increment, customer_id NOT NULL → customers.id, code VARCHAR UNIQUE,
  // seq INT UNIQUE, note TEXT)
  const orders = [
    col('id', 'int', { primaryKey: true, nullable: false }),
    col('customer_id', 'int', { nullable: false }),
    col('code', 'varchar(20)'),
    col('username', 'varchar(40)'),
    col('seq', 'int'),
    col('note', 'text'),
  ];
  const indexes = [
    { Key_name: 'PRIMARY', Column_name: 'id', Non_unique: 0, Seq_in_index: 1 },
    { Key_name: 'uq_user', Column_name: 'username', Non_unique: 0, Seq_in_index: 1 },
    { Key_name: 'uq_seq', Column_name: 'seq', Non_unique: '0', Seq_in_index: 1 },
    { Key_name: 'ix_code', Column_name: 'code', Non_unique: 1, Seq_in_index: 1 },
  ];
  const relations = [
    { fromTable: 'orders', fromColumn: 'customer_id', toTable: 'customers', toColumn: 'id', constraintName: 'fk_c' },
    { fromTable: 'other', fromColumn: 'x', toTable: 'customers', toColumn: 'id', constraintName: 'fk_o' },
  ];
  const plan = planMockTable('orders', orders, indexes, relations);

  test.each<[string, MockColumn[], MockIndexRow[], MockRelation[], Partial<ReturnType<typeof planMockTable>>]>([
    [
      'foreign key, unique text, unique number, integer key',
      orders,
      indexes,
      relations,
      {
        foreignKeys: [{ name: 'fk_c', columns: ['customer_id'], parentTable: 'customers', parentColumns: ['id'] }],
        sequenceColumns: ['id', 'seq'],
        distinctColumns: ['username'],
        distinctForeignKeys: [],
      },
    ],
    [
      'an auto-increment key needs nothing',
      [col('id', 'int', { primaryKey: true, autoIncrement: true }), col('n', 'text')],
      [{ Key_name: 'PRIMARY', Column_name: 'id', Non_unique: 0 }],
      [],
      { sequenceColumns: [], distinctColumns: [], foreignKeys: [] },
    ],
    [
      'a key that is also a foreign key uses each parent key once; composite keys stay together',
      [col('a', 'int', { primaryKey: true }), col('b', 'int', { primaryKey: true }), col('n', 'text')],
      [],
      [
        { fromTable: 't', fromColumn: 'a', toTable: 'p', toColumn: 'x', constraintName: 'fk' },
        { fromTable: 't', fromColumn: 'b', toTable: 'p', toColumn: null, constraintName: 'fk' },
      ],
      {
        foreignKeys: [{ name: 'fk', columns: ['a', 'b'], parentTable: 'p', parentColumns: ['x', null] }],
        distinctForeignKeys: ['fk'],
        sequenceColumns: [],
      },
    ],
    [
      'a text primary key is kept distinct',
      [col('kode', 'varchar(10)', { primaryKey: true })],
      [],
      [],
      { distinctColumns: ['kode'], sequenceColumns: [] },
    ],
  ])('%s', (_label, columns, idx, rel, expected) => {
    expect(planMockTable(columns === orders ? 'orders' : 't', columns, idx, rel)).toMatchObject(expected);
  });

  const lookups: MockLookups = {
    parentKeys: { fk_c: [[7], [11], ['13']] },
    usedForeignKeys: {},
    maxValues: { id: 41, seq: null },
    takenValues: { username: [`${MOCK_FIRST_NAMES[0]} ${MOCK_SURNAMES[0]}`.toUpperCase()] },
  };

  test('1,000 rows: foreign keys from the parent, unique values distinct, keys counted on from the largest', () => {
    const plan1000 = buildMockInserts('shop', 'orders', orders, 1000, 'mysql', seeded(5), NOW, { plan, lookups });
    expect(plan1000.statements).toHaveLength(5);
    const rows = Array.from({ length: 1000 }, (_, i) => i);
    const source = mockRowSource(orders, { plan, lookups }, seeded(5), NOW);
    const made = rows.map((i) => source(i));
    expect(made.map((r) => r.id)).toEqual(rows.map((i) => 42 + i));
    expect(made.map((r) => r.seq)).toEqual(rows.map((i) => 1 + i));
    expect(new Set(made.map((r) => r.customer_id))).toEqual(new Set([7, 11, '13']));
    const names = made.map((r) => String(r.username).toLowerCase());
    expect(new Set(names).size).toBe(1000);
    expect(names).not.toContain(`${MOCK_FIRST_NAMES[0]} ${MOCK_SURNAMES[0]}`.toLowerCase());
    // The first statement carries the same values in SQL.
    expect(plan1000.statements[0].sql).toContain('(42, ');
  });

  test('a key past 2^53 counts on exactly, as text', () => {
    const source = mockRowSource(orders, { plan, lookups: { ...lookups, maxValues: { id: '9007199254740993' } } });
    expect([source(0).id, source(1).id]).toEqual(['9007199254740994', '9007199254740995']);
  });

  test.each<[string, MockColumn[], MockLookups, RegExp | null]>([
    [
      'a NOT NULL foreign key with an empty parent is refused before anything is sent',
      orders,
      { ...lookups, parentKeys: { fk_c: [] } },
      /"customers" has no rows yet for customer_id to refer to/,
    ],
    [
      'a nullable foreign key with an empty parent gets NULL',
      orders.map((c) => (c.name === 'customer_id' ? { ...c, nullable: true } : c)),
      { ...lookups, parentKeys: { fk_c: [] } },
      null,
    ],
  ])('%s', (_label, columns, given, error) => {
    const source = mockRowSource(columns, { plan, lookups: given }, seeded(1), NOW);
    if (error) expect(() => source(0)).toThrow(error);
    else expect(source(0).customer_id).toBeNull();
  });

  test('a unique foreign key uses each unused parent key once, then says none are left', () => {
    const columns = [col('user_id', 'int', { primaryKey: true }), col('bio', 'text')];
    const oneToOne = planMockTable(
      'profiles',
      columns,
      [],
      [{ fromTable: 'profiles', fromColumn: 'user_id', toTable: 'users', toColumn: 'id', constraintName: 'fk_u' }],
    );
    const source = mockRowSource(columns, {
      plan: oneToOne,
      lookups: { ...EMPTY_MOCK_LOOKUPS, parentKeys: { fk_u: [[1], [2], [3]] }, usedForeignKeys: { fk_u: [[2]] } },
    });
    expect([source(0).user_id, source(1).user_id].sort()).toEqual([1, 3]);
    expect(() => source(2)).toThrow(/user_id is unique and "users" has no unused keys left/);
  });

  test('the look-ups ask for parent keys, the largest key and taken values; an implicit parent key is read', async () => {
    const sent: string[] = [];
    const implicit = planMockTable('orders', orders, indexes, [{ ...relations[0], toColumn: null }]);
    const answers: Record<string, unknown[]> = {
      '`customers`': [{ k0: 7 }, { k0: 11 }],
      'MAX(`id`)': [{ k0: '41' }],
      'MAX(`seq`)': [{ k0: null }],
      '`username`': [{ k0: 'Taken Name' }],
    };
    const result = await readMockLookups(
      "shop's",
      'orders',
      implicit,
      async (sql) => {
        sent.push(sql);
        const key = Object.keys(answers).find((k) => sql.includes(k))!;
        return { success: true, rows: answers[key] as Record<string, unknown>[] };
      },
      async (parent) => (parent === 'customers' ? ['id'] : []),
    );
    expect(sent).toEqual([
      "SELECT DISTINCT `id` AS `k0` FROM `shop's`.`customers` WHERE `id` IS NOT NULL LIMIT 10000",
      "SELECT MAX(`id`) AS `k0` FROM `shop's`.`orders`",
      "SELECT MAX(`seq`) AS `k0` FROM `shop's`.`orders`",
      "SELECT DISTINCT `username` AS `k0` FROM `shop's`.`orders` WHERE `username` IS NOT NULL LIMIT 100000",
    ]);
    expect(result).toEqual({
      parentKeys: { fk_c: [[7], [11]] },
      usedForeignKeys: {},
      maxValues: { id: '41', seq: null },
      takenValues: { username: ['Taken Name'] },
    });
    await expect(
      readMockLookups(
        'shop',
        'orders',
        plan,
        async () => ({ success: false, error: 'denied' }),
        async () => [],
      ),
    ).rejects.toThrow('Could not read the keys of "customers": denied');
  });
});

describe('values fit the length of their column', () => {
  // A unique text column of each kind and length, filled with the most rows a run takes.
  test.each<[string, string, number]>([
    ['code', 'varchar(12)', 12],
    ['name', 'VARCHAR(12)', 12],
    ['email', 'varchar(16)', 16],
    ['kota', 'char(5)', 5],
    ['note', 'character varying(8)', 8],
    ['phone', 'nvarchar(3)', 3],
    ['ref', 'varbinary(4)', 4],
  ])('%s %s', (name, type, limit) => {
    const columns = [col('id', 'int', { primaryKey: true, autoIncrement: true }), col(name, type)];
    const plan = planMockTable('t', columns, [{ Key_name: 'uq', Column_name: name, Non_unique: 0 }], []);
    const source = mockRowSource(columns, { plan, lookups: EMPTY_MOCK_LOOKUPS }, seeded(3), NOW);
    const values = Array.from({ length: 1000 }, (_, i) => String(source(i)[name]));
    expect(Math.max(...values.map((v) => Array.from(v).length))).toBeLessThanOrEqual(limit);
    expect(new Set(values.map((v) => v.toLowerCase())).size).toBe(1000);
  });

  test('a sample text keeps its row number when cut', () => {
    expect(generateMockValue(col('description', 'varchar(10)'), 1233, seeded(1), NOW)).toBe('Sample1234');
    expect(generateMockValue(col('description', 'varchar(255)'), 0, seeded(1), NOW)).toBe('Sample description 1');
  });

  test('a unique column too short for the rows asked says so', () => {
    const columns = [col('flag', 'char(1)')];
    const plan = planMockTable('t', columns, [{ Key_name: 'uq', Column_name: 'flag', Non_unique: 0 }], []);
    const source = mockRowSource(columns, { plan, lookups: EMPTY_MOCK_LOOKUPS }, seeded(3), NOW);
    expect(() => Array.from({ length: 40 }, (_, i) => source(i))).toThrow(/flag \(char\(1\)\) is unique and too short/);
  });
});
