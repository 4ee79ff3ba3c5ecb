import { describe, expect, test } from 'vitest';
import type { ConnectionProfile } from '../deps';
import {
  INITIAL_TABS_STATE,
  closeOtherTabs,
  closeTab,
  closeTabsToRight,
  duplicateTab,
  isConnectionObject,
  isDbTabKind,
  type TabContext,
  type TabsState,
  type WorkspaceTab,
} from './tabModel';
import {
  newQueryTab,
  openAdvisor,
  openApiClient,
  openCodeStudio,
  openErd,
  openNewTableDesigner,
  openRedisManager,
  openRemote,
  openRemoteFile,
  openRoutineDesigner,
  openSavedQuery,
  openScratchpad,
  openServerMonitor,
  openTableData,
  openTableDesigner,
  openViewDesigner,
  redisIndex,
} from './tabOpeners';
import {
  reattachConnections,
  tabConnectionDeleted,
  tabConnectionReady,
  withConnection,
  withDatabase,
  withSavedQuery,
} from './tabConnections';

const local: ConnectionProfile = { id: 'c1', name: 'Local', type: 'mysql', host: '127.0.0.1', port: 3306 };
const other: ConnectionProfile = { id: 'c2', name: 'Prod', type: 'mysql' };
const redis: ConnectionProfile = { id: 'r1', name: 'Cache', type: 'redis' };
const mongo: ConnectionProfile = { id: 'm1', name: 'Docs', type: 'mongodb' };

function ctx(over: Partial<TabContext> = {}): TabContext {
  return { activeConnection: local, activeDatabase: 'shop', connections: [local, other], now: 1000, ...over };
}

const O: WorkspaceTab = INITIAL_TABS_STATE.tabs[0];
const q = (id: string, extra: Partial<WorkspaceTab> = {}): WorkspaceTab => ({ id, type: 'query', title: id, ...extra });
const st = (tabs: WorkspaceTab[], activeTabId: string): TabsState => ({ tabs, activeTabId });
const ids = (s: TabsState | undefined) => s?.tabs.map((t) => t.id);

