import { describe, expect, it } from 'vitest';
import { backupAddressLine, buildBackupFile, filterBackupProfiles, parseBackupText } from './backupFile';

const PROFILES = [
  {
    id: 'a',
    name: 'Shop',
    type: 'mysql',
    host: 'db',
    user: 'u',
    password: 'pw',
    sshPassword: 'sp',
    sshPrivateKey: 'KEY',
    sshPassphrase: 'pp',
  },
  { id: 'b', name: 'Box', type: 'ssh', host: 'h', sshHost: 'h', useSsh: true, isSshOnly: true, sshPassword: 'x' },
  { id: 'c', name: 'Docs', type: 'mongodb', uri: 'mongodb://app:uri-pw@mongo.example/app' },
];
const NOW = new Date(Date.UTC(2026, 0, 2, 23, 59, 58, 7));

describe('buildBackupFile', () => {
  it('writes the fields in order with two-space indentation and a UTC-dated name', () => {
    const { text, fileName } = buildBackupFile(PROFILES, true, NOW);
    expect(fileName).toBe('zorvasql_connections_backup_2026-01-02.json');
    expect(Object.keys(JSON.parse(text))).toEqual([
      'appName',
      'version',
      'exportedAt',
      'includePasswords',
      'totalConnections',
      'connections',
    ]);
    expect(text.split('\n')[1]).toBe('  "appName": "ZorvaSQL Studio",');
    expect(JSON.parse(text)).toMatchObject({
      version: '1.0.0',
      exportedAt: '2026-01-02T23:59:58.007Z',
      totalConnections: 3,
    });
  });

  it.each([
    [false, undefined],
    [true, 'pw'],
  ])('with secrets %s', (include, password) => {
    const parsed = JSON.parse(buildBackupFile(PROFILES, include, NOW).text);
    expect(parsed.includePasswords).toBe(include);
    expect(parsed.connections[0].password).toBe(password);
    for (const field of ['password', 'sshPassword', 'sshPrivateKey', 'sshPassphrase']) {
      expect(field in parsed.connections[0]).toBe(include);
    }
    // A connection URI carries credentials: a secret like the password.
    expect('uri' in parsed.connections[2]).toBe(include);
    expect(parsed.connections[0]).toMatchObject({ id: 'a', name: 'Shop', host: 'db', user: 'u' });
    // The saved list itself is never touched.
    expect(PROFILES[0].password).toBe('pw');
  });
});

describe('parseBackupText', () => {
  it.each([
    ['not json', '{oops', 'Invalid JSON format in the selected backup file.'],
    ['object without connections', '{"appName":"x"}', 'No valid connection profiles found in this backup file.'],
    ['connections not a list', '{"connections":{}}', 'No valid connection profiles found in this backup file.'],
    ['a number', '42', 'No valid connection profiles found in this backup file.'],
    ['null', 'null', 'No valid connection profiles found in this backup file.'],
    ['empty connections', '{"connections":[]}', 'Backup file contains 0 connections.'],
    ['empty array', '[]', 'Backup file contains 0 connections.'],
  ])('%s', (_, text, message) => {
    expect(() => parseBackupText(text, 1)).toThrow(message);
  });

  it('reads a bare array and fills missing ids and names by position', () => {
    const out = parseBackupText('[{"host":"a"},{"id":"k","name":"N"},{"name":""}]', 1700000000000);
    expect(out).toEqual([
      { host: 'a', id: 'conn_1700000000000_0', name: 'Restored Connection 1' },
      { id: 'k', name: 'N' },
      { id: 'conn_1700000000000_2', name: 'Restored Connection 3' },
    ]);
  });

  it('reads the file it wrote', () => {
    const { text } = buildBackupFile(PROFILES, false, NOW);
    expect(parseBackupText(text, 5).map((p) => p.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('backup list rows', () => {
  it.each([
    [{ user: 'u', host: 'h', port: 5 }, 'u@h:5'],
    [{}, 'root@127.0.0.1:3306'],
    [{ type: 'ssh' }, 'root@127.0.0.1:22'],
    [{ type: 'redis', useSsh: true, host: 'x', sshHost: 'x' }, 'root@x:22'],
  ])('%j → %s', (p, line) => {
    expect(backupAddressLine(p)).toBe(line);
  });

  it('searches name, host, group and user, ignoring case', () => {
    const list = [{ name: 'Shop' }, { host: 'SHOP.local' }, { group: ' prod ' }, { user: 'bob' }, { database: 'shop' }];
    expect(filterBackupProfiles(list, ' shop ')).toHaveLength(2);
    expect(filterBackupProfiles(list, 'PROD')).toEqual([{ group: ' prod ' }]);
    expect(filterBackupProfiles(list, '')).toHaveLength(5);
  });
});
