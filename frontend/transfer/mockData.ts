// Invented test rows for one table: a value rule per column (chosen from the column's name and type)
// and the multi-row INSERT statements that carry them. Pure: the random source and the clock are
// passed in, so a seeded source gives the same rows every time.
import { escapeSqlText, isSqlNumber, quoteIdent, type ColumnInfo } from './deps';

// Sample lists. Every entry is made up; mail domains are reserved example names.
export const MOCK_FIRST_NAMES = [
  // 20 male
  'Adiwan',
  'Bagaskara',
  'Cahyono',
  'Darmaji',
  'Erlangsa',
  'Fajarudin',
  'Gunardi',
  'Harsowo',
  'Irwando',
  'Joyoseno',
  'Kusmadi',
  'Lintang',
  'Mardiko',
  'Nugrawan',
  'Oktavio',
  'Prasetyadi',
  'Rahmadan',
  'Sutarjo',
  'Tirtayasa',
  'Wisnuaji',
  // 20 female
  'Anindari',
  'Bestari',
  'Citrawati',
  'Dewinta',
  'Endahsari',
  'Fitrianti',
  'Gayatrika',
  'Hesti',
  'Indahwati',
  'Juwitasari',
  'Kartikasih',
  'Larasita',
  'Maharani',
  'Nurlaela',
  'Puspitarini',
  'Ratnasih',
  'Sekarwangi',
  'Tantiana',
  'Wulandika',
  'Yuniarsih',
] as const;

export const MOCK_SURNAMES = [
  'Adiprana',
  'Brotosuwiryo',
  'Cokrodiharjo',
  'Darmasaputra',
  'Hadinegara',
  'Kartamulya',
  'Kusumawardana',
  'Mangunsuwito',
  'Nataprawira',
  'Pranotodipuro',
  'Purbasari',
  'Rahardiansyah',
  'Santosodiryo',
  'Setiabudiman',
  'Simanjorang',
  'Sitompulan',
  'Soedirgantara',
  'Suryadinata',
  'Tanudjajadi',
  'Wibisanto',
  'Widjanarko',
  'Wirakusuma',
  'Yudhoprawiro',
  'Halimunda',
  'Lubisara',
  'Nasutiar',
  'Pangaribuan',
  'Siregarda',
  'Tambunara',
  'Wiraatmaja',
] as const;

export const MOCK_STREETS = [
  'Jl. Melati Raya No.',
  'Jl. Kenanga Indah No.',
  'Jl. Cempaka Putih No.',
  'Jl. Flamboyan No.',
  'Jl. Anggrek Lestari No.',
  'Jl. Teratai Baru No.',
  'Jl. Dahlia Permai No.',
  'Jl. Mawar Sari No.',
  'Jl. Kamboja Asri No.',
  'Jl. Bougenville No.',
] as const;

export const MOCK_CITIES = [
  'Sukamakmur',
  'Tanjung Lestari',
  'Bukit Permai',
  'Karang Asih',
  'Muara Jaya',
  'Rawa Indah',
  'Sumber Rejeki',
  'Padang Sejahtera',
  'Teluk Damai',
  'Gunung Sari Baru',
  'Pantai Harapan',
  'Lembah Hijau',
] as const;

/** Three of public webmail kind, two of company kind. */
export const MOCK_MAIL_DOMAINS = [
  'mail.example.com',
  'webmail.example.net',
  'inbox.example.org',
  'kantor.example',
  'pt-maju.example',
] as const;

export const MOCK_PHONE_PREFIXES = ['0812', '0813', '0857', '0858', '0878', '0896'] as const;
export const MOCK_AMOUNTS = [25000, 50000, 75000, 120000, 250000, 500000, 1250000, 2500000] as const;
export const MOCK_STATUS_VALUES = ['active', 'pending', 'completed'] as const;

/** Rows per INSERT statement, and the most rows one run may ask for. */
export const MOCK_CHUNK_ROWS = 200;
export const MOCK_MAX_ROWS = 1000;
export const MOCK_ROW_CHOICES = [10, 50, 100, 250, 500, 1000] as const;

export type MockValue = string | number | null;
export type MockRow = Record<string, MockValue>;
/** A source of numbers in [0, 1), like Math.random. */
export type RandomSource = () => number;