describe('id forms, titles and reuse of the open operations', () => {
  test.each([
    [
      'table data',
      () => openTableData(INITIAL_TABS_STATE, ctx(), 'users'),
      'tab_data_c1_shop_users',
      'users@shop (Local)',
      'table-data',
    ],
    [
      'table data without connection',
      () => openTableData(INITIAL_TABS_STATE, ctx({ activeConnection: null }), 'users'),
      'tab_data_c_shop_users',
      'users@shop',
      'table-data',
    ],
    [
      'mongo collection',
      () => openTableData(INITIAL_TABS_STATE, ctx({ activeConnection: mongo, activeDatabase: 'app' }), 'orders'),
      'tab_mongo_m1_app_orders',
      'orders (Collection)',
      'mongo-collection',
    ],
    [
      'redis through table data',
      () => openTableData(INITIAL_TABS_STATE, ctx({ activeConnection: redis, activeDatabase: 'db3' }), 'x'),
      'tab_redis_r1_db3',
      'Redis: DB 3 (Cache)',
      'redis-manager',
    ],
    [
      // Stored types under another name or case open the same views.
      'mongo collection, type stored as "Mongo"',
      () =>
        openTableData(
          INITIAL_TABS_STATE,
          ctx({ activeConnection: { ...mongo, type: 'Mongo' }, activeDatabase: 'app' }),
          'o',
        ),
      'tab_mongo_m1_app_o',
      'o (Collection)',
      'mongo-collection',
    ],
    [
      'redis through table data, type stored as "REDIS"',
      () =>
        openTableData(
          INITIAL_TABS_STATE,
          ctx({ activeConnection: { ...redis, type: 'REDIS' }, activeDatabase: '1' }),
          'x',
        ),
      'tab_redis_r1_db1',
      'Redis: DB 1 (Cache)',
      'redis-manager',
    ],
    [
      'table data on a MariaDB profile',
      () => openTableData(INITIAL_TABS_STATE, ctx({ activeConnection: { ...local, type: 'mariadb' } }), 'users'),
      'tab_data_c1_shop_users',
      'users@shop (Local)',
      'table-data',
    ],
    [
      'redis unnamed',
      () => openRedisManager(INITIAL_TABS_STATE, ctx(), { id: 'r9', type: 'redis' }, 2),
      'tab_redis_r9_db2',
      'Redis: DB 2 (Local)',
      'redis-manager',
    ],
    [
      'table designer',
      () => openTableDesigner(INITIAL_TABS_STATE, ctx(), 'users'),
      'tab_design_c1_shop_users',
      'Design: users',
      'table-designer',
    ],
    [
      'table designer, other db',
      () => openTableDesigner(INITIAL_TABS_STATE, ctx(), 'users', 'crm'),
      'tab_design_c1_crm_users',
      'Design: users',
      'table-designer',
    ],
    [
      'table designer, true → new',
      () => openTableDesigner(INITIAL_TABS_STATE, ctx(), 'users', true),
      'tab_design_new_1000',
      'New Table',
      'table-designer',
    ],
    [
      'new table designer',
      () => openNewTableDesigner(INITIAL_TABS_STATE, ctx()),
      'tab_design_new_1000',
      'New Table',
      'table-designer',
    ],
    [
      'view designer',
      () => openViewDesigner(INITIAL_TABS_STATE, ctx(), 'v_sales'),
      'tab_view_c1_shop_v_sales',
      'View: v_sales',
      'view-designer',
    ],
    [
      'function',
      () => openRoutineDesigner(INITIAL_TABS_STATE, ctx(), 'f1', 'FUNCTION'),
      'tab_function_c1_shop_f1',
      'Func: f1',
      'routine-designer',
    ],
    [
      'procedure',
      () => openRoutineDesigner(INITIAL_TABS_STATE, ctx(), 'p1', 'PROCEDURE', 'crm'),
      'tab_procedure_c1_crm_p1',
      'Proc: p1',
      'routine-designer',
    ],
    ['diagram', () => openErd(INITIAL_TABS_STATE, ctx()), 'tab_erd_c1_shop', 'shop (ERD) (Local)', 'erd'],
    ['scratchpad', () => openScratchpad(INITIAL_TABS_STATE, ctx()), 'tab_scratchpad', 'Scratchpad', 'scratchpad'],
    ['advisor', () => openAdvisor(INITIAL_TABS_STATE, ctx()), 'tab_advisor_c1', 'Advisor (Local)', 'advisor'],
    [
      'monitor with argument',
      () => openServerMonitor(INITIAL_TABS_STATE, ctx(), other),
      'tab_monitor_c2',
      'Monitor (Prod)',
      'server-monitor',
    ],
    [
      'terminal',
      () => openRemote(INITIAL_TABS_STATE, ctx(), 'terminal'),
      'tab_term_c1_1000',
      'Terminal: Local',
      'terminal',
    ],
    ['sftp', () => openRemote(INITIAL_TABS_STATE, ctx(), 'sftp'), 'tab_sftp_c1_1000', 'SFTP: Local', 'sftp'],
    ['split', () => openRemote(INITIAL_TABS_STATE, ctx(), 'split'), 'tab_split_c1_1000', 'Split: Local', 'sftp'],
    [
      'remote file',
      () => openRemoteFile(INITIAL_TABS_STATE, local, '/etc/nginx/nginx.conf'),
      'tab_file_c1_/etc/nginx/nginx.conf',
      'nginx.conf',
      'remote-file-editor',
    ],
    [
      'remote folder path',
      () => openRemoteFile(INITIAL_TABS_STATE, local, '/var/'),
      'tab_file_c1_/var/',
      'File',
      'remote-file-editor',
    ],
    [
      'api client',
      () => openApiClient(INITIAL_TABS_STATE, ctx()),
      'tab_api_client_1000',
      'REST API Client',
      'api-client',
    ],
    ['code studio', () => openCodeStudio(INITIAL_TABS_STATE, ctx()), 'tab_code_1000', 'Code Studio', 'code-editor'],
    [
      'code studio with file',
      () => openCodeStudio(INITIAL_TABS_STATE, ctx(), { name: 'a.py' }),
      'tab_code_1000',
      'a.py',
      'code-editor',
    ],
  ])('%s', (_label, run, id, title, type) => {
    const s = run().state!;
    const tab = s.tabs.find((t) => t.id === id);
    expect(tab).toMatchObject({ id, title, type });
    expect(s.activeTabId).toBe(id);
  });

  test('open-or-focus only activates an existing tab and leaves its fields alone', () => {
    const first = openTableData(INITIAL_TABS_STATE, ctx(), 'users').state!;
    const moved = st(first.tabs, 'tab_objects');
    const again = openTableData(moved, ctx({ activeConnection: { ...local, name: 'Renamed' } }), 'users').state!;
    expect(ids(again)).toEqual(ids(first));
    expect(again.activeTabId).toBe('tab_data_c1_shop_users');
    expect(again.tabs[1].title).toBe('users@shop (Local)');
    // Another database gives another tab.
    expect(ids(openTableData(again, ctx({ activeDatabase: 'crm' }), 'users').state)).toHaveLength(3);
  });

  test('the scratchpad keeps the database of its first opening', () => {
    const s = openScratchpad(INITIAL_TABS_STATE, ctx()).state!;
    const again = openScratchpad(st(s.tabs, 'tab_objects'), ctx({ activeDatabase: 'crm' })).state!;
    expect(again.tabs).toHaveLength(2);
    expect(again.tabs[1].database).toBe('shop');
  });

  test.each([
    ['terminal twice gives two tabs', (s: TabsState, n: number) => openRemote(s, ctx({ now: n }), 'terminal'), 3],
    ['api client twice gives one', (s: TabsState, n: number) => openApiClient(s, ctx({ now: n })), 2],
    ['code studio without file twice gives one', (s: TabsState, n: number) => openCodeStudio(s, ctx({ now: n })), 2],
    [
      'code studio with a file each time is new',
      (s: TabsState, n: number) => openCodeStudio(s, ctx({ now: n }), { name: 'x.js' }),
      3,
    ],
    ['new table designer is always new', (s: TabsState, n: number) => openNewTableDesigner(s, ctx({ now: n })), 3],
  ])('%s', (_label, run, count) => {
    const s1 = run(INITIAL_TABS_STATE, 1).state!;
    const s2 = run(s1, 2).state!;
    expect(s2.tabs).toHaveLength(count);
  });

  test('two always-new tabs within one stamp still get distinct ids', () => {
    const s1 = newQueryTab(INITIAL_TABS_STATE, ctx({ now: 5 })).state!;
    const s2 = newQueryTab(s1, ctx({ now: 5 })).state!;
    expect(new Set(ids(s2)).size).toBe(3);
  });
});

