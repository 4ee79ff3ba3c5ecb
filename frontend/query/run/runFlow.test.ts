import { describe, expect, test } from 'vitest';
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