export type MockColumn = Pick<
  ColumnInfo,
  'name' | 'type' | 'autoIncrement' | 'primaryKey' | 'nullable' | 'isNullable' | 'notNull'
>;

const DAY_MS = 24 * 60 * 60 * 1000;

/** A whole number from min to max, both included, each equally likely. */
function randomInt(random: RandomSource, min: number, max: number): number {
  return min + Math.floor(random() * (max - min + 1));
}

function pick<T>(random: RandomSource, list: readonly T[]): T {
  return list[Math.floor(random() * list.length)];
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD HH:MM:SS" in UTC. */
function utcDateTime(ms: number): string {
  return new Date(ms).toISOString().slice(0, 19).replace('T', ' ');
}

function uuidV4(random: RandomSource): string {
  const hex = (count: number) => Array.from({ length: count }, () => randomInt(random, 0, 15).toString(16)).join('');
  const variant = pick(random, ['8', '9', 'a', 'b']);
  return `${hex(8)}-${hex(4)}-4${hex(3)}-${variant}${hex(3)}-${hex(12)}`;
}

/**
 * The quoted literals of an enum(...) or set(...) type, in the case they were declared in
 * ('' inside a literal is one quote). Empty for any other type.
 */
export function enumLiterals(type: string): string[] {
  const m = /^\s*(enum|set)\s*\(([\s\S]*)\)\s*$/i.exec(type);
  if (!m) return [];
  const out: string[] = [];
  const re = /'((?:[^']|'')*)'/g;
  for (let hit = re.exec(m[2]); hit; hit = re.exec(m[2])) out.push(hit[1].replace(/''/g, "'"));
  return out;
}

const has = (text: string, words: string[]) => words.some((w) => text.includes(w));

/** The most characters the column's type lets a value have (char(n), varchar(n), binary(n) …); null when unbounded. */
export function textLengthLimit(column: MockColumn): number | null {
  const m = /(?:char(?:acter)?(?:\s+varying)?|binary)\s*\(\s*(\d+)\s*\)/i.exec(column.type ?? '');
  return m ? Number(m[1]) : null;
}

const characters = (text: string) => Array.from(text);

/** Text cut to `limit` characters, keeping its `tail` (a row number, a mark) whole at the end. */
function fitText(text: string, limit: number | null, tail = ''): string {
  if (limit === null || characters(text).length <= limit) return text;
  const kept = characters(tail).slice(-limit).join('');
  return (
    characters(text.slice(0, text.length - tail.length))
      .slice(0, limit - characters(kept).length)
      .join('') + kept
  );
}

/**
 * A plausible value for one column of the given row (counted from 0). The first matching rule
 * wins; null means "left to the server" (auto-increment keys).
 */
export function generateMockValue(
  column: MockColumn,
  rowIndex: number,
  random: RandomSource = Math.random,
  now: number = Date.now(),
): MockValue {
  const value = ruleValue(column, rowIndex, random, now);
  if (typeof value !== 'string') return value;
  // A text longer than the column takes is cut to fit; a sample text keeps its row number.
  return fitText(value, textLengthLimit(column), SAMPLE_TEXT.test(value) ? String(rowIndex + 1) : '');
}

const SAMPLE_TEXT = /^Sample .* \d+$/;