describe('new query tab', () => {
  test.each([
    [
      'first tab, active db',
      [],
      undefined,
      undefined,
      'Untitled@shop (Local)',
      'SELECT * FROM `shop`. LIMIT 50;',
      'shop',
    ],
    ['no database', [], undefined, undefined, 'Untitled@main (Local)', 'SHOW DATABASES;', undefined],
    ['given text', [], 'crm', 'SELECT 1', 'Untitled@crm (Local)', 'SELECT 1', 'crm'],
    ['empty text gets the starter', [], 'crm', '', 'Untitled@crm (Local)', 'SELECT * FROM `crm`. LIMIT 50;', 'crm'],
    [
      'name with a backtick is quoted',
      [],
      'we`ird',
      undefined,
      'Untitled@we`ird (Local)',
      'SELECT * FROM `we``ird`. LIMIT 50;',
      'we`ird',
    ],
    [
      'three query tabs → 4',
      [q('a'), q('b'), q('c')],
      undefined,
      undefined,
      'Untitled 4@shop (Local)',
      undefined,
      'shop',
    ],
    [
      'saved-query tab counts, scratchpad does not',
      [q('a', { savedQueryId: 's1' }), { id: 'tab_scratchpad', type: 'scratchpad' as const, title: 'Scratchpad' }],
      undefined,
      undefined,
      'Untitled 2@shop (Local)',
      undefined,
      'shop',
    ],
  ])('%s', (label, extra, db, sql, title, query, database) => {
    const noDb = label === 'no database';
    const s = st([O, ...extra], 'tab_objects');
    const out = newQueryTab(s, ctx(noDb ? { activeDatabase: '' } : {}), db, sql);
    const tab = out.state!.tabs[out.state!.tabs.length - 1];
    expect(tab.title).toBe(title);
    if (query !== undefined) expect(tab.query).toBe(query);
    expect(tab.database).toBe(database);
    expect(tab.connection).toBe(local);
  });

  test('a given database that differs becomes the active one; a click event is no database', () => {
    expect(newQueryTab(INITIAL_TABS_STATE, ctx(), 'crm').setActiveDatabase).toBe('crm');
    expect(newQueryTab(INITIAL_TABS_STATE, ctx(), 'shop').setActiveDatabase).toBeUndefined();
    const clicked = newQueryTab(INITIAL_TABS_STATE, ctx(), new MouseEvent('click'));
    expect(clicked.setActiveDatabase).toBeUndefined();
    expect(clicked.state!.tabs[1].database).toBe('shop');
  });

  test('a tab for another connection (a comparison target) opens on it and leaves the active database alone', () => {
    const remote: ConnectionProfile = { id: 'c2', name: 'Remote', type: 'postgres' };
    const out = newQueryTab(INITIAL_TABS_STATE, ctx(), 'public', 'UPDATE 1', remote);
    const tab = out.state!.tabs[out.state!.tabs.length - 1];
    expect(tab.connection).toBe(remote);
    expect(tab.database).toBe('public');
    expect(tab.title).toBe('Untitled@public (Remote)');
    expect(out.setActiveDatabase).toBeUndefined();
    // The active connection itself behaves as before.
    expect(newQueryTab(INITIAL_TABS_STATE, ctx(), 'crm', 'x', { ...local }).setActiveDatabase).toBe('crm');
  });
});

