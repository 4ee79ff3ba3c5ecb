import { describe, expect, test } from 'vitest';
import type { AdvisorReport, ServerProcess } from '../core';
import {
  advisorScore,
  formatBytes,
  formatVariableValue,
  toggleSection,
  variableHint,
  wastedSpace,
} from './advisorModel';
import {
  filterProcesses,
  formatUptime,
  isLongRunning,
  monitorConnectionFields,
  nextSort,
  sortProcesses,
} from './monitorModel';

describe('formatUptime', () => {
  test.each([
    [90061, '1d 1h 1m 1s'],
    [3600, '1h'],
    [59, '59s'],
    [86400, '1d'],
    [61, '1m 1s'],
    [0, '0s'],
    [undefined, '0s'],
    ['abc', '0s'],
    ['7200', '2h'],
    [-5, '0s'],
    [172800 + 5, '2d 5s'],
  ])('%s → %s', (value, text) => expect(formatUptime(value)).toBe(text));
});

const rows: ServerProcess[] = [
  {
    id: 7,
    user: 'app',
    host: '10.0.0.5:5123',
    db: 'shop',
    command: 'Query',
    time: 12,
    state: 'Sending data',
    info: 'SELECT * FROM Orders',
  },
  { id: '12', user: 'Root', host: 'localhost', db: null, command: 'Sleep', time: 3, state: '', info: null },
  {
    id: 3,
    user: 'report',
    host: 'db box',
    db: 'crm',
    command: 'Sleep',
    time: 'x' as unknown as number,
    state: 'locked orders',
    info: '',
  },
  {
    id: 40,
    user: 'app',
    host: '10.0.0.6',
    db: 'shop',
    command: 'Query',
    time: 10,
    state: null,
    info: 'UPDATE t SET a = 1',
  },
];
const ids = (list: ServerProcess[]) => list.map((p) => String(p.id));

describe('process filter', () => {
  test.each([
    ['', ['7', '12', '3', '40']],
    ['   ', ['7', '12', '3', '40']],
    ['ORDERS', ['7']], // info, case-insensitive; "locked orders" is state and not searched
    ['root', ['12']],
    ['12', ['7', '12']], // id "12", and host "…:5123"
    [' box', ['3']], // a leading blank is kept
    ['sleep', ['12', '3']],
    ['10.0.0', ['7', '40']],
    ['sending', []], // state only
    ['40', ['40']], // id only; no time is searched
  ])('"%s"', (search, expected) => {
    expect(ids(filterProcesses(rows, search))).toEqual(expected);
  });
});

describe('process sort', () => {
  test('clicks: time flips, then user ascending, then id descending', () => {
    let sort = { key: 'time' as const, dir: 'desc' as const } as {
      key: Parameters<typeof nextSort>[1];
      dir: 'asc' | 'desc';
    };
    expect(ids(sortProcesses(rows, sort.key, sort.dir))).toEqual(['7', '40', '12', '3']);
    sort = nextSort(sort, 'time');
    expect(sort).toEqual({ key: 'time', dir: 'asc' });
    expect(ids(sortProcesses(rows, sort.key, sort.dir))).toEqual(['3', '12', '40', '7']);
    sort = nextSort(sort, 'user');
    expect(sort).toEqual({ key: 'user', dir: 'asc' });
    expect(ids(sortProcesses(rows, sort.key, sort.dir))).toEqual(['7', '40', '3', '12']); // ties keep reply order
    sort = nextSort(sort, 'id');
    expect(sort).toEqual({ key: 'id', dir: 'desc' });
    expect(ids(sortProcesses(rows, sort.key, sort.dir))).toEqual(['40', '12', '7', '3']);
  });
  test('missing text sorts as empty and the input is not reordered', () => {
    const copy = [...rows];
    expect(ids(sortProcesses(rows, 'db', 'asc'))).toEqual(['12', '3', '7', '40']);
    expect(rows).toEqual(copy);
  });
  test('a time of exactly 10 is not a long query; 11 is', () => {
    expect(isLongRunning({ id: 1, time: 10 })).toBe(false);
    expect(isLongRunning({ id: 1, time: 11 })).toBe(true);
    expect(isLongRunning({ id: 1, time: '11' as unknown as number })).toBe(true);
  });
  test('the monitor sends the fourteen address fields in order and never the type', () => {
    const sent = monitorConnectionFields({
      id: 'c1',
      name: 'N',
      type: 'mysql',
      host: 'h',
      port: 3306,
      user: 'u',
      password: 'p',
      ssl: true,
    } as never);
    expect(Object.keys(sent)).toEqual([
      'id',
      'name',
      'host',
      'port',
      'user',
      'password',
      'database',
      'useSsh',
      'sshHost',
      'sshPort',
      'sshUsername',
      'sshPassword',
      'sshPrivateKey',
      'sshPassphrase',
    ]);
    expect(sent).not.toHaveProperty('type');
  });
});