function ruleValue(column: MockColumn, rowIndex: number, random: RandomSource, now: number): MockValue {
  const n = column.name.toLowerCase();
  const rawType = column.type ?? '';
  const t = rawType.toLowerCase();

  if (column.autoIncrement === true || (column.primaryKey === true && t.includes('int'))) return null;
  if (has(n, ['uuid', 'guid']) || t.includes('char(36)')) return uuidV4(random);
  // An enum or set column only takes its own literals, whatever its name says.
  const literals = enumLiterals(rawType);
  if (literals.length > 0 && !has(n, ['status', 'role', 'state'])) return pick(random, literals);
  if (has(n, ['name', 'nama'])) return `${pick(random, MOCK_FIRST_NAMES)} ${pick(random, MOCK_SURNAMES)}`;
  if (n.includes('email')) {
    const local = `${pick(random, MOCK_FIRST_NAMES)}.${pick(random, MOCK_SURNAMES)}`.toLowerCase();
    return `${local}${randomInt(random, 100, 998)}@${pick(random, MOCK_MAIL_DOMAINS)}`;
  }
  if (has(n, ['phone', 'telp', 'hp', 'mobile']))
    return `${pick(random, MOCK_PHONE_PREFIXES)}${randomInt(random, 1000000, 9999998)}`;
  if (has(n, ['address', 'alamat'])) return `${pick(random, MOCK_STREETS)} ${randomInt(random, 1, 150)}`;
  if (has(n, ['city', 'kota'])) return pick(random, MOCK_CITIES);
  if (has(n, ['status', 'role', 'state']))
    return literals.length > 0 ? pick(random, literals) : pick(random, MOCK_STATUS_VALUES);
  if (has(n, ['price', 'harga', 'amount', 'total', 'salary', 'nominal'])) return pick(random, MOCK_AMOUNTS);
  if (has(t, ['timestamp', 'datetime'])) return utcDateTime(now - Math.floor(random() * 30 * DAY_MS));
  if (t.includes('date') || has(n, ['tgl', 'date'])) {
    if (has(n, ['birth', 'lahir']))
      return `${randomInt(random, 1980, 2004)}-${pad2(randomInt(random, 1, 12))}-${pad2(randomInt(random, 1, 28))}`;
    return utcDateTime(now - Math.floor(random() * 90 * DAY_MS)).slice(0, 10);
  }
  if (t.includes('int')) return randomInt(random, 1, 100);
  if (has(t, ['decimal', 'float', 'double'])) return Math.round(random() * 100 * 100) / 100;
  return `Sample ${column.name} ${rowIndex + 1}`;
}

/** Three sample rows (row indexes 0, 1, 2) over every column, auto-increment ones included. */
export function previewRows(
  columns: MockColumn[],
  random: RandomSource = Math.random,
  now: number = Date.now(),
  context?: MockTableContext,
): MockRow[] {
  const next = mockRowSource(columns, context, random, now);
  return [0, 1, 2].map((row) => next(row));
}

/** The columns an INSERT names: every column that the server does not number itself. */
export function insertColumns<C extends MockColumn>(columns: C[]): C[] {
  return columns.filter((c) => c.autoIncrement !== true);
}

/** One value as SQL: NULL, a checked plain number, or a text literal escaped for the engine. */
export function mockValueSql(value: MockValue, engine: string): string {
  if (value === null) return 'NULL';
  if (typeof value === 'number') {
    const text = String(value);
    if (!Number.isFinite(value) || !isSqlNumber(text)) throw new Error(`Not a plain number: ${text}`);
    return text;
  }
  return escapeSqlText(value, engine);
}

export interface MockInsertPlan {
  /** The statements in order, each with the number of rows it carries. */
  statements: { sql: string; rows: number }[];
}

/**
 * The INSERT statements for `rowCount` rows, at most MOCK_CHUNK_ROWS rows each. Throws when the
 * count is not a whole number from 1 to MOCK_MAX_ROWS or when no column can be written.
 */
export function buildMockInserts(
  database: string,
  table: string,
  columns: MockColumn[],
  rowCount: number,
  engine: string,
  random: RandomSource = Math.random,
  now: number = Date.now(),
  context?: MockTableContext,
): MockInsertPlan {
  if (!Number.isInteger(rowCount) || rowCount < 1 || rowCount > MOCK_MAX_ROWS) {
    throw new Error(`The row count must be a whole number from 1 to ${MOCK_MAX_ROWS}`);
  }
  const cols = insertColumns(columns);
  if (cols.length === 0) throw new Error('No eligible columns found for insertion');
  const columnList = cols.map((c) => quoteIdent(c.name)).join(', ');
  const head = `INSERT INTO ${quoteIdent(database)}.${quoteIdent(table)} (${columnList}) VALUES \n`;
  const next = mockRowSource(columns, context, random, now);
  const rows: string[] = [];
  for (let i = 0; i < rowCount; i += 1) {
    const row = next(i);
    rows.push(`(${cols.map((c) => mockValueSql(row[c.name], engine)).join(', ')})`);
  }
  const statements: MockInsertPlan['statements'] = [];
  for (let start = 0; start < rows.length; start += MOCK_CHUNK_ROWS) {
    const chunk = rows.slice(start, start + MOCK_CHUNK_ROWS);
    statements.push({ sql: `${head}${chunk.join(',\n')};`, rows: chunk.length });
  }
  return { statements };
}