describe('saved query tabs', () => {
  const saved = { id: 's9', name: 'daily', database: 'crm', sql: 'SELECT 2' };
  test('opens bound to the saved query and switches database and connection', () => {
    const out = openSavedQuery(INITIAL_TABS_STATE, ctx(), saved, other);
    expect(out.state!.tabs[1]).toMatchObject({
      id: 'tab_saved_query_s9',
      title: 'daily@crm (Prod)',
      query: 'SELECT 2',
      savedQueryId: 's9',
      savedQueryName: 'daily',
    });
    expect(out.setActiveDatabase).toBe('crm');
    expect(out.setActiveConnection).toBe(other);
  });
  test('focuses a tab bound by savedQueryId, whatever its id', () => {
    const s = st([O, q('tab_query_5', { savedQueryId: 's9' })], 'tab_objects');
    const out = openSavedQuery(s, ctx(), saved);
    expect(ids(out.state)).toEqual(['tab_objects', 'tab_query_5']);
    expect(out.state!.activeTabId).toBe('tab_query_5');
  });
});

describe('connection arguments and missing connections', () => {
  test.each([
    ['profile', local, true],
    ['profile without id', { name: 'x' }, false],
    ['empty id', { id: '' }, false],
    ['DOM event', new MouseEvent('click'), false],
    ['React synthetic event', { id: 'c1', nativeEvent: {}, preventDefault: () => {} }, false],
    ['null', null, false],
    ['text', 'c1', false],
  ])('isConnectionObject(%s)', (_l, value, expected) => {
    expect(isConnectionObject(value)).toBe(expected);
  });

  test('a click event given to the advisor falls back to the active, then the first saved connection', () => {
    const click = new MouseEvent('click');
    expect(openAdvisor(INITIAL_TABS_STATE, ctx(), click).state!.activeTabId).toBe('tab_advisor_c1');
    expect(openAdvisor(INITIAL_TABS_STATE, ctx({ activeConnection: null }), click).state!.activeTabId).toBe(
      'tab_advisor_c1',
    );
  });

  test.each([
    [
      'advisor',
      () => openAdvisor(INITIAL_TABS_STATE, ctx({ activeConnection: null, connections: [] })),
      'Silakan buat atau buka koneksi terlebih dahulu untuk membuka Database Advisor.',
      'Database Advisor',
    ],
    [
      'monitor',
      () => openServerMonitor(INITIAL_TABS_STATE, ctx({ activeConnection: null, connections: [] })),
      'Silakan buat atau buka koneksi terlebih dahulu untuk membuka Server Monitor.',
      'Server Monitor',
    ],
    [
      'redis',
      () => openRedisManager(INITIAL_TABS_STATE, ctx({ activeConnection: null })),
      'Please select or configure a Redis connection first.',
      'Redis Manager',
    ],
    [
      'terminal (no list fall-back)',
      () => openRemote(INITIAL_TABS_STATE, ctx({ activeConnection: null }), 'terminal'),
      'Please select or configure an SSH connection first.',
      'SSH Terminal',
    ],
    [
      'sftp',
      () => openRemote(INITIAL_TABS_STATE, ctx({ activeConnection: null }), 'sftp'),
      'Please select or configure an SSH connection first.',
      'SFTP File Browser',
    ],
    [
      'split',
      () => openRemote(INITIAL_TABS_STATE, ctx({ activeConnection: null }), 'split'),
      'Please select or configure an SSH connection first.',
      'SFTP + Terminal',
    ],
  ])('%s without a connection reports and opens nothing', (_l, run, message, title) => {
    const out = run();
    expect(out.error).toEqual({ message, title });
    expect(out.state).toBeUndefined();
  });

  test('a diagram without connection or database opens nothing silently', () => {
    expect(openErd(INITIAL_TABS_STATE, ctx({ activeDatabase: '' }))).toEqual({});
    expect(openErd(INITIAL_TABS_STATE, ctx({ activeConnection: null }))).toEqual({});
  });
});

