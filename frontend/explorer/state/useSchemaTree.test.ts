import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { useSchemaTree, type SchemaTreeInput } from './useSchemaTree';
import { deferred, fakeApi } from './testFakes';
import type { ConnectionProfile } from '../deps';
import type { SchemaObjects } from './records';

const mysql: ConnectionProfile = { id: 'c1', name: 'Local', type: 'mysql' };
const redis: ConnectionProfile = { id: 'r1', name: 'Cache', type: 'redis' };
const mongo: ConnectionProfile = { id: 'm1', name: 'Docs', type: 'mongodb' };

function setup(api: ReturnType<typeof fakeApi>, extra: Partial<SchemaTreeInput> = {}) {
  const cb = { onSelectConnection: vi.fn(), onSelectDatabase: vi.fn(), onSelectTable: vi.fn(), onRefresh: vi.fn() };
  const initial: SchemaTreeInput = {
    activeConnection: null,
    activeDatabase: '',
    schemaObjects: null,
    ...cb,
    api,
    ...extra,
  };
  const hook = renderHook((props: SchemaTreeInput) => useSchemaTree(props), { initialProps: initial });
  return { ...hook, cb, initial };
}

describe('database lists per engine', () => {
  test('redis lists db0..db15 without a request; expanding db7 asks for 200 keys of database 7', async () => {
    const api = fakeApi({
      getRedisKeys: async () => ({ success: true, keys: [{ key: 'session:1', ttl: 60, type: 'string' }] }),
    });
    const { result } = setup(api);
    await act(async () => result.current.nodes.openConnection(redis));
    expect(result.current.lists.connDatabasesMap.r1).toEqual(Array.from({ length: 16 }, (_, i) => `db${i}`));
    expect(api.getDatabases).not.toHaveBeenCalled();
    await act(async () => result.current.nodes.toggleDatabase(redis, 'db7'));
    expect(api.getRedisKeys).toHaveBeenCalledWith(redis, 7, '*', 200);
    expect(result.current.objects.dbObjectsMap['r1:db7']).toEqual({
      tables: [{ name: 'session:1', rows: 60, engine: 'STRING' }],
      views: [],
      functions: [],
      procedures: [],
    });
  });

  test('mongo asks its own calls and maps collections', async () => {
    const api = fakeApi({
      getMongoDatabases: async () => ({ success: true, databases: ['app'] }),
      getMongoCollections: async () => ({ success: true, collections: [{ name: 'users', count: 3, size: 900 }] }),
    });
    const { result } = setup(api);
    await act(async () => result.current.nodes.openConnection(mongo));
    expect(result.current.lists.connDatabasesMap.m1).toEqual(['app']);
    await act(async () => result.current.nodes.toggleDatabase(mongo, 'app'));
    expect(result.current.objects.dbObjectsMap['m1:app'].tables).toEqual([
      { name: 'users', rows: 3, dataLength: 900, engine: 'Collection' },
    ]);
  });

  test.each([
    ['success without a list', async () => ({ success: true }), 'Failed loading databases'],
    ['failure with a text', async () => ({ success: false, error: 'Access denied' }), 'Access denied'],
    [
      'thrown error',
      async () => {
        throw new Error('Failed to fetch');
      },
      'Failed to fetch',
    ],
    [
      'thrown without message',
      async () => {
        throw new Error('');
      },
      'Connection error',
    ],
  ])('%s → "%s", and the next opening tries again', async (_n, reply, text) => {
    const api = fakeApi({ getDatabases: reply });
    const { result } = setup(api);
    await act(async () => result.current.nodes.openConnection(mysql));
    expect(result.current.lists.connErrorMap.c1).toBe(text);
    expect(result.current.lists.connDatabasesMap.c1).toBeUndefined();
    expect(result.current.lists.connLoadingMap.c1).toBe(false);
    await act(async () => result.current.nodes.closeConnection(mysql));
    await act(async () => result.current.nodes.openConnection(mysql));
    expect(api.getDatabases).toHaveBeenCalledTimes(2);
  });

  test('a profile without an id is inert', async () => {
    const api = fakeApi();
    const { result, cb } = setup(api);
    await act(async () => {
      result.current.nodes.openConnection({ name: 'x', type: 'mysql' });
      await result.current.nodes.toggleDatabase({ name: 'x', type: 'mysql' }, 'db');
    });
    expect(result.current.open.expandedConns.size).toBe(0);
    expect(result.current.open.expandedDbs.size).toBe(0);
    expect(cb.onSelectConnection).not.toHaveBeenCalled();
  });
});