const frag = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ TABLE_SCHEMA: 's', TABLE_NAME: `t${i}`, DATA_LENGTH: 100, DATA_FREE: 10 }));
const idx = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ object_schema: 's', object_name: 't', index_name: `i${i}` }));
const users = (n: number) => Array.from({ length: n }, (_, i) => ({ user: `u${i}`, host: '%' }));
const note = { error: 'Performance Schema is off' };

describe('advisorScore', () => {
  test.each<[string, AdvisorReport | null, number, string]>([
    ['no report', null, 100, 'Excellent Health'],
    ['no findings', { fragmentation: [], missingIndexes: [], security: [] }, 100, 'Excellent Health'],
    ['two fragmented tables', { fragmentation: frag(2) }, 90, 'Excellent Health'],
    ['three fragmented tables', { fragmentation: frag(3) }, 85, 'Good • Minor Tweaks'],
    ['mixed', { fragmentation: frag(2), missingIndexes: idx(3), security: users(1) }, 68, 'Needs Attention'],
    ['four indexes cost 15', { missingIndexes: idx(4) }, 85, 'Good • Minor Tweaks'],
    [
      'all at their caps',
      { fragmentation: frag(9), missingIndexes: idx(9), security: users(9) },
      40,
      'Action Required',
    ],
    ['note rows count for nothing', { missingIndexes: [note], security: [note, note] }, 100, 'Excellent Health'],
    ['75 is good', { fragmentation: frag(3), security: users(1) }, 75, 'Good • Minor Tweaks'],
    ['60 needs attention', { fragmentation: frag(4), security: users(2) }, 60, 'Needs Attention'],
    ['59 is action', { fragmentation: frag(4), security: users(2), missingIndexes: idx(1) }, 56, 'Action Required'],
  ])('%s', (_name, report, score, label) => {
    expect(advisorScore(report)).toMatchObject({ score, label });
  });
  test('wasted space sums DATA_FREE, text counting as 0', () => {
    expect(wastedSpace({ fragmentation: [{ DATA_FREE: '1024' }, { DATA_FREE: 'n/a' }, { DATA_FREE: 512 }, {}] })).toBe(
      1536,
    );
  });
});

describe('formatBytes and variables', () => {
  test.each([
    [512, '512.00 B'],
    [1536, '1.50 KB'],
    [1048576, '1.00 MB'],
    [1023, '1023.00 B'],
    [1024, '1.00 KB'],
    ['0', '0 B'],
    ['', '0 B'],
    [-4, '0 B'],
    [null, '0 B'],
    ['abc', '0 B'],
    [0.5, '0.50 B'],
    [1024 ** 4, '1.00 TB'],
    [1024 ** 5, '1024.00 TB'],
  ])('%s → %s', (value, text) => expect(formatBytes(value)).toBe(text));

  test.each([
    ['max_connections', '151', { display: '151' }],
    ['innodb_buffer_pool_size', '134217728', { display: '128.00 MB', detail: '134,217,728 bytes' }],
    ['query_cache_size', '', { display: '0 B', detail: '0 bytes' }],
    ['performance_schema', 'OFF', { display: 'OFF' }],
    ['table_open_cache', 2000, { display: '2,000' }],
    ['shared_buffers', '134217728', { display: '128.00 MB', detail: '134,217,728 bytes' }],
    ['checkpoint_completion_target', '0.9', { display: '0.9' }],
    ['autovacuum', 'on', { display: 'on' }],
  ])('%s = %s', (name, value, expected) => expect(formatVariableValue(name, value)).toEqual(expected));

  test('hints', () => {
    expect(variableHint('max_connections')).toBe('Max concurrent client connections permitted by the server.');
    expect(variableHint('performance_schema')).toBe('Standard runtime variable');
    expect(variableHint('shared_buffers')).toMatch(/^PostgreSQL cache/);
  });
  test('a card filters to its section and a second click shows all again', () => {
    expect(toggleSection('all', 'indexes')).toBe('indexes');
    expect(toggleSection('indexes', 'indexes')).toBe('all');
    expect(toggleSection('indexes', 'security')).toBe('security');
  });
});