describe('closing and copying', () => {
  const A = q('A');
  const B = q('B');
  const C = q('C');
  test.each([
    ['active B → last tab C', st([O, A, B, C], 'B'), 'B', ['tab_objects', 'A', 'C'], 'C'],
    ['inactive A keeps active C', st([O, A, B, C], 'C'), 'A', ['tab_objects', 'B', 'C'], 'C'],
    ['Objects is never closed', st([O, A], 'tab_objects'), 'tab_objects', ['tab_objects', 'A'], 'tab_objects'],
    ['unknown id changes nothing', st([O, A], 'A'), 'zzz', ['tab_objects', 'A'], 'A'],
  ])('close: %s', (_l, s, id, expectIds, active) => {
    const out = closeTab(s, id);
    expect(ids(out)).toEqual(expectIds);
    expect(out.activeTabId).toBe(active);
  });

  test.each([
    ['others keep Objects and the tab', () => closeOtherTabs(st([O, A, B, C], 'A'), 'B'), ['tab_objects', 'B'], 'B'],
    ['to the right of A with B active', () => closeTabsToRight(st([O, A, B], 'B'), 'A'), ['tab_objects', 'A'], 'A'],
    [
      'to the right keeps an active tab that remains',
      () => closeTabsToRight(st([O, A, B, C], 'A'), 'B'),
      ['tab_objects', 'A', 'B'],
      'A',
    ],
    [
      'to the right keeps Objects wherever it stands',
      () => closeTabsToRight(st([A, O, B], 'B'), 'A'),
      ['A', 'tab_objects'],
      'A',
    ],
    ['to the right of an unknown id', () => closeTabsToRight(st([O, A], 'A'), 'x'), ['tab_objects', 'A'], 'A'],
  ])('%s', (_l, run, expectIds, active) => {
    const out = run();
    expect(ids(out)).toEqual(expectIds);
    expect(out.activeTabId).toBe(active);
  });

  test('duplicate copies every field, keeps savedQueryId, never copies Objects', () => {
    const saved = q('tab_saved_query_7', { title: 'daily@shop', savedQueryId: '7', database: 'shop' });
    const out = duplicateTab(st([O, saved], 'tab_objects'), saved, 42);
    expect(out.tabs[2]).toEqual({ ...saved, id: 'tab_saved_query_7_dup_42', title: 'daily@shop (Copy)' });
    expect(out.activeTabId).toBe('tab_saved_query_7_dup_42');
    expect(duplicateTab(st([O], 'tab_objects'), O, 42).tabs).toHaveLength(1);
    const pad = { id: 'tab_scratchpad', type: 'scratchpad' as const, title: 'Scratchpad' };
    expect(duplicateTab(st([O, pad], 'tab_scratchpad'), pad, 43).tabs[2].id).toBe('tab_scratchpad_dup_43');
  });
});