/** What the query call answers, as far as a run reads it. */
export interface MockExecReply {
  success?: boolean;
  error?: string;
}

/**
 * Sends the statements one after another, each waiting for the previous one, and resolves to the
 * number of rows inserted. The first statement that is not confirmed stops the run with an error
 * that says how many rows went in before it (those rows stay in the table).
 */
export async function runMockInserts(
  plan: MockInsertPlan,
  execute: (sql: string) => Promise<MockExecReply | null | undefined>,
  onProgress?: (inserted: number) => void,
): Promise<number> {
  let inserted = 0;
  for (const statement of plan.statements) {
    let reply: MockExecReply | null | undefined;
    try {
      reply = await execute(statement.sql);
    } catch (error) {
      throw new Error(failedAfter(error instanceof Error ? error.message : String(error), inserted), {
        cause: error,
      });
    }
    if (!reply || reply.success !== true)
      throw new Error(failedAfter(reply?.error || 'the server did not confirm the insert', inserted));
    inserted += statement.rows;
    onProgress?.(inserted);
  }
  return inserted;
}

function failedAfter(message: string, inserted: number): string {
  const rows = inserted === 1 ? '1 row was' : `${inserted} rows were`;
  return `${message} (${rows} inserted before this statement and stay in the table)`;
}

// ---------------------------------------------------------------------------------------------
// The table's keys. Invented values alone break on the tables people really have: a foreign key
// must name a row of its parent, a unique column must not repeat (neither within the run nor
// against the rows already there), and an integer key that the server does not number needs a
// value. The dialog reads the table's indexes and foreign keys, asks the database for the few
// facts these need (the parent's keys, the largest key so far, the values already taken), and the
// row source below uses them.

/** An index row as the structure call lists it (one row per column of an index). */
export interface MockIndexRow {
  Key_name: string;
  Column_name: string;
  Non_unique: number | string;
  Seq_in_index?: number | string;
}

/** One column pair of a foreign key, as the relationships call lists it. */
export interface MockRelation {
  fromTable: string;
  fromColumn: string;
  toTable?: string;
  toColumn?: string | null;
  constraintName?: string;
}

export interface MockForeignKey {
  name: string;
  columns: string[];
  parentTable: string;
  /** The parent's columns in the same order; null where the key names the parent's primary key implicitly. */
  parentColumns: (string | null)[];
}

export interface MockTablePlan {
  foreignKeys: MockForeignKey[];
  /** Foreign keys that are also a unique key of the table: each parent key is used at most once. */
  distinctForeignKeys: string[];
  /** Number columns of a key, counted upward from the largest value in the table. */
  sequenceColumns: string[];
  /** Other columns of a unique key: their values are drawn again (or marked) until unused. */
  distinctColumns: string[];
}

/** What the database answered for a plan. */
export interface MockLookups {
  /** Existing keys of each foreign key's parent, by foreign key name. */
  parentKeys: Record<string, MockValue[][]>;
  /** For distinct foreign keys: the keys the table already uses. */
  usedForeignKeys: Record<string, MockValue[][]>;
  /** The largest value of each sequence column (null for an empty table). */
  maxValues: Record<string, MockValue>;
  /** Values the table already holds in each distinct column. */
  takenValues: Record<string, MockValue[]>;
}

export interface MockTableContext {
  plan: MockTablePlan;
  lookups: MockLookups;
}

/** How many parent keys, and how many taken values of a unique column, one run reads at most. */
export const MOCK_PARENT_KEYS_LIMIT = 10_000;
export const MOCK_TAKEN_VALUES_LIMIT = 100_000;

const NUMBER_TYPE = /int|decimal|numeric|float|double|real|number/i;

function columnNullable(c: MockColumn): boolean {
  if (typeof c.nullable === 'boolean') return c.nullable;
  if (typeof c.isNullable === 'boolean') return c.isNullable;
  if (typeof c.notNull === 'boolean') return !c.notNull;
  return c.primaryKey !== true;
}

