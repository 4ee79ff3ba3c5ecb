import { describe, expect, test } from 'vitest';
import { addHistoryEntry, readHistory, HISTORY_KEY } from './history';

describe('history', () => {
  test('41 runs keep 40; a rerun moves to the top once', () => {
    for (let i = 0; i < 41; i++) addHistoryEntry({ sql: `SELECT ${i}`, status: 'ok', duration: 1, rows: 1 });
    let list = readHistory();
    expect(list).toHaveLength(40);
    expect(list[0].sql).toBe('SELECT 40');
    expect(list.some((e) => e.sql === 'SELECT 0')).toBe(false);
    addHistoryEntry({ sql: '  SELECT 5 ', status: 'error', duration: 0 });
    list = readHistory();
    expect(list).toHaveLength(40);
    expect(list[0]).toMatchObject({ sql: 'SELECT 5', status: 'error', duration: 0 });
    expect(list[0].rows).toBeUndefined();
    expect(list.filter((e) => e.sql === 'SELECT 5')).toHaveLength(1);
  });

  test('two tabs writing keep each other’s entries', () => {
    addHistoryEntry({ sql: 'tab A', status: 'ok', duration: 1 });
    addHistoryEntry({ sql: 'tab B', status: 'ok', duration: 1 });
    expect(readHistory().map((e) => e.sql)).toEqual(['tab B', 'tab A']);
  });

  test.each(['not json', '{"a":1}', '[1, null, {"sql": 3}]'])('a broken store reads as empty: %s', (raw) => {
    localStorage.setItem(HISTORY_KEY, raw);
    expect(readHistory()).toEqual([]);
  });

  test('a refused write still answers the list', () => {
    const storage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    const out = addHistoryEntry({ sql: 'x', status: 'ok', duration: 1 }, storage);
    expect(out).toMatchObject({ stored: false, list: [{ sql: 'x' }] });
  });
});