describe('object cache', () => {
  test('a database with tables is fetched once; one without tables at every expansion', async () => {
    const replies: Record<string, SchemaObjects> = {
      shop: { success: true, tables: [{ name: 'orders' }], views: [{ name: 'v' }] },
      empty: { success: true, tables: [] },
    };
    const api = fakeApi({ getSchemaObjects: async (_c: unknown, db: string) => replies[db] });
    const { result } = setup(api, { activeConnection: mysql });
    for (let i = 0; i < 2; i++) {
      await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
      await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
      await act(async () => result.current.nodes.toggleDatabase(mysql, 'empty'));
      await act(async () => result.current.nodes.toggleDatabase(mysql, 'empty'));
    }
    const dbs = api.getSchemaObjects.mock.calls.map((c) => c[1]);
    expect(dbs.filter((d) => d === 'shop')).toHaveLength(1);
    expect(dbs.filter((d) => d === 'empty')).toHaveLength(2);
    expect(result.current.objects.dbObjectsMap['c1:shop']).toEqual({
      tables: [{ name: 'orders' }],
      views: [{ name: 'v' }],
      functions: [],
      procedures: [],
    });
  });

  test('expanding opens the Tables folder; collapsing keeps the folder keys', async () => {
    const api = fakeApi({ getSchemaObjects: async () => ({ success: true, tables: [{ name: 't' }] }) });
    const { result } = setup(api, { activeConnection: mysql });
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    act(() => result.current.open.setExpandedFolders((s) => new Set(s).add('c1:shop:views')));
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    expect(result.current.open.expandedDbs.has('c1:shop')).toBe(false);
    expect([...result.current.open.expandedFolders].sort()).toEqual(['c1:shop:tables', 'c1:shop:views']);
  });

  test('toggling a database of another connection makes it active', async () => {
    const api = fakeApi({ getSchemaObjects: async () => ({ success: true, tables: [{ name: 't' }] }) });
    const other: ConnectionProfile = { id: 'c2', type: 'mysql' };
    const { result, cb } = setup(api, { activeConnection: mysql, activeDatabase: 'a' });
    await act(async () => result.current.nodes.toggleDatabase(other, 'b'));
    expect(cb.onSelectConnection).toHaveBeenCalledWith(other);
    expect(cb.onSelectDatabase).toHaveBeenCalledWith('b');
  });

  test('a failed or thrown object load changes nothing and clears the loading mark', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    let n = 0;
    const api = fakeApi({
      getSchemaObjects: async () => {
        n += 1;
        if (n === 1) return { success: false, error: 'x' };
        throw new Error('down');
      },
    });
    const { result } = setup(api, { activeConnection: mysql });
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    expect(result.current.objects.dbObjectsMap['c1:shop']).toBeUndefined();
    expect(result.current.objects.loadingDbs.size).toBe(0);
    expect(err).toHaveBeenCalledWith('Failed fetching schema objects:', expect.any(Error));
  });

  test('a stale reply landing after a newer one cannot bring back a dropped table', async () => {
    const first = deferred<SchemaObjects>();
    const second = deferred<SchemaObjects>();
    const pending = [first, second];
    const api = fakeApi({ getSchemaObjects: () => pending.shift()!.promise });
    const { result } = setup(api, { activeConnection: mysql });
    let a!: Promise<void>, b!: Promise<void>;
    act(() => {
      a = result.current.objects.refreshDbObjects(mysql, 'shop');
      b = result.current.objects.refreshDbObjects(mysql, 'shop');
    });
    await act(async () => {
      second.resolve({ success: true, tables: [{ name: 'kept' }] });
      await b;
    });
    await act(async () => {
      first.resolve({ success: true, tables: [{ name: 'kept' }, { name: 'dropped' }] });
      await a;
    });
    expect(result.current.objects.dbObjectsMap['c1:shop'].tables.map((t) => t.name)).toEqual(['kept']);
  });

  test('refreshing a database announces that its schema may have changed (completion reads it again)', async () => {
    const seen: unknown[] = [];
    const onChange = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('zorva:schema-changed', onChange);
    const { result } = setup(fakeApi({ getSchemaObjects: async () => ({ success: true, tables: [] }) }), {
      activeConnection: mysql,
    });
    await act(async () => result.current.objects.refreshDbObjects(mysql, 'shop'));
    window.removeEventListener('zorva:schema-changed', onChange);
    expect(seen).toEqual([{ connectionId: 'c1', database: 'shop' }]);
  });

  test('DDL announced elsewhere (a query tab) reloads the cached databases it concerns, once', async () => {
    let functions: { name: string }[] = [];
    const api = fakeApi({
      getSchemaObjects: async () => ({ success: true, tables: [{ name: 't' }], functions: [...functions] }),
    });
    const other: ConnectionProfile = { id: 'c2', name: 'Other', type: 'mysql' };
    const { result } = setup(api, { activeConnection: mysql });
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'shop'));
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'hr'));
    await act(async () => result.current.nodes.toggleDatabase(other, 'shop'));
    expect(result.current.objects.dbObjectsMap['c1:shop'].functions).toEqual([]);
    api.getSchemaObjects.mockClear();

    functions = [{ name: 'add_tax' }];
    await act(async () => {
      window.dispatchEvent(
        new CustomEvent('zorva:schema-changed', { detail: { connectionId: 'c1', database: 'shop' } }),
      );
    });
    await waitFor(() =>
      expect(result.current.objects.dbObjectsMap['c1:shop'].functions).toEqual([{ name: 'add_tax' }]),
    );
    expect(api.getSchemaObjects.mock.calls.map((c) => [c[0].id, c[1]])).toEqual([['c1', 'shop']]);
    expect(result.current.objects.dbObjectsMap['c2:shop'].functions).toEqual([]);

    // A connection-wide announcement reloads each of its databases; the tree's own refresh loads once.
    api.getSchemaObjects.mockClear();
    await act(async () => {
      window.dispatchEvent(new CustomEvent('zorva:schema-changed', { detail: { connectionId: 'c1' } }));
    });
    await waitFor(() => expect(api.getSchemaObjects).toHaveBeenCalledTimes(2));
    api.getSchemaObjects.mockClear();
    await act(async () => result.current.objects.refreshDbObjects(mysql, 'hr'));
    expect(api.getSchemaObjects).toHaveBeenCalledTimes(1);
  });

  test('a stale database list is dropped too', async () => {
    const first = deferred<{ success: boolean; databases: string[] }>();
    const pending = [first.promise, Promise.resolve({ success: true, databases: ['new'] })];
    const api = fakeApi({ getDatabases: () => pending.shift() });
    const { result } = setup(api);
    let a!: Promise<void>;
    act(() => {
      a = result.current.lists.loadConnDatabases(mysql);
    });
    await act(async () => result.current.lists.loadConnDatabases(mysql));
    await act(async () => {
      first.resolve({ success: true, databases: ['old', 'dropped'] });
      await a;
    });
    expect(result.current.lists.connDatabasesMap.c1).toEqual(['new']);
  });

  test("the root's objects are mirrored only under the root's own connection and database", async () => {
    const api = fakeApi();
    const { result, rerender, initial } = setup(api);
    const objs: SchemaObjects = { success: true, tables: [{ name: 'orders' }] };
    rerender({ ...initial, activeConnection: mysql, activeDatabase: '', schemaObjects: objs });
    expect(result.current.objects.dbObjectsMap).toEqual({});
    // Held while no database was active, the list is no database's; the root's reply for one is mirrored.
    rerender({ ...initial, activeConnection: mysql, activeDatabase: 'shop', schemaObjects: objs });
    expect(result.current.objects.dbObjectsMap).toEqual({});
    rerender({ ...initial, activeConnection: mysql, activeDatabase: 'shop', schemaObjects: { ...objs } });
    await waitFor(() => expect(result.current.objects.dbObjectsMap['c1:shop']?.tables).toEqual([{ name: 'orders' }]));
    expect(Object.keys(result.current.objects.dbObjectsMap)).toEqual(['c1:shop']);
  });

  test("a list held while no database was active does not cancel the tree's own load of the next one", async () => {
    const keys = { success: true, keys: [{ key: 'seed:json', ttl: -1, type: 'ReJSON-RL' }] };
    const reply = deferred<typeof keys>();
    const api = fakeApi({ getRedisKeys: () => reply.promise });
    const { result, rerender, initial } = setup(api);
    const held: SchemaObjects = { success: true, tables: [] };
    rerender({ ...initial, activeConnection: redis, activeDatabase: '', schemaObjects: held });
    let opening!: Promise<void>;
    act(() => {
      opening = result.current.nodes.toggleDatabase(redis, 'db9');
    });
    rerender({ ...initial, activeConnection: redis, activeDatabase: 'db9', schemaObjects: held });
    await act(async () => {
      reply.resolve(keys);
      await opening;
    });
    expect(result.current.objects.dbObjectsMap['r1:db9'].tables.map((t) => t.name)).toEqual(['seed:json']);
  });

  test('the list the root still holds after a change of database is not shown under the new one', async () => {
    const crm = { success: true, tables: [{ name: 'leads' }] };
    const api = fakeApi({ getSchemaObjects: async () => crm });
    const { result, rerender, initial } = setup(api);
    const shop: SchemaObjects = { success: true, tables: [{ name: 'orders' }] };
    rerender({ ...initial, activeConnection: mysql, activeDatabase: 'shop', schemaObjects: shop });
    await waitFor(() => expect(result.current.objects.dbObjectsMap['c1:shop']?.tables).toEqual([{ name: 'orders' }]));
    // The database changed; the root's reply for it has not landed yet.
    rerender({ ...initial, activeConnection: mysql, activeDatabase: 'crm', schemaObjects: shop });
    expect(result.current.objects.dbObjectsMap['c1:crm']).toBeUndefined();
    // So opening it asks the service for its own list.
    await act(async () => result.current.nodes.toggleDatabase(mysql, 'crm'));
    expect(api.getSchemaObjects).toHaveBeenCalledWith(mysql, 'crm', { namesOnly: true });
    expect(result.current.objects.dbObjectsMap['c1:crm'].tables).toEqual([{ name: 'leads' }]);
    // Back on the first database with its list still held: nothing older is written over what was loaded.
    rerender({ ...initial, activeConnection: mysql, activeDatabase: 'shop', schemaObjects: shop });
    expect(result.current.objects.dbObjectsMap['c1:shop'].tables).toEqual([{ name: 'orders' }]);
  });
});