describe('database tabs, redis index, reattaching and retitling', () => {
  test.each([
    ['objects', true],
    ['query', true],
    ['table-data', true],
    ['erd', true],
    ['terminal', false],
    ['sftp', false],
    ['remote-file-editor', false],
    ['api-client', false],
    ['mongo-collection', false],
    ['redis-manager', false],
    ['code-editor', false],
    [undefined, true],
  ] as const)('isDbTab(%s) = %s', (kind, expected) => {
    expect(isDbTabKind(kind)).toBe(expected);
  });

  test.each([
    ['db3', 3],
    ['3', 3],
    ['db12x', 12],
    [undefined, 0],
    ['dbx', 0],
    ['', 0],
  ])('redis index of %s', (db, n) => {
    expect(redisIndex(db)).toBe(n);
  });

  test('reattach replaces a secret-less profile by the listed one with the same id, keeps unknown ones', () => {
    const stored = { id: 'c1', name: 'Local' };
    const gone = { id: 'c9', name: 'Gone' };
    const tabs = [O, q('a', { connection: stored }), q('b', { connection: gone })];
    const listed = { ...local, password: 'pw' };
    const out = reattachConnections(tabs, [listed]);
    expect(out[1].connection).toBe(listed);
    expect(out[2].connection).toBe(gone);
    expect(reattachConnections(out, [listed])).toBe(out);
    // A list rebuilt with equal profiles changes nothing (no endless re-render).
    expect(reattachConnections(out, [{ ...listed }])).toBe(out);
  });

  test.each([
    ['no connection', undefined, [], false, true],
    ['list not loaded yet', { id: 'c1' }, [], false, false],
    ['loaded, profile not put back yet', { id: 'c1' }, [{ id: 'c1', password: 'pw' }], true, false],
    ['loaded, listed profile in place', { id: 'c1', password: 'pw' }, [{ id: 'c1', password: 'pw' }], true, true],
    ['loaded, profile no longer listed (deleted)', { id: 'c1' }, [{ id: 'c2' }], true, false],
  ])('panel of a restored tab may start: %s', (_l, connection, list, loaded, ready) => {
    expect(tabConnectionReady(q('t', { connection }), list, loaded)).toBe(ready);
    expect(tabConnectionDeleted(q('t', { connection }), list, loaded)).toBe(
      loaded && !!connection && !list.some((c) => c.id === connection.id),
    );
  });

  test.each([
    ['database shop → crm', (t: WorkspaceTab) => withDatabase(t, 'crm', local), 'Untitled 2@crm (Local)'],
    ['database cleared', (t: WorkspaceTab) => withDatabase(t, '', local), 'Untitled 2@main (Local)'],
    ['connection change', (t: WorkspaceTab) => withConnection(t, other, 'x'), 'Untitled 2@shop (Prod)'],
    [
      'saved',
      (t: WorkspaceTab) => withSavedQuery(t, { id: 's', name: 'daily', database: 'shop' }, null),
      'daily@shop (Local)',
    ],
  ])('retitle: %s', (_l, run, title) => {
    const tab = q('t', { title: 'Untitled 2@shop (Local)', database: 'shop', connection: local });
    expect(run(tab).title).toBe(title);
  });

  test('saved-query and scratchpad tabs keep their titles when connection or database change', () => {
    const saved = q('t', { title: 'daily@shop (Local)', savedQueryId: 's', connection: local });
    expect(withDatabase(saved, 'crm', local).title).toBe('daily@shop (Local)');
    expect(withConnection(saved, other, 'crm').title).toBe('daily@shop (Local)');
    const pad: WorkspaceTab = { id: 'tab_scratchpad', type: 'scratchpad', title: 'Scratchpad' };
    expect(withDatabase(pad, 'crm', local)).toMatchObject({ title: 'Scratchpad', database: 'crm' });
  });
});
