import { describe, expect, it } from 'vitest';
import {
  existingGroupsOf,
  isSshServerEntry,
  normalizeProfileForSave,
  normalizeProfileForTest,
  engineOfProfile,
  stripSecrets,
  switchProfileEngine,
  type ConnectionForm as ConnectionProfile,
  type EngineId,
} from './profile';

const NEW_PROFILE: ConnectionProfile = {
  name: 'LOCAL',
  environment: 'development',
  type: 'mysql',
  host: '127.0.0.1',
  port: 3306,
  user: 'root',
  password: '',
  database: '',
  useSsh: false,
  sshPort: 22,
};

describe('switchProfileEngine', () => {
  it('moves a new profile to PostgreSQL and back', () => {
    const pg = switchProfileEngine(NEW_PROFILE, 'postgres');
    expect(pg).toMatchObject({
      type: 'postgres',
      port: 5432,
      user: 'postgres',
      database: 'postgres',
      name: 'Local Postgres',
    });
    const back = switchProfileEngine(pg, 'mysql');
    expect(back).toMatchObject({ type: 'mysql', port: 3306, user: 'root', database: 'postgres', name: 'LOCAL' });
  });

  const portCases: [string, number | string, EngineId, number | string][] = [
    ['custom port survives', 3307, 'postgres', 3307],
    ['custom port survives to redis', 3307, 'redis', 3307],
    ['custom port survives to mongodb', 3307, 'mongodb', 3307],
    ['redis port replaced for mysql', 6379, 'mysql', 3306],
    ['redis port replaced for mssql', 6379, 'mssql', 1433],
    ['redis port kept for redis', 6379, 'redis', 6379],
    ['mongo port as text replaced', '27017', 'postgres', 5432],
    ['empty port takes the default', '', 'mssql', 1433],
    ['zero port takes the default', 0, 'mongodb', 27017],
    ['sqlite leaves the port alone', 5432, 'sqlite', 5432],
  ];
  it.each(portCases)('port: %s', (_, port, engine, expected) => {
    expect(switchProfileEngine({ ...NEW_PROFILE, port }, engine).port).toBe(expected);
  });

  const userCases: [string, EngineId, string][] = [
    ['postgres', 'mysql', 'root'],
    ['', 'mysql', 'root'],
    ['alice', 'mysql', 'alice'],
    ['root', 'postgres', 'postgres'],
    ['admin', 'postgres', 'postgres'],
    ['postgres', 'mssql', 'sa'],
    ['', 'mssql', 'sa'],
    ['root', 'mongodb', 'admin'],
    ['', 'mongodb', ''],
    ['alice', 'mongodb', 'alice'],
    ['alice', 'redis', ''],
    ['root', 'sqlite', 'root'],
  ];
  it.each(userCases)('user %j switched to %s becomes %j', (user, engine, expected) => {
    expect(switchProfileEngine({ ...NEW_PROFILE, user }, engine).user).toBe(expected);
  });

  it('applies the database rules per engine', () => {
    expect(switchProfileEngine({ ...NEW_PROFILE, database: '' }, 'mssql').database).toBe('master');
    expect(switchProfileEngine({ ...NEW_PROFILE, database: 'shop' }, 'mssql').database).toBe('shop');
    const mongo = switchProfileEngine({ ...NEW_PROFILE, database: '', authSource: '' }, 'mongodb');
    expect(mongo).toMatchObject({ database: 'admin', authSource: 'admin' });
    expect(switchProfileEngine({ ...NEW_PROFILE, database: 'shop', user: 'bob' }, 'redis')).toMatchObject({
      database: '0',
      user: '',
    });
    expect(switchProfileEngine({ ...NEW_PROFILE, database: 'shop' }, 'sqlite').database).toBe('shop');
  });

  const nameCases: [string, string][] = [
    ['Local SQLite', 'Local Redis'],
    ['Local my stuff', 'Local Redis'],
    ['LOCAL', 'Local Redis'],
    ['LOCALHOST', 'LOCALHOST'],
    ['Localhost', 'Localhost'],
    ['Shop', 'Shop'],
  ];
  it.each(nameCases)('name %j becomes %j', (name, expected) => {
    expect(switchProfileEngine({ ...NEW_PROFILE, name }, 'redis').name).toBe(expected);
  });

  it('fills an empty environment and keeps the rest', () => {
    const p = { ...NEW_PROFILE, environment: '', host: 'db.example', ssl: true, group: 'G', sshHost: 'jump' };
    expect(switchProfileEngine(p, 'sqlite')).toMatchObject({
      environment: 'local',
      host: 'db.example',
      ssl: true,
      group: 'G',
      sshHost: 'jump',
    });
    expect(switchProfileEngine(p, 'postgres').environment).toBe('development');
    expect(switchProfileEngine({ ...p, environment: 'production' }, 'sqlite').environment).toBe('production');
  });
});

