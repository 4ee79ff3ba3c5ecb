// Every SQL text the explorer and the Objects view send. Names go through
// quoteIdent; tokens written bare (character sets, collations, maintenance verbs)
// are checked against their fixed lists here, when the text is built.

import { quoteIdent } from '../deps';

export const CHARSETS = [
  { value: 'utf8mb4', label: 'utf8mb4 (Recommended)' },
  { value: 'utf8', label: 'utf8' },
  { value: 'latin1', label: 'latin1' },
] as const;

export const COLLATIONS = [
  { value: 'utf8mb4_unicode_ci', label: 'utf8mb4_unicode_ci' },
  { value: 'utf8mb4_general_ci', label: 'utf8mb4_general_ci' },
  { value: 'utf8mb4_0900_ai_ci', label: 'utf8mb4_0900_ai_ci' },
] as const;

export const DEFAULT_CHARSET = 'utf8mb4';
export const DEFAULT_COLLATION = 'utf8mb4_unicode_ci';

export const MAINTENANCE_ACTIONS = ['ANALYZE', 'CHECK', 'OPTIMIZE', 'REPAIR'] as const;
export type MaintenanceAction = (typeof MAINTENANCE_ACTIONS)[number];

export class SqlTokenError extends Error {}

function checkToken(kind: string, value: string, allowed: readonly string[]): string {
  if (!allowed.includes(value)) throw new SqlTokenError(`Unsupported ${kind}: ${value}`);
  return value;
}

export function checkCharset(cs: string): string {
  return checkToken(
    'character set',
    cs,
    CHARSETS.map((c) => c.value),
  );
}
export function checkCollation(co: string): string {
  return checkToken(
    'collation',
    co,
    COLLATIONS.map((c) => c.value),
  );
}
export function checkMaintenanceAction(a: string): MaintenanceAction {
  return checkToken('maintenance action', a, MAINTENANCE_ACTIONS) as MaintenanceAction;
}

/** "ANALYZE" → "Analyze". */
export function actionLabel(a: MaintenanceAction): string {
  return a.charAt(0) + a.slice(1).toLowerCase();
}

const q = quoteIdent;
const qualified = (db: string, t: string) => `${q(db)}.${q(t)}`;
const fkWrapped = (stmt: string) => `SET FOREIGN_KEY_CHECKS = 0; ${stmt}; SET FOREIGN_KEY_CHECKS = 1;`;

export const sqlCreateDatabase = (name: string, charset: string, collation: string) =>
  `CREATE DATABASE ${q(name.trim())} CHARACTER SET ${checkCharset(charset)} COLLATE ${checkCollation(collation)};`;

export const sqlAlterDatabase = (db: string, charset: string, collation: string) =>
  `ALTER DATABASE ${q(db)} CHARACTER SET ${checkCharset(charset)} COLLATE ${checkCollation(collation)};`;

export const sqlDropDatabase = (db: string) => `DROP DATABASE ${q(db)};`;

export const sqlEmptyTable = (db: string, t: string) => fkWrapped(`DELETE FROM ${qualified(db, t)}`);
export const sqlTruncateTable = (db: string, t: string) => fkWrapped(`TRUNCATE TABLE ${qualified(db, t)}`);
export const sqlDropTable = (db: string, t: string) => fkWrapped(`DROP TABLE ${qualified(db, t)}`);

/** Drop of several tables of one database in one statement (Objects view). */
export function sqlDropTables(db: string, tables: string[]): string {
  if (tables.length === 0) throw new SqlTokenError('No tables to drop');
  return fkWrapped(`DROP TABLE IF EXISTS ${tables.map((t) => qualified(db, t)).join(', ')}`);
}

export const sqlCopyStructure = (db: string, newName: string, srcDb: string, src: string) =>
  `CREATE TABLE ${qualified(db, newName.trim())} LIKE ${qualified(srcDb, src)};`;

/** The rows of `src` into its copy: all columns, or only `columns` (a generated column takes no value). */
export function sqlCopyData(db: string, newName: string, srcDb: string, src: string, columns?: string[]): string {
  const target = qualified(db, newName.trim());
  if (!columns) return fkWrapped(`INSERT INTO ${target} SELECT * FROM ${qualified(srcDb, src)}`);
  const list = columns.map(q).join(', ');
  return fkWrapped(`INSERT INTO ${target} (${list}) SELECT ${list} FROM ${qualified(srcDb, src)}`);
}

export const sqlRenameTable = (db: string, oldName: string, newName: string) =>
  `RENAME TABLE ${qualified(db, oldName)} TO ${qualified(db, newName.trim())};`;

export function sqlMaintainTables(action: string, db: string, tables: string[]): string {
  const verb = checkMaintenanceAction(action);
  if (tables.length === 0) throw new SqlTokenError('No tables to maintain');
  return `${verb} TABLE ${tables.map((t) => qualified(db, t)).join(', ')};`;
}

/** Lists tables and views with their kind (`Table_type`: "BASE TABLE" or "VIEW"). */
export const sqlShowFullTables = (db: string) => `SHOW FULL TABLES FROM ${q(db)};`;
export const sqlShowCreateTable = (t: string) => `SHOW CREATE TABLE ${q(t)};`;

export type GenerateKind = 'select' | 'insert' | 'update' | 'delete';

export const GENERATE_ITEMS: { kind: GenerateKind; label: string; toast: string }[] = [
  { kind: 'select', label: 'SELECT Statement', toast: 'SELECT query copied to clipboard' },
  { kind: 'insert', label: 'INSERT Statement', toast: 'INSERT template copied to clipboard' },
  { kind: 'update', label: 'UPDATE Statement', toast: 'UPDATE template copied to clipboard' },
  { kind: 'delete', label: 'DELETE Statement', toast: 'DELETE template copied to clipboard' },
];

export function sqlGenerate(kind: GenerateKind, db: string, t: string): string {
  const name = qualified(db, t);
  switch (kind) {
    case 'select':
      return `SELECT * FROM ${name} LIMIT 100;`;
    case 'insert':
      return `INSERT INTO ${name} () VALUES ();`;
    case 'update':
      return `UPDATE ${name}\nSET column_name = value\nWHERE condition;`;
    case 'delete':
      return `DELETE FROM ${name}\nWHERE condition;`;
  }
}

/**
 * Table names of a SHOW [FULL] TABLES reply: the first value of each row, in order.
 * Rows whose `Table_type` says anything but "BASE TABLE" (views, sequences) are left out.
 */
export function tableNamesFromRows(rows: Record<string, unknown>[] | undefined): string[] {
  const out: string[] = [];
  for (const row of rows ?? []) {
    const first = Object.values(row ?? {})[0];
    const kind = row?.Table_type;
    if (kind !== undefined && kind !== null && String(kind).toUpperCase() !== 'BASE TABLE') continue;
    if (first !== undefined && first !== null) out.push(String(first));
  }
  return out;
}