/**
 * Reads the table's keys: its foreign keys (from the database's relationships), the number key
 * columns that need values counted upward, and the columns whose values must not repeat.
 */
export function planMockTable(
  table: string,
  columns: MockColumn[],
  indexes: MockIndexRow[] = [],
  relations: MockRelation[] = [],
): MockTablePlan {
  const byName = new Map(columns.map((c) => [c.name, c]));
  const written = new Set(insertColumns(columns).map((c) => c.name));

  const foreignKeys: MockForeignKey[] = [];
  const fkByName = new Map<string, MockForeignKey>();
  for (const r of relations) {
    if (r.fromTable !== table || !r.toTable || !written.has(r.fromColumn)) continue;
    const name = r.constraintName || `${r.toTable}(${r.fromColumn})`;
    let fk = fkByName.get(name);
    if (!fk) {
      fk = { name, columns: [], parentTable: r.toTable, parentColumns: [] };
      fkByName.set(name, fk);
      foreignKeys.push(fk);
    }
    fk.columns.push(r.fromColumn);
    fk.parentColumns.push(r.toColumn ?? null);
  }
  const fkOf = (column: string) => foreignKeys.find((fk) => fk.columns.includes(column));

  // Unique keys: the primary key and every unique index, columns in index order.
  const keys = new Map<string, { seq: number; column: string }[]>();
  for (const row of indexes) {
    if (Number(row.Non_unique) !== 0) continue;
    const list = keys.get(row.Key_name) ?? [];
    list.push({ seq: Number(row.Seq_in_index ?? list.length + 1), column: row.Column_name });
    keys.set(row.Key_name, list);
  }
  const uniqueSets = [...keys.values()].map((list) => list.sort((a, b) => a.seq - b.seq).map((e) => e.column));
  const pkColumns = columns.filter((c) => c.primaryKey === true).map((c) => c.name);
  if (!keys.has('PRIMARY') && pkColumns.length > 0) uniqueSets.unshift(pkColumns);

  const sequenceColumns: string[] = [];
  const distinctColumns: string[] = [];
  const distinctForeignKeys: string[] = [];
  // A whole-number key column that the server does not number gets values counted upward.
  for (const c of columns) {
    if (c.primaryKey === true && c.autoIncrement !== true && /int/i.test(c.type ?? '') && !fkOf(c.name))
      sequenceColumns.push(c.name);
  }
  for (const set of uniqueSets) {
    if (set.some((name) => !byName.has(name) || !written.has(name))) continue; // numbered by the server, or unknown
    const covered = set.some(
      (name) =>
        sequenceColumns.includes(name) ||
        distinctColumns.includes(name) ||
        distinctForeignKeys.includes(fkOf(name)?.name ?? '\0'),
    );
    if (covered) continue;
    const own = set.find((name) => !fkOf(name));
    if (own === undefined) {
      distinctForeignKeys.push(fkOf(set[0])!.name);
    } else if (NUMBER_TYPE.test(byName.get(own)!.type ?? '')) {
      sequenceColumns.push(own);
    } else {
      distinctColumns.push(own);
    }
  }
  return { foreignKeys, distinctForeignKeys, sequenceColumns, distinctColumns };
}

/** Whether the plan needs anything read from the database. */
export function planNeedsLookups(plan: MockTablePlan): boolean {
  return plan.foreignKeys.length + plan.sequenceColumns.length + plan.distinctColumns.length > 0;
}

export const EMPTY_MOCK_LOOKUPS: MockLookups = { parentKeys: {}, usedForeignKeys: {}, maxValues: {}, takenValues: {} };

/** The rows of a query reply (its first result set). */
function replyRows(reply: MockQueryReply | null | undefined): Record<string, unknown>[] {
  if (Array.isArray(reply?.rows)) return reply.rows;
  const first = reply?.results?.[0];
  return Array.isArray(first?.rows) ? first.rows : [];
}

export interface MockQueryReply extends MockExecReply {
  rows?: Record<string, unknown>[];
  results?: { rows?: Record<string, unknown>[] }[];
}

function cellValue(value: unknown): MockValue {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number' || typeof value === 'string') return value;
  return String(value);
}

/**
 * Asks the database what the plan needs. `primaryKeyOf` names a parent's primary-key columns (for
 * a foreign key that names them only implicitly). Throws with the failing read named.
 */
