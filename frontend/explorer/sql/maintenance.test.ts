import { describe, expect, test } from 'vitest';
import { maintenanceStatus, readMaintenanceRow, type MaintenanceRow } from './maintenance';

describe('maintenance status', () => {
  test.each<[string, MaintenanceRow[], string]>([
    ['no rows', [], 'success'],
    ['a single OK', [{ Table: 'd.t', Op: 'check', Msg_type: 'status', Msg_text: 'OK' }], 'success'],
    ['up to date', [{ Msg_type: 'status', Msg_text: 'Table is already up to date' }], 'success'],
    ['neither', [{ Msg_type: 'note', Msg_text: "The storage engine for the table doesn't support repair" }], 'warning'],
    ['lower-case field names', [{ msg_type: 'status', msg_text: 'OK' }], 'success'],
    [
      'one error among OKs',
      [
        { Table: 'd.a', Msg_type: 'status', Msg_text: 'OK' },
        { Table: 'd.b', Msg_type: 'Error', Msg_text: "Table 'd.b' doesn't exist" },
        { Table: 'd.b', Msg_type: 'status', Msg_text: 'Operation failed' },
      ],
      'failure',
    ],
    [
      'one warning among OKs',
      [
        { Msg_type: 'status', Msg_text: 'OK' },
        { Msg_type: 'warning', Msg_text: "1 client is using or hasn't closed the table properly" },
      ],
      'warning',
    ],
    [
      'row without text beside a row that is not ok',
      [{ Msg_type: 'status' }, { Msg_type: 'note', Msg_text: 'x' }],
      'warning',
    ],
  ])('%s → %s', (_n, rows, expected) => {
    expect(maintenanceStatus(rows)).toBe(expected);
  });

  test('upper-case names win over lower-case ones', () => {
    expect(readMaintenanceRow({ Table: 'A', table: 'b', Msg_text: 'X', msg_text: 'y' })).toMatchObject({
      table: 'A',
      msgText: 'X',
    });
  });
});
