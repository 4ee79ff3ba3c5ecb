// The schema diff dialog's pure parts: selection, search, the script preview and the confirmation text.
import { engineOrDefault, type ConnectionProfile, type SchemaDifference, type SchemaDiffResult } from './deps';

export type Selection = Record<string, boolean>;

/** Every non-destructive item selected, every destructive one not. */
export function safeSelection(result: SchemaDiffResult | null | undefined): Selection {
  const out: Selection = {};
  for (const d of result?.differences ?? []) out[d.id] = !d.destructive;
  return out;
}

export function allSelection(result: SchemaDiffResult | null | undefined): Selection {
  const out: Selection = {};
  for (const d of result?.differences ?? []) out[d.id] = true;
  return out;
}

/** The selected items, always in the order of the result. */
export function selectedItems(result: SchemaDiffResult | null | undefined, selection: Selection): SchemaDifference[] {
  return (result?.differences ?? []).filter((d) => selection[d.id] === true);
}

export function selectedCount(selection: Selection): number {
  return Object.values(selection).filter((v) => v === true).length;
}

const text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));

/** The checklist's search: table, column or kind, lower-cased; blank shows everything. */
export function filterDifferences(differences: SchemaDifference[], search: string): SchemaDifference[] {
  if (search.trim() === '') return differences;
  const q = search.toLowerCase();
  return differences.filter(
    (d) =>
      text(d.table).toLowerCase().includes(q) ||
      text(d.column).toLowerCase().includes(q) ||
      text(d.type).toLowerCase().includes(q),
  );
}

const RULE = '-- ' + '='.repeat(56);

/** The lines that turn foreign-key checks off and back on around the script, in the target engine's own
 *  SQL, so that the copied script runs in that engine's own client. PostgreSQL has no session switch for
 *  them (its checks follow each statement), so a comment stands in their place. */
function keyCheckLines(target: ConnectionProfile | null | undefined): [string, string] {
  switch (engineOrDefault(target?.type).sqlFamily) {
    case 'postgres':
      return ['-- Foreign key checks stay on: PostgreSQL has no switch for them.', '-- End of the statements.'];
    case 'sqlite':
      return ['PRAGMA foreign_keys = OFF;', 'PRAGMA foreign_keys = ON;'];
    default:
      return ['SET FOREIGN_KEY_CHECKS = 0;', 'SET FOREIGN_KEY_CHECKS = 1;'];
  }
}

export interface ScriptNames {
  sourceDatabase: string;
  sourceConnection?: ConnectionProfile | null;
  targetDatabase: string;
  targetConnection?: ConnectionProfile | null;
}

/** The readable synchronisation script of the selected items (the preview and the copied text). */
export function buildSyncScript(
  result: SchemaDiffResult | null | undefined,
  selection: Selection,
  names: ScriptNames,
): string {
  if (!result) return '';
  const items = selectedItems(result, selection);
  if (items.length === 0) return '-- No statements selected for synchronization';
  const [keysOff, keysOn] = keyCheckLines(names.targetConnection);
  const lines = [
    RULE,
    '-- ZorvaSQL Studio Schema Synchronization Script',
    `-- Source: ${names.sourceDatabase} @ ${names.sourceConnection?.name || 'source'}`,
    `-- Target: ${names.targetDatabase} @ ${names.targetConnection?.name || 'target'}`,
    `-- Statements: ${selectedCount(selection)} selected`,
    RULE,
    '',
    keysOff,
    '',
  ];
  for (const d of items) {
    const column = text(d.column);
    lines.push(`-- [${text(d.type)}] on ${text(d.table)}${column ? '.' + column : ''}`);
    lines.push(d.sql);
  }
  lines.push(keysOn);
  return lines.map((l) => l + '\n').join('');
}

export interface SyncConfirmText {
  title: string;
  message: string;
  destructive: boolean;
}

export function syncConfirmText(
  target: ConnectionProfile,
  targetDatabase: string,
  items: SchemaDifference[],
): SyncConfirmText {
  const production = target.environment === 'production';
  const anyDestructive = items.some((d) => d.destructive);
  const n = items.length;
  const message = production
    ? `⚠️ WARNING: TARGET IS PRODUCTION (${target.name || 'target'})!\n\nYou are about to execute ${n} structural changes directly to live production!`
    : `Are you sure you want to synchronize ${n} statements to target database "${targetDatabase}"?` +
      (anyDestructive ? '\n\nNote: Includes destructive operations (DROP TABLE / DROP COLUMN).' : '');
  return {
    title: production ? 'Confirm Production Schema Sync' : 'Confirm Schema Synchronization',
    message,
    destructive: production || anyDestructive,
  };
}

/** The pair a result was computed for; a result belongs to that pair only. */
export function pairKey(sourceId: string, sourceDb: string, targetId: string, targetDb: string): string {
  return JSON.stringify([sourceId, sourceDb, targetId, targetDb]);
}