export async function readMockLookups(
  database: string,
  table: string,
  plan: MockTablePlan,
  query: (sql: string) => Promise<MockQueryReply | null | undefined>,
  primaryKeyOf: (parentTable: string) => Promise<string[]>,
): Promise<MockLookups> {
  const lookups: MockLookups = { parentKeys: {}, usedForeignKeys: {}, maxValues: {}, takenValues: {} };
  const from = (name: string) => `${quoteIdent(database)}.${quoteIdent(name)}`;
  const read = async (what: string, sql: string) => {
    const reply = await query(sql);
    if (!reply || reply.success !== true) throw new Error(`Could not read ${what}: ${reply?.error || 'no answer'}`);
    return replyRows(reply);
  };
  const tuples = (rows: Record<string, unknown>[], count: number) =>
    rows.map((r) => Array.from({ length: count }, (_, i) => cellValue(r[`k${i}`])));
  const distinctKeys = (cols: string[], source: string, limit: number) =>
    `SELECT DISTINCT ${cols.map((c, i) => `${quoteIdent(c)} AS ${quoteIdent(`k${i}`)}`).join(', ')} FROM ${from(source)} ` +
    `WHERE ${cols.map((c) => `${quoteIdent(c)} IS NOT NULL`).join(' AND ')} LIMIT ${limit}`;

  for (const fk of plan.foreignKeys) {
    let parentColumns = fk.parentColumns;
    if (parentColumns.some((c) => c === null)) {
      const pk = await primaryKeyOf(fk.parentTable);
      if (pk.length !== fk.columns.length)
        throw new Error(`Could not find the key of "${fk.parentTable}" that ${fk.columns.join(', ')} refers to`);
      parentColumns = parentColumns.map((c, i) => c ?? pk[i]);
    }
    const names = parentColumns as string[];
    lookups.parentKeys[fk.name] = tuples(
      await read(`the keys of "${fk.parentTable}"`, distinctKeys(names, fk.parentTable, MOCK_PARENT_KEYS_LIMIT)),
      names.length,
    );
    if (plan.distinctForeignKeys.includes(fk.name)) {
      lookups.usedForeignKeys[fk.name] = tuples(
        await read(`the keys "${table}" uses`, distinctKeys(fk.columns, table, MOCK_TAKEN_VALUES_LIMIT)),
        fk.columns.length,
      );
    }
  }
  for (const column of plan.sequenceColumns) {
    const rows = await read(
      `the largest ${column}`,
      `SELECT MAX(${quoteIdent(column)}) AS ${quoteIdent('k0')} FROM ${from(table)}`,
    );
    lookups.maxValues[column] = cellValue(rows[0]?.k0);
  }
  for (const column of plan.distinctColumns) {
    const rows = await read(`the values of ${column}`, distinctKeys([column], table, MOCK_TAKEN_VALUES_LIMIT));
    lookups.takenValues[column] = rows.map((r) => cellValue(r.k0));
  }
  return lookups;
}

/** A key for "is this value taken": unique indexes of most collations ignore case. */
const valueKey = (value: MockValue) => String(value).toLowerCase();
const tupleKey = (values: MockValue[]) => JSON.stringify(values.map((v) => (v === null ? null : valueKey(v))));

