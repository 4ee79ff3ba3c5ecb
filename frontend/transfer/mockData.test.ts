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
  type MockColumn,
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
    ['text primary key keeps its rule', col('kode', 'varchar(10)', { primaryKey: true }), (v) => v === 'Sample kode 4'],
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
