// Row-by-row comparison of two tables and the statements that bring the target's rows in line with
// the source. Pure: the dialog reads the rows, this module classifies them and writes the SQL.
import { engineOrDefault, escapeSqlText, quoteIdent } from './deps';

export type Row = Record<string, unknown>;
export type RowDiffType = 'modified' | 'identical' | 'removed' | 'added';

export interface ChangedField {
  field: string;
  sourceVal: unknown;
  targetVal: unknown;
}

export interface RowDifference {
  type: RowDiffType;
  pkVal: string;
  sourceRow?: Row;
  targetRow?: Row;
  changedFields?: ChangedField[];
}

export interface DiffTarget {
  engine: string; // the target connection's type
  database: string;
  table: string;
}

/** Rows read per side. */
export const DIFF_ROW_LIMIT = 500;

/** The key column: the source's first key column, else the target's, else "id". */
export function keyColumnOf(
  sourceColumns: { name?: string; primaryKey?: boolean }[] | undefined,
  targetColumns: { name?: string; primaryKey?: boolean }[] | undefined,
): string {
  const pick = (cols?: { name?: string; primaryKey?: boolean }[]) => cols?.find((c) => c.primaryKey)?.name;
  return pick(sourceColumns) || pick(targetColumns) || 'id';
}

/** The read of one side: at most DIFF_ROW_LIMIT rows, the name with its backticks removed. */
export function selectSql(table: string): string {
  return `SELECT * FROM \`${table.replace(/`/g, '')}\` LIMIT ${DIFF_ROW_LIMIT}`;
}

const asText = (v: unknown): string | null =>
  v === null || v === undefined ? null : typeof v === 'object' ? JSON.stringify(v) : String(v);

/** A decimal's value as sign, digits without leading or trailing zeros, and exponent; null if not a decimal. */
function decimalValue(text: string): string | null {
  const m = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text.trim());
  if (!m || (m[2] === '' && !m[3])) return null;
  const frac = m[3] ?? '';
  let digits = (m[2] + frac).replace(/^0+/, '');
  let exp = Number(m[4] ?? 0) - frac.length;
  if (digits === '') return '0';
  const trailing = digits.length - digits.replace(/0+$/, '').length;
  digits = digits.slice(0, digits.length - trailing);
  exp += trailing;
  return `${m[1] === '-' ? '-' : ''}${digits}e${exp}`;
}

/**
 * Whether two values are the same. Values compare as text, NULL apart from every text; a number and a
 * text compare as decimals, as one engine sends 2.5 where another sends its exact text 2.50.
 */
function sameValue(a: unknown, b: unknown): boolean {
  const ta = asText(a);
  const tb = asText(b);
  if (ta === tb) return true;
  if (ta === null || tb === null) return false;
  if (typeof a === 'number' || typeof b === 'number') {
    const da = decimalValue(ta);
    return da !== null && da === decimalValue(tb);
  }
  return false;
}

function indexRows(rows: Row[], key: string): Map<string, Row> {
  const index = new Map<string, Row>();
  for (const row of rows) {
    const k = asText(row[key]) ?? '';
    if (k === '') continue;
    index.set(k, row); // a later row with the same key takes the earlier one's place
  }
  return index;
}

const visibleFields = (row: Row) => Object.keys(row).filter((f) => !f.startsWith('__'));

/** The target's name with its database; a file's database is always its own schema, whatever the tab shows. */
function qualified(t: DiffTarget): string {
  const engine = engineOrDefault(t.engine);
  const db = engine.fileBased ? engine.defaultDatabase : t.database;
  return `${quoteIdent(db)}.${quoteIdent(t.table)}`;
}

const value = (v: unknown, engine: string) =>
  v === null || v === undefined ? 'NULL' : escapeSqlText(asText(v), engine);

/** LIMIT 1 on UPDATE where the target's engine (through the service) takes it. */
function limitOne(engine: string): string {
  return engineOrDefault(engine).updateLimit ? ' LIMIT 1' : '';
}

export function updateStatement(t: DiffTarget, key: string, pkVal: string, changed: ChangedField[]): string {
  const sets = changed.map((c) => `${quoteIdent(c.field)} = ${value(c.sourceVal, t.engine)}`).join(', ');
  return `UPDATE ${qualified(t)} SET ${sets} WHERE ${quoteIdent(key)} = ${escapeSqlText(pkVal, t.engine)}${limitOne(t.engine)};`;
}

export function insertStatement(t: DiffTarget, row: Row): string {
  const fields = visibleFields(row);
  return `INSERT INTO ${qualified(t)} (${fields.map(quoteIdent).join(', ')}) VALUES (${fields.map((f) => value(row[f], t.engine)).join(', ')});`;
}

/**
 * Classifies every key of both sides. Fields compared: the source row's, then the target row's not yet
 * seen, except names beginning with "__". A field only the target row has is left out of the comparison
 * (the source has no value to give it). Values compare as sameValue does.
 */
export function diffRows(
  sourceRows: Row[],
  targetRows: Row[],
  key: string,
  target: DiffTarget,
): { results: RowDifference[]; sql: string } {
  const source = indexRows(sourceRows, key);
  const dest = indexRows(targetRows, key);
  const results: RowDifference[] = [];
  const statements: string[] = [];
  for (const [pkVal, s] of source) {
    const t = dest.get(pkVal);
    if (!t) {
      results.push({ type: 'removed', pkVal, sourceRow: s });
      statements.push(insertStatement(target, s));
      continue;
    }
    const changed: ChangedField[] = [];
    for (const field of visibleFields(s)) {
      if (!(field in t) || !sameValue(s[field], t[field]))
        changed.push({ field, sourceVal: s[field], targetVal: t[field] });
    }
    if (changed.length) {
      results.push({ type: 'modified', pkVal, sourceRow: s, targetRow: t, changedFields: changed });
      statements.push(updateStatement(target, key, pkVal, changed));
    } else {
      results.push({ type: 'identical', pkVal, sourceRow: s, targetRow: t });
    }
  }
  for (const [pkVal, t] of dest) if (!source.has(pkVal)) results.push({ type: 'added', pkVal, targetRow: t });
  return { results, sql: statements.join('\n') };
}

export type DiffFilter = 'all' | 'modified' | 'removed' | 'added';

export function filterResults(results: RowDifference[], filter: DiffFilter): RowDifference[] {
  return filter === 'all' ? results : results.filter((r) => r.type === filter);
}

export function countResults(results: RowDifference[]): Record<DiffFilter, number> {
  return {
    all: results.length,
    modified: results.filter((r) => r.type === 'modified').length,
    removed: results.filter((r) => r.type === 'removed').length,
    added: results.filter((r) => r.type === 'added').length,
  };
}