function shuffled<T>(list: T[], random: RandomSource): T[] {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

/** The first whole number above a column's largest value, as a BigInt (0 for an empty table). */
function sequenceStart(max: MockValue): bigint {
  if (max === null) return 1n;
  const text = String(max).trim();
  if (/^[+-]?\d+$/.test(text)) return BigInt(text) + 1n;
  const n = Number(text);
  if (!Number.isFinite(n)) throw new Error(`Cannot count upward from ${text}`);
  return BigInt(Math.floor(n)) + 1n;
}

/**
 * A text value marked to tell it apart ("-2" before a mail address's at sign, else at the end), within
 * the column's length: cut before the mark, the mark alone in a column too short for more.
 */
function marked(value: string, mark: number, limit: number | null): string {
  const at = value.indexOf('@');
  const whole = at > 0 ? `${value.slice(0, at)}-${mark}${value.slice(at)}` : `${value}-${mark}`;
  if (limit === null || characters(whole).length <= limit) return whole;
  const suffix = `-${mark}`;
  return suffix.length < limit ? fitText(`${value}${suffix}`, limit, suffix) : fitText(String(mark), limit);
}

/** How often a unique column's rule is asked again before its value is marked. */
const DISTINCT_TRIES = 20;

/**
 * A source of whole rows (every column, auto-increment ones as null) that keeps the plan's promises
 * across calls: foreign keys drawn from the parent's keys, sequences counting upward, unique
 * columns never repeating. Throws a clear error where the database cannot give what a row needs.
 */
export function mockRowSource(
  columns: MockColumn[],
  context: MockTableContext | undefined,
  random: RandomSource = Math.random,
  now: number = Date.now(),
): (rowIndex: number) => MockRow {
  const plan = context?.plan;
  const lookups = context?.lookups ?? EMPTY_MOCK_LOOKUPS;
  if (!plan) {
    return (row) => Object.fromEntries(columns.map((c) => [c.name, generateMockValue(c, row, random, now)]));
  }
  const byName = new Map(columns.map((c) => [c.name, c]));
  const fkColumns = new Set(plan.foreignKeys.flatMap((fk) => fk.columns));
  const sequences = new Map(plan.sequenceColumns.map((c) => [c, sequenceStart(lookups.maxValues[c] ?? null)]));
  const taken = new Map(plan.distinctColumns.map((c) => [c, new Set((lookups.takenValues[c] ?? []).map(valueKey))]));
  const pools = new Map<string, MockValue[][]>();
  for (const name of plan.distinctForeignKeys) {
    const used = new Set((lookups.usedForeignKeys[name] ?? []).map(tupleKey));
    pools.set(
      name,
      shuffled(
        (lookups.parentKeys[name] ?? []).filter((t) => !used.has(tupleKey(t))),
        random,
      ),
    );
  }

  const foreignValues = (fk: MockForeignKey): MockValue[] => {
    const keys = lookups.parentKeys[fk.name] ?? [];
    const cols = fk.columns.join(', ');
    if (keys.length === 0) {
      if (fk.columns.every((c) => columnNullable(byName.get(c) ?? { name: c }))) return fk.columns.map(() => null);
      throw new Error(`"${fk.parentTable}" has no rows yet for ${cols} to refer to: add rows there first`);
    }
    const pool = pools.get(fk.name);
    if (!pool) return pick(random, keys);
    const next = pool.pop();
    if (!next) {
      throw new Error(
        `${cols} is unique and "${fk.parentTable}" has no unused keys left for it (fewer rows than asked for)`,
      );
    }
    return next;
  };

  const distinctValue = (c: MockColumn, row: number, seen: Set<string>): MockValue => {
    let value = generateMockValue(c, row, random, now);
    for (let i = 0; i < DISTINCT_TRIES && value !== null && seen.has(valueKey(value)); i += 1)
      value = generateMockValue(c, row, random, now);
    if (value === null) return null;
    if (seen.has(valueKey(value))) {
      const base = String(value);
      const limit = textLengthLimit(c);
      let mark = 2;
      while (seen.has(valueKey(marked(base, mark, limit)))) {
        mark += 1;
        if (limit !== null && String(mark).length > limit)
          throw new Error(`${c.name} (${c.type}) is unique and too short for more distinct values`);
      }
      value = marked(base, mark, limit);
    }
    seen.add(valueKey(value));
    return value;
  };

  return (row) => {
    const out: MockRow = {};
    for (const fk of plan.foreignKeys) {
      const values = foreignValues(fk);
      fk.columns.forEach((c, i) => (out[c] = values[i]));
    }
    for (const c of columns) {
      if (c.autoIncrement === true) {
        out[c.name] = null;
      } else if (fkColumns.has(c.name)) {
        continue;
      } else if (sequences.has(c.name)) {
        const value = sequences.get(c.name)!;
        sequences.set(c.name, value + 1n);
        out[c.name] = value <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(value) : value.toString();
      } else if (taken.has(c.name)) {
        out[c.name] = distinctValue(c, row, taken.get(c.name)!);
      } else {
        out[c.name] = generateMockValue(c, row, random, now);
      }
    }
    return out;
  };
}