describe('normalizeProfileForSave', () => {
  const cases: [EngineId, ConnectionProfile, Partial<ConnectionProfile>][] = [
    ['mysql', { port: '', database: '' }, { port: 3306, database: '' }],
    ['mysql', { port: 'abc', database: 'shop' }, { port: 3306, database: 'shop' }],
    ['mysql', { port: '3310' }, { port: 3310 }],
    ['postgres', { port: 0, database: '' }, { port: 5432, database: 'postgres' }],
    ['mssql', { port: '', database: '' }, { port: 1433, database: 'master' }],
    ['mongodb', { port: '', database: '', authSource: '' }, { port: 27017, database: 'admin', authSource: 'admin' }],
    ['redis', { port: '', database: '' }, { port: 6379, database: '0' }],
    [
      'sqlite',
      { filePath: '', database: '/tmp/a.db', port: '' },
      { filePath: '/tmp/a.db', database: 'main', port: '' },
    ],
    ['sqlite', { filePath: '/data/b.db', database: 'x' }, { filePath: '/data/b.db', database: 'main' }],
  ];
  it.each(cases)('%s %j', (engine, form, expected) => {
    const saved = normalizeProfileForSave({ ...form, type: 'whatever', isSshOnly: true }, engine);
    expect(saved).toMatchObject({ ...expected, type: engine, isSshOnly: false });
  });

  it('fills the environment and keeps secrets and tunnel fields', () => {
    const form = { password: 'p', useSsh: true, sshHost: 'h', sshPassword: 's', environment: '' };
    expect(normalizeProfileForSave(form, 'sqlite').environment).toBe('local');
    expect(normalizeProfileForSave(form, 'redis')).toMatchObject({
      environment: 'development',
      password: 'p',
      sshHost: 'h',
      sshPassword: 's',
    });
    expect(normalizeProfileForSave({ ...form, environment: 'staging' }, 'redis').environment).toBe('staging');
  });
});

describe('normalizeProfileForTest', () => {
  const cases: [EngineId, ConnectionProfile, Partial<ConnectionProfile>][] = [
    ['mysql', { port: '' }, { port: 3306 }],
    ['sqlite', { port: '', database: '/x.db', filePath: '' }, { port: 3306, filePath: '/x.db' }],
    ['redis', { port: '6380' }, { port: 6380 }],
    ['postgres', { port: 'x', database: '' }, { port: 5432, database: '' }],
  ];
  it.each(cases)('%s %j', (engine, form, expected) => {
    expect(normalizeProfileForTest({ ...form, environment: '' }, engine)).toMatchObject({
      ...expected,
      type: engine,
      environment: '',
    });
  });
});

describe('engineOfProfile', () => {
  it.each([
    ['postgresql', 'postgres'],
    ['sqlserver', 'mssql'],
    ['mongo', 'mongodb'],
    ['redis', 'redis'],
    [undefined, 'mysql'],
    ['oracle', 'mysql'],
    ['ssh', 'mysql'],
  ])('%j reads as %s', (type, expected) => {
    expect(engineOfProfile({ type })).toBe(expected);
  });
});

describe('isSshServerEntry', () => {
  const cases: [string, ConnectionProfile, boolean][] = [
    ['type ssh', { type: 'ssh' }, true],
    ['isSshOnly', { type: 'mysql', isSshOnly: true }, true],
    ['mysql with tunnel, no db, port 22', { type: 'mysql', useSsh: true, database: '', port: 22 }, false],
    // Every SQL engine's profile is a database connection, whichever name its type is stored under.
    ['mariadb with sshHost = host', { type: 'mariadb', useSsh: true, host: 'h', sshHost: 'h', port: 3306 }, false],
    ['postgresql with tunnel, port 22', { type: 'postgresql', useSsh: true, database: '', port: 22 }, false],
    ['sqlserver named proxy', { type: 'sqlserver', useSsh: true, host: 'a', sshHost: 'b', name: 'Proxy DB' }, false],
    [
      'mongodb with tunnel, no db, port 22',
      { type: 'mongodb', useSsh: true, database: '', port: 22, host: 'a', sshHost: 'b' },
      true,
    ],
    ['mongodb with a database', { type: 'mongodb', useSsh: true, database: 'x', port: 22 }, false],
    ['redis without tunnel', { type: 'redis', useSsh: false, port: 22 }, false],
    ['redis with sshHost = host', { type: 'redis', useSsh: true, host: 'h', sshHost: 'h', port: 6379 }, true],
    ['unknown type named proxy', { type: 'x', useSsh: true, host: 'a', sshHost: 'b', port: 1, name: 'My Proxy' }, true],
    ['unknown type plain', { type: 'x', useSsh: true, host: 'a', sshHost: 'b', port: 1, name: 'db' }, false],
    ['port 22 as text', { useSsh: true, host: 'a', sshHost: 'b', port: '22' }, true],
  ];
  it.each(cases)('%s', (_, profile, expected) => {
    expect(isSshServerEntry(profile)).toBe(expected);
  });
});

describe('helpers', () => {
  it('stripSecrets drops exactly the five secret fields', () => {
    const p = {
      id: '1',
      name: 'n',
      password: 'a',
      sshPassword: 'b',
      sshPrivateKey: 'c',
      sshPassphrase: 'd',
      uri: 'mongodb://u:p@h',
      user: 'u',
    };
    expect(stripSecrets(p)).toEqual({ id: '1', name: 'n', user: 'u' });
  });
  it('existingGroupsOf trims, drops blanks and repeats', () => {
    expect(existingGroupsOf([{ group: ' B ' }, { group: 'A' }, { group: '' }, {}, { group: 'B' }])).toEqual(['B', 'A']);
  });
});
