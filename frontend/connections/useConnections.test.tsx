import { act, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
const fake = vi.hoisted(() => ({
  host: false,
  api: {} as Record<string, ReturnType<typeof vi.fn>>,
  ui: { showLoader: vi.fn(), hideLoader: vi.fn(), showToast: vi.fn(), showError: vi.fn() },
}));

vi.mock('../core/api', () => ({
  backendApi: new Proxy({}, { get: (_t, name: string) => fake.api[name] }),
}));
vi.mock('../core/hostShell', () => ({ isHostRuntime: () => fake.host }));
vi.mock('../core/ui', () => ({
  showLoader: (...a: unknown[]) => fake.ui.showLoader(...a),
  hideLoader: (...a: unknown[]) => fake.ui.hideLoader(...a),
  showToast: (...a: unknown[]) => fake.ui.showToast(...a),
  showError: (...a: unknown[]) => fake.ui.showError(...a),
}));

import { EMPTY_SCHEMA_OBJECTS, KEYRING_WAIT_TEXT, useConnections } from './useConnections';

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

function track(name: string, impl: (...args: any[]) => unknown) {
  fake.api[name] = vi.fn(async (...args: any[]) => {
    calls.push(`${name}:${JSON.stringify(args[0] ?? null)}`);
    return impl(...args);
  });
}

const LIST = [
  { id: 'a', name: 'A', type: 'mysql', host: 'h', password: '' },
  { id: 'b', name: 'B', type: 'mysql', password: 'kept' },
  { name: 'NoId', type: 'sqlite', password: '' },
];

async function flush() {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}

/** The hook with connection A and its database `shop` active, their loads done. */
async function withShopActive() {
  const hook = renderHook(() => useConnections());
  await flush();
  act(() => hook.result.current.context.setActiveConnection(LIST[0]));
  await flush();
  act(() => hook.result.current.context.setActiveDatabase('shop'));
  await flush();
  return hook;
}

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  fake.host = false;
  fake.api = {};
  for (const fn of Object.values(fake.ui)) fn.mockReset();
  track('getConnections', () => LIST);
  track('getDatabases', () => ({ success: true, databases: ['shop'] }));
  track('getSchemaObjects', () => ({ success: true, tables: [{ name: 't1' }, { name: 't2' }] }));
  track('getCredentialSecure', (id: string) => (id === 'a' ? 'from-store' : null));
  track('storeCredentialSecure', () => null);
  track('deleteCredentialSecure', () => null);
  track('saveConnection', () => ({ success: true }));
  track('deleteConnection', () => ({ success: true }));
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('switching connections', () => {
  it("a server connection chosen after a SQLite file is never asked for the file's database", async () => {
    const file = { id: 'f', name: 'File', type: 'sqlite', database: '/tmp/shop.db' };
    track('getDatabases', (conn: { type?: string }) => ({
      success: true,
      databases: conn.type === 'sqlite' ? ['main'] : ['shop', 'crm'],
    }));
    const hook = renderHook(() => useConnections());
    await flush();
    act(() => hook.result.current.context.setActiveConnection(file));
    await flush();
    act(() => hook.result.current.context.setActiveDatabase('main'));
    await flush();
    expect(fake.api.getSchemaObjects).toHaveBeenLastCalledWith(file, 'main');
    fake.api.getSchemaObjects.mockClear();
    act(() => hook.result.current.context.setActiveConnection(LIST[0]));
    await flush();
    expect(hook.result.current.context.activeDatabase).toBe('');
    expect(fake.api.getSchemaObjects.mock.calls.filter(([c]) => c !== file)).toEqual([]);
    // Naming the database with the connection (a tab brought to the front) keeps it.
    act(() => {
      hook.result.current.context.setActiveConnection(file);
      hook.result.current.context.setActiveDatabase('main');
    });
    await flush();
    expect(hook.result.current.context.activeDatabase).toBe('main');
    expect(fake.api.getSchemaObjects).toHaveBeenLastCalledWith(file, 'main');
  });
});

describe('loading the list', () => {
  it('retries every 1.5 s while the service is down, with one loop under StrictMode', async () => {
    let up = false;
    track('getConnections', () => {
      if (!up) throw new TypeError('Failed to fetch');
      return LIST;
    });
    const wrapper = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
    const { result } = renderHook(() => useConnections(), { wrapper });
    await flush();
    const afterMount = fake.api.getConnections.mock.calls.length;
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await flush();
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await flush();
    expect(fake.api.getConnections.mock.calls.length - afterMount).toBe(2);
    expect(console.warn).toHaveBeenCalledWith('Backend not ready, retrying in 1.5s...');
    // The reason is kept for the sidebar, which shows it where the connections would be listed.
    expect(result.current.list.listProblem).toBe('Failed to fetch');
    up = true;
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await flush();
    expect(result.current.list.connections.map((c) => c.name)).toEqual(['A', 'B', 'NoId']);
    expect(result.current.list.connectionsLoaded).toBe(true);
    expect(result.current.list.listProblem).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(fake.api.getConnections.mock.calls.length - afterMount).toBe(3);
  });

  it('retries a non-array reply once after 800 ms and then leaves it', async () => {
    track('getConnections', () => ({ success: false, error: 'starting' }));
    const { result } = renderHook(() => useConnections());
    await flush();
    expect(fake.api.getConnections).toHaveBeenCalledTimes(1);
    await act(async () => {
      vi.advanceTimersByTime(799);
    });
    expect(fake.api.getConnections).toHaveBeenCalledTimes(1);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    await flush();
    await act(async () => {
      vi.advanceTimersByTime(20_000);
    });
    expect(fake.api.getConnections).toHaveBeenCalledTimes(2);
    expect(result.current.list.connections).toEqual([]);
  });

  it.each([
    [true, ['from-store', 'kept', ''], ['getCredentialSecure:"a"']],
    [false, ['', 'kept', ''], []],
  ])('inside the host %s fills only empty passwords of saved profiles', async (host, passwords, credentialCalls) => {
    fake.host = host;
    const { result } = renderHook(() => useConnections());
    await flush();
    expect(result.current.list.connections.map((c) => c.password)).toEqual(passwords);
    expect(calls.filter((c) => c.startsWith('getCredentialSecure'))).toEqual(credentialCalls);
  });

  it('says the keyring is locked while secrets wait on it, and reads the list again until they came', async () => {
    fake.host = true;
    let unlocked = false;
    track('getConnections', () =>
      unlocked ? LIST : LIST.map((p) => (p.id ? { ...p, password: undefined, secretsPending: true } : p)),
    );
    const { result } = renderHook(() => useConnections());
    await flush();
    expect(result.current.list.connections.map((c) => c.name)).toEqual(['A', 'B', 'NoId']);
    expect(result.current.list.listProblem).toBe(KEYRING_WAIT_TEXT);
    // The desktop's own credential store is not asked for them meanwhile (it would prompt too).
    expect(calls.filter((c) => c.startsWith('getCredentialSecure'))).toEqual([]);
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await flush();
    expect(result.current.list.listProblem).toBe(KEYRING_WAIT_TEXT);
    unlocked = true;
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await flush();
    expect(result.current.list.listProblem).toBeNull();
    expect(result.current.list.connections.map((c) => c.password)).toEqual(['from-store', 'kept', '']);
    const reads = fake.api.getConnections.mock.calls.length;
    await act(async () => {
      vi.advanceTimersByTime(10_000);
    });
    expect(fake.api.getConnections.mock.calls.length).toBe(reads);
  });

  it('selects the given id after a load', async () => {
    const { result } = renderHook(() => useConnections());
    await flush();
    await act(async () => {
      await result.current.list.loadConnections('b');
    });
    expect(result.current.context.activeConnection?.name).toBe('B');
  });
});

describe('working context', () => {
  it('drops a late database list of the previous connection', async () => {
    const slowA = deferred<unknown>();
    track('getDatabases', (p: { id: string }) => (p.id === 'a' ? slowA.promise : { success: true, databases: ['b1'] }));
    const { result } = renderHook(() => useConnections());
    await flush();
    act(() => result.current.context.setActiveConnection(LIST[0]));
    act(() => result.current.context.setActiveConnection(LIST[1]));
    await flush();
    slowA.resolve({ success: true, databases: ['a1'] });
    await flush();
    expect(result.current.context.databases).toEqual(['b1']);
  });

  it('asks no database list for an SSH entry and empties the active database', async () => {
    const { result } = await withShopActive();
    fake.api.getDatabases.mockClear();
    act(() => result.current.context.setActiveConnection({ id: 's', type: 'ssh', name: 'box' }));
    await flush();
    expect(fake.api.getDatabases).not.toHaveBeenCalled();
    expect(result.current.context.databases).toEqual([]);
    expect(result.current.context.activeDatabase).toBe('');
  });

  it('keeps the active database only when the new list has it, and loads its objects', async () => {
    const { result } = await withShopActive();
    expect(result.current.objects.schemaObjects?.tables.map((t) => t.name)).toEqual(['t1', 't2']);
    expect(result.current.objects.selectedTableName).toBe('t1');
    expect(result.current.objects.loadingObjects).toBe(false);
    track('getDatabases', () => ({ success: true, databases: ['other'] }));
    act(() => result.current.context.setActiveConnection(LIST[1]));
    await flush();
    expect(result.current.context.activeDatabase).toBe('');
    expect(result.current.objects.schemaObjects).toEqual(EMPTY_SCHEMA_OBJECTS);
  });
  it("never hands out the previous database's objects as the new one's while its list loads", async () => {
    track('getDatabases', () => ({ success: true, databases: ['shop', 'crm'] }));
    const crm = deferred<unknown>();
    track('getSchemaObjects', (_p: unknown, db: string) =>
      db === 'crm' ? crm.promise : { success: true, tables: [{ name: 'orders' }] },
    );
    const { result } = await withShopActive();
    expect(result.current.objects.schemaObjects?.tables.map((t) => t.name)).toEqual(['orders']);
    act(() => result.current.context.setActiveDatabase('crm'));
    await flush();
    expect(result.current.objects.schemaObjects).toBeNull();
    expect(result.current.objects.loadingObjects).toBe(true);
    // Nor the previous database's selected table: the inspector would ask for `orders` in crm.
    expect(result.current.objects.selectedTableName).toBe('');
    crm.resolve({ success: true, tables: [{ name: 'leads' }] });
    await flush();
    expect(result.current.objects.schemaObjects?.tables.map((t) => t.name)).toEqual(['leads']);
    expect(result.current.objects.selectedTableName).toBe('leads');
    // Back to the first database: its old list is not shown again before its own reply.
    const shop = deferred<unknown>();
    track('getSchemaObjects', () => shop.promise);
    act(() => result.current.context.setActiveDatabase('shop'));
    await flush();
    expect(result.current.objects.schemaObjects).toBeNull();
    shop.resolve({ success: true, tables: [{ name: 'orders' }, { name: 'items' }] });
    await flush();
    expect(result.current.objects.schemaObjects?.tables.map((t) => t.name)).toEqual(['orders', 'items']);
    // A table picked before the list lands, and listed in it, stays selected.
    const again = deferred<unknown>();
    track('getSchemaObjects', () => again.promise);
    act(() => result.current.context.setActiveDatabase('crm'));
    act(() => result.current.objects.setSelectedTableName('notes'));
    await flush();
    again.resolve({ success: true, tables: [{ name: 'leads' }, { name: 'notes' }] });
    await flush();
    expect(result.current.objects.selectedTableName).toBe('notes');
  });
});

describe('saving', () => {
  it.each([
    [
      'saved profile with password, in the host',
      true,
      { id: 'a', name: 'A', password: 'pw' },
      ['storeCredentialSecure:"a"', 'saveConnection', 'getConnections'],
    ],
    ['new profile (no id), in the host', true, { name: 'N', password: 'pw' }, ['saveConnection', 'getConnections']],
    [
      'saved profile in the browser',
      false,
      { id: 'a', name: 'A', password: 'pw' },
      ['saveConnection', 'getConnections'],
    ],
  ])('%s', async (_, host, profile, order) => {
    fake.host = host;
    const { result } = renderHook(() => useConnections());
    await flush();
    calls.length = 0;
    let ok = false;
    await act(async () => {
      ok = await result.current.list.handleSaveConnection(profile);
    });
    expect(ok).toBe(true);
    const steps = calls.filter((c) => !/^get(Databases|SchemaObjects|CredentialSecure)/.test(c));
    expect(steps.map((c) => (c.startsWith('store') ? c : c.split(':')[0]))).toEqual(order);
    expect(fake.ui.showLoader).toHaveBeenCalledWith('Saving connection...', `Connecting to ${profile.name}...`);
    expect(fake.ui.showToast).toHaveBeenCalledWith('Connection saved successfully!', 'success');
    expect(fake.ui.hideLoader).toHaveBeenCalled();
  });

  it.each([
    [
      'a reply with success false',
      () => ({ success: false, error: 'disk full' }),
      'Failed saving connection: disk full',
    ],
    [
      'a thrown failure',
      () => {
        throw new Error('boom');
      },
      'Failed saving connection: boom',
    ],
  ])('reports %s as a failure', async (_, impl, message) => {
    track('saveConnection', impl);
    const { result } = renderHook(() => useConnections());
    await flush();
    let ok = true;
    await act(async () => {
      ok = await result.current.list.handleSaveConnection({ host: 'db', name: 'x' });
    });
    expect(ok).toBe(false);
    expect(fake.ui.showError).toHaveBeenCalledWith(message, 'Save Connection Failed');
    expect(fake.ui.showToast).not.toHaveBeenCalled();
    expect(fake.ui.hideLoader).toHaveBeenCalled();
  });
});

describe('deleting', () => {
  it('clears the active context before the service answers, then takes the returned list', async () => {
    fake.host = true;
    const answer = deferred<unknown>();
    track('deleteConnection', () => answer.promise);
    const { result } = renderHook(() => useConnections());
    await flush();
    act(() => result.current.context.setActiveConnection(result.current.list.connections[0]));
    await flush();
    act(() => result.current.context.setActiveDatabase('shop'));
    await flush();
    act(() => result.current.deletion.handleDeleteConnection('a'));
    expect(result.current.deletion.connToDelete).toEqual({ id: 'a', name: 'A' });
    calls.length = 0;
    let done!: Promise<void>;
    act(() => {
      done = result.current.deletion.handleConfirmDeleteConnection();
    });
    await flush();
    expect(calls.map((c) => c.split(':')[0])).toEqual(['deleteCredentialSecure', 'deleteConnection']);
    expect(result.current.context.activeConnection).toBeNull();
    expect(result.current.context.activeDatabase).toBe('');
    expect(result.current.objects.schemaObjects).toEqual(EMPTY_SCHEMA_OBJECTS);
    expect(result.current.list.connections.map((c) => c.name)).toEqual(['B', 'NoId']);
    expect(result.current.deletion.deletingConn).toBe(true);
    answer.resolve({ success: true, connections: [{ id: 'b', name: 'B' }] });
    await act(async () => {
      await done;
    });
    expect(result.current.list.connections.map((c) => c.name)).toEqual(['B']);
    expect(result.current.deletion.deletingConn).toBe(false);
    expect(fake.ui.showToast).toHaveBeenCalledWith('Connection "A" deleted', 'info');
  });

  it('sends the name of a profile without id and reloads when the reply has no list', async () => {
    const { result } = renderHook(() => useConnections());
    await flush();
    act(() => result.current.deletion.handleDeleteConnection('NoId'));
    calls.length = 0;
    await act(async () => {
      await result.current.deletion.handleConfirmDeleteConnection();
    });
    expect(calls).toEqual(['deleteConnection:"NoId"', 'getConnections:null']);
  });

  it('reports a refused deletion and reloads the list', async () => {
    track('deleteConnection', () => ({ success: false, error: 'locked' }));
    const { result } = renderHook(() => useConnections());
    await flush();
    act(() => result.current.deletion.handleDeleteConnection('b'));
    await act(async () => {
      await result.current.deletion.handleConfirmDeleteConnection();
    });
    expect(fake.ui.showError).toHaveBeenCalledWith('Failed deleting connection: locked', 'Delete Connection Failed');
    expect(result.current.list.connections.map((c) => c.name)).toEqual(['A', 'B', 'NoId']);
  });
});
