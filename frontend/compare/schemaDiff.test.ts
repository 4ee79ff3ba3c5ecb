import { describe, expect, it } from 'vitest';
import type { SchemaDiffResult } from '../core';
import {
  buildSyncScript,
  filterDifferences,
  pairKey,
  safeSelection,
  selectedItems,
  syncConfirmText,
} from './schemaDiff';

const result: SchemaDiffResult = {
  differences: [
    { id: 'a', type: 'CREATE_TABLE', table: 'orders', sql: 'CREATE TABLE `orders` (`id` int);', destructive: false },
    {
      id: 'b',
      type: 'DROP_COLUMN',
      table: 'users',
      column: 'legacy',
      sql: 'ALTER TABLE `users` DROP COLUMN `legacy`;',
      destructive: true,
    },
    { id: 'c', type: 'DROP_TABLE', table: 'old_log', sql: 'DROP TABLE `old_log`;', destructive: true },
  ],
  stats: {},
};
const names = { sourceDatabase: 'src', sourceConnection: { name: 'Dev' }, targetDatabase: 'tgt', targetConnection: {} };

describe('schema diff selection and script', () => {
  it('starts with the safe items and keeps the result order whatever the selection order', () => {
    expect(safeSelection(result)).toEqual({ a: true, b: false, c: false });
    expect(selectedItems(result, { c: true, a: true }).map((d) => d.id)).toEqual(['a', 'c']);
  });

  it('writes the script with its header, the key switch and one comment per item', () => {
    expect(buildSyncScript(result, { c: true, b: true }, names)).toBe(
      '-- ' +
        '='.repeat(56) +
        '\n' +
        '-- ZorvaSQL Studio Schema Synchronization Script\n' +
        '-- Source: src @ Dev\n' +
        '-- Target: tgt @ target\n' +
        '-- Statements: 2 selected\n' +
        '-- ' +
        '='.repeat(56) +
        '\n\n' +
        'SET FOREIGN_KEY_CHECKS = 0;\n\n' +
        '-- [DROP_COLUMN] on users.legacy\nALTER TABLE `users` DROP COLUMN `legacy`;\n' +
        '-- [DROP_TABLE] on old_log\nDROP TABLE `old_log`;\n' +
        'SET FOREIGN_KEY_CHECKS = 1;\n',
    );
    expect(buildSyncScript(result, {}, names)).toBe('-- No statements selected for synchronization');
    expect(buildSyncScript(null, { a: true }, names)).toBe('');
  });

  it.each([
    ['postgres', '-- Foreign key checks stay on: PostgreSQL has no switch for them.', '-- End of the statements.'],
    ['sqlite', 'PRAGMA foreign_keys = OFF;', 'PRAGMA foreign_keys = ON;'],
    ['mysql', 'SET FOREIGN_KEY_CHECKS = 0;', 'SET FOREIGN_KEY_CHECKS = 1;'],
  ])("writes the key switch in the %s target's own SQL", (type, off, on) => {
    const script = buildSyncScript(result, { a: true }, { ...names, targetConnection: { type } });
    const lines = script.split('\n');
    expect(lines[7]).toBe(off);
    expect(lines.at(-2)).toBe(on);
    if (type !== 'mysql') expect(script).not.toContain('FOREIGN_KEY_CHECKS');
  });

  it('searches table, column and kind; a blank search shows all', () => {
    expect(filterDifferences(result.differences, 'drop').map((d) => d.id)).toEqual(['b', 'c']);
    expect(filterDifferences(result.differences, 'LEG').map((d) => d.id)).toEqual(['b']);
    expect(filterDifferences(result.differences, '   ')).toHaveLength(3);
  });

  it('asks more firmly for production targets and destructive items', () => {
    const plain = syncConfirmText({ name: 'Stage', environment: 'staging' }, 'tgt', [result.differences[0]]);
    expect(plain).toEqual({
      title: 'Confirm Schema Synchronization',
      message: 'Are you sure you want to synchronize 1 statements to target database "tgt"?',
      destructive: false,
    });
    const drop = syncConfirmText({ name: 'Stage' }, 'tgt', result.differences);
    expect(drop.destructive).toBe(true);
    expect(drop.message).toContain('\n\nNote: Includes destructive operations (DROP TABLE / DROP COLUMN).');
    const prod = syncConfirmText({ name: 'Live', environment: 'production' }, 'tgt', [result.differences[0]]);
    expect(prod.title).toBe('Confirm Production Schema Sync');
    expect(prod.destructive).toBe(true);
    expect(prod.message).toBe(
      '⚠️ WARNING: TARGET IS PRODUCTION (Live)!\n\nYou are about to execute 1 structural changes directly to live production!',
    );
  });

  it('a result is bound to its pair: any change of side gives another key', () => {
    const base = pairKey('c1', 'a', 'c2', 'b');
    expect(pairKey('c1', 'a', 'c2', 'b')).toBe(base);
    for (const other of [
      pairKey('c3', 'a', 'c2', 'b'),
      pairKey('c1', 'x', 'c2', 'b'),
      pairKey('c1', 'a', 'c1', 'b'),
      pairKey('c1', 'a', 'c2', 'y'),
    ])
      expect(other).not.toBe(base);
  });
});
