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

export type MockColumn = Pick<ColumnInfo, 'name' | 'type' | 'autoIncrement' | 'primaryKey'>;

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
): MockRow[] {
  return [0, 1, 2].map((row) =>
    Object.fromEntries(columns.map((c) => [c.name, generateMockValue(c, row, random, now)])),
  );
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
): MockInsertPlan {
  if (!Number.isInteger(rowCount) || rowCount < 1 || rowCount > MOCK_MAX_ROWS) {
    throw new Error(`The row count must be a whole number from 1 to ${MOCK_MAX_ROWS}`);
  }
  const cols = insertColumns(columns);
  if (cols.length === 0) throw new Error('No eligible columns found for insertion');
  const columnList = cols.map((c) => quoteIdent(c.name)).join(', ');
  const head = `INSERT INTO ${quoteIdent(database)}.${quoteIdent(table)} (${columnList}) VALUES \n`;
  const rows: string[] = [];
  for (let i = 0; i < rowCount; i += 1) {
    rows.push(`(${cols.map((c) => mockValueSql(generateMockValue(c, i, random, now), engine)).join(', ')})`);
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
