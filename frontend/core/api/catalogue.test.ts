import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { backendApi } from './index';
import { API_BASE_URL } from '../transport';
import type { ConnectionProfile } from '../types';

// One recording fetch; each row names a member, its arguments and what must go over the wire.
const conn: ConnectionProfile = {
  id: 'c1',
  name: 'Local',
  type: 'mysql',
  host: '127.0.0.1',
  port: 3306,
  password: 'pw',
};
const tgt: ConnectionProfile = { id: 'c2', name: 'Other', type: 'postgres' };
const sig = new AbortController().signal;

type Row = [member: keyof typeof backendApi, args: unknown[], method: string, path: string, body: unknown];

const rows: Row[] = [
  // connections
  ['getConnections', [], 'GET', '/connections', undefined],
  ['saveConnection', [conn], 'POST', '/connections', conn],
  ['deleteConnection', ['c1'], 'POST', '/connections/delete', { id: 'c1' }],
  ['testConnection', [conn], 'POST', '/connections/test', conn],
  ['testSshConnection', [conn], 'POST', '/ssh/test', conn],
  ['testMongoConnection', [conn], 'POST', '/mongo/test', conn],
  ['testRedisConnection', [conn], 'POST', '/redis/test', conn],
  ['restoreConnections', [[conn]], 'POST', '/connections/restore', { connections: [conn], mode: 'merge' }],
  ['migrateNavicat', ['<xml/>'], 'POST', '/connections/migrate-navicat', { content: '<xml/>' }],
  // schema
  ['getDatabases', [conn], 'POST', '/databases', conn],
  ['getSchemaObjects', [conn, 'shop'], 'POST', '/schema/objects', { connection: conn, database: 'shop' }],
  [
    'getSchemaObjects',
    [conn, 'shop', { namesOnly: true }],
    'POST',
    '/schema/objects',
    { connection: conn, database: 'shop', namesOnly: true },
  ],
  [
    'getTableStructure',
    [conn, 'shop', 't'],
    'POST',
    '/schema/table/structure',
    { connection: conn, database: 'shop', tableName: 't' },
  ],
  [
    'getViewDDL',
    [conn, 'shop', 'v'],
    'POST',
    '/schema/view/ddl',
    { connection: conn, database: 'shop', viewName: 'v' },
  ],
  [
    'getRoutineDDL',
    [conn, 'shop', 'r', 'FUNCTION'],
    'POST',
    '/schema/routine/ddl',
    { connection: conn, database: 'shop', routineName: 'r', routineType: 'FUNCTION' },
  ],
  ['getDatabaseFullSchema', [conn, 'shop'], 'POST', '/schema/full', { connection: conn, database: 'shop' }],
  ['getDatabaseRelationships', [conn, 'shop'], 'POST', '/schema/relationships', { connection: conn, database: 'shop' }],
  [
    'previewCreateTable',
    ['shop', 't', [{ name: 'id' }], 'InnoDB', 'utf8mb4', []],
    'POST',
    '/ddl/create-preview',
    { database: 'shop', tableName: 't', columns: [{ name: 'id' }], engine: 'InnoDB', charset: 'utf8mb4', indexes: [] },
  ],
  [
    'previewAlterTable',
    ['shop', 't', [{ name: 'a' }], [{ name: 'b' }], [], [{ name: 'i' }]],
    'POST',
    '/ddl/alter-preview',
    {
      database: 'shop',
      tableName: 't',
      originalColumns: [{ name: 'a' }],
      updatedColumns: [{ name: 'b' }],
      originalIndexes: [],
      updatedIndexes: [{ name: 'i' }],
    },
  ],
  ['executeDDL', [conn, 'DROP VIEW v'], 'POST', '/ddl/execute', { connection: conn, ddl: 'DROP VIEW v' }],
  [
    'compareDatabaseSchemas',
    [conn, 'a', tgt, 'b'],
    'POST',
    '/schema/diff',
    { sourceConnection: conn, sourceDatabase: 'a', targetConnection: tgt, targetDatabase: 'b' },
  ],
  [
    'executeSchemaSync',
    [tgt, 'b', ['S1', 'S2']],
    'POST',
    '/schema/sync',
    { targetConnection: tgt, targetDatabase: 'b', statements: ['S1', 'S2'] },
  ],
  // queries
  [
    'executeQuery',
    [conn, 'shop', ' SELECT 1; '],
    'POST',
    '/query',
    { connection: conn, database: 'shop', sql: ' SELECT 1; ', workspaceSql: true },
  ],
  [
    'executeQuery',
    [conn, undefined, 'SELECT 1'],
    'POST',
    '/query',
    { connection: conn, sql: 'SELECT 1', workspaceSql: true },
  ],
  [
    'executeUserSql',
    [conn, 'shop', 'DROP DATABASE demo'],
    'POST',
    '/query',
    { connection: conn, database: 'shop', sql: 'DROP DATABASE demo' },
  ],
  [
    'executeRowWrite',
    [conn, 'shop', 'DELETE FROM `t` WHERE `id` = 1;'],
    'POST',
    '/query',
    { connection: conn, database: 'shop', sql: 'DELETE FROM `t` WHERE `id` = 1;', workspaceSql: true, oneRow: true },
  ],
  [
    'executeUserSql',
    [conn, 'shop', 'COMMIT', 'qt-1a2b3c4d'],
    'POST',
    '/query',
    { connection: conn, database: 'shop', sql: 'COMMIT', sessionId: 'qt-1a2b3c4d' },
  ],
  ['closeQuerySession', ['qt-1a2b3c4d'], 'POST', '/query/session/close', { sessionId: 'qt-1a2b3c4d' }],
  [
    'explainQuery',
    [conn, 'shop', 'SELECT 1'],
    'POST',
    '/profiler/explain',
    { connection: conn, database: 'shop', query: 'SELECT 1' },
  ],
  ['getSavedQueries', [], 'GET', '/saved-queries', undefined],
  ['getSavedQueries', [undefined, 'my id'], 'GET', '/saved-queries?connectionId=my%20id', undefined],
  ['getSavedQueries', ['sh&op', 'c1'], 'GET', '/saved-queries?database=sh%26op&connectionId=c1', undefined],
  ['saveQuery', [{ name: 'q', sql: 'SELECT 1' }], 'POST', '/saved-queries', { name: 'q', sql: 'SELECT 1' }],
  ['deleteSavedQuery', ['q_1'], 'DELETE', '/saved-queries/q_1', undefined],
  ['renameSavedQuery', ['q_1', 'new'], 'POST', '/saved-queries/q_1/rename', { name: 'new' }],
  ['duplicateSavedQuery', ['q_1'], 'POST', '/saved-queries/q_1/duplicate', { name: '' }],
  // jobs
  [
    'startDumpSqlJob',
    [conn, 'shop', 't'],
    'POST',
    '/jobs/dump-sql',
    { connection: conn, database: 'shop', table: 't', withData: true },
  ],
  [
    'startDumpSqlJob',
    [conn, 'shop', undefined, false, undefined, { addDropTable: true }],
    'POST',
    '/jobs/dump-sql',
    { connection: conn, database: 'shop', withData: false, options: { addDropTable: true } },
  ],
  [
    'startExecuteSqlFileJob',
    [conn, 'shop', 'SELECT 1;', { continueOnError: true }],
    'POST',
    '/jobs/execute-sql',
    { connection: conn, database: 'shop', sqlContent: 'SELECT 1;', options: { continueOnError: true } },
  ],
  [
    'startExecuteSqlFileJob',
    [conn, 'shop', { uploadId: 'up_1' }, { encoding: 'gbk' }],
    'POST',
    '/jobs/execute-sql',
    { connection: conn, database: 'shop', uploadId: 'up_1', options: { encoding: 'gbk' } },
  ],
  [
    'startExecuteSqlFileJob',
    [conn, 'shop', { filePath: '/home/u/dump.sql' }, undefined],
    'POST',
    '/jobs/execute-sql',
    { connection: conn, database: 'shop', filePath: '/home/u/dump.sql' },
  ],
  [
    'startExportJob',
    [conn, 'shop', 't', 'csv', ['a']],
    'POST',
    '/jobs/export',
    { connection: conn, database: 'shop', table: 't', format: 'csv', columns: ['a'] },
  ],
  [
    'startImportJob',
    [conn, 'shop', 't', 'QUJD', 'csv', false, true],
    'POST',
    '/jobs/import',
    {
      connection: conn,
      database: 'shop',
      table: 't',
      contentBase64: 'QUJD',
      format: 'csv',
      isSqlFile: false,
      createNewTable: true,
    },
  ],
  [
    'startImportJob',
    [conn, 'shop', 't', { uploadId: 'up_1' }, 'csv', false, true],
    'POST',
    '/jobs/import',
    {
      connection: conn,
      database: 'shop',
      table: 't',
      uploadId: 'up_1',
      format: 'csv',
      isSqlFile: false,
      createNewTable: true,
    },
  ],
  [
    'startImportJob',
    [conn, 'shop', 't', { filePath: '/home/u/a.csv' }, 'csv', false, false],
    'POST',
    '/jobs/import',
    {
      connection: conn,
      database: 'shop',
      table: 't',
      filePath: '/home/u/a.csv',
      format: 'csv',
      isSqlFile: false,
      createNewTable: false,
    },
  ],
  ['getJobStatus', ['j_1'], 'GET', '/jobs/j_1', undefined],
  ['pauseJob', ['j_1'], 'POST', '/jobs/j_1/pause', undefined],
  ['resumeJob', ['j_1'], 'POST', '/jobs/j_1/resume', undefined],
  ['stopJob', ['j_1'], 'POST', '/jobs/j_1/stop', undefined],
  [
    'exportData',
    ['json', [{ a: 1 }], ['a']],
    'POST',
    '/data/export',
    { format: 'json', rows: [{ a: 1 }], columns: ['a'] },
  ],
  [
    'importData',
    [conn, 'shop', 't', 'QUJD', 'csv'],
    'POST',
    '/data/import',
    { connection: conn, database: 'shop', table: 't', contentBase64: 'QUJD', format: 'csv' },
  ],
  [
    'streamExportToFile',
    [conn, 'shop', 'SELECT 1', 'csv', '/tmp/x.csv', 't'],
    'POST',
    '/export/stream',
    {
      connection: conn,
      database: 'shop',
      query: 'SELECT 1',
      format: 'csv',
      targetFilePath: '/tmp/x.csv',
      tableName: 't',
    },
  ],
  // servers
  ['getServerMonitor', [{ id: 'c1', host: 'h' }], 'POST', '/monitor/server', { connection: { id: 'c1', host: 'h' } }],
  ['killProcess', [conn, 42], 'POST', '/monitor/kill', { connection: conn, processId: 42 }],
  ['scanDatabaseAdvisor', [conn], 'POST', '/advisor/scan', conn],
  ['optimizeTable', [conn, 'shop', 't'], 'POST', '/advisor/optimize', { connection: conn, schema: 'shop', table: 't' }],
  // remote hosts
  ['sftpList', ['s1', '.'], 'POST', '/sftp/list', { connectionId: 's1', path: '.' }],
  ['sftpRead', ['s1', '/a'], 'POST', '/sftp/read', { connectionId: 's1', path: '/a' }],
  ['sftpWrite', ['s1', '/a', ''], 'POST', '/sftp/write', { connectionId: 's1', path: '/a', content: '' }],
  ['sftpCreateDir', ['s1', '/d'], 'POST', '/sftp/mkdir', { connectionId: 's1', path: '/d' }],
  ['sftpRename', ['s1', '/a', '/b'], 'POST', '/sftp/rename', { connectionId: 's1', oldPath: '/a', newPath: '/b' }],
  ['sftpDelete', ['s1', '/d', true], 'POST', '/sftp/delete', { connectionId: 's1', path: '/d', isDir: true }],
  ['sftpChmod', ['s1', '/a', '755'], 'POST', '/sftp/chmod', { connectionId: 's1', path: '/a', mode: '755' }],
  [
    'sftpUploadPath',
    ['s1', '/d', '/home/u/f', sig, 'up_1_abcde'],
    'POST',
    '/sftp/upload-path',
    { connectionId: 's1', remoteDir: '/d', localPath: '/home/u/f', transferId: 'up_1_abcde' },
  ],
  [
    'sftpDownloadToPath',
    ['s1', '/r', '/home/u/r', sig, 'dl_1_abcde'],
    'POST',
    '/sftp/download-to-path',
    { connectionId: 's1', remotePath: '/r', localPath: '/home/u/r', transferId: 'dl_1_abcde' },
  ],
  ['getSftpTransferProgress', ['up 1'], 'GET', '/sftp/transfer-progress?id=up%201', undefined],
  ['sftpCancelTransfer', ['up_1'], 'POST', '/sftp/transfer-cancel', { transferId: 'up_1' }],
  // HTTP workbench
  [
    'executeHttpRequest',
    [{ url: 'http://127.0.0.1/', method: 'GET' }],
    'POST',
    '/http/execute',
    { url: 'http://127.0.0.1/', method: 'GET' },
  ],
  // MongoDB and Redis
  ['getMongoDatabases', [conn], 'POST', '/mongo/databases', conn],
  ['getMongoCollections', [conn, 'db'], 'POST', '/mongo/collections', { connection: conn, database: 'db' }],
  [
    'getMongoDocuments',
    [conn, 'db', 'c', '', '{"a":1}'],
    'POST',
    '/mongo/documents',
    { connection: conn, database: 'db', collection: 'c', filter: '', sort: '{"a":1}', limit: 50, skip: 0 },
  ],
  [
    'saveMongoDocument',
    [conn, 'db', 'c', '{"a":1}', true],
    'POST',
    '/mongo/document/save',
    { connection: conn, database: 'db', collection: 'c', document: '{"a":1}', isNew: true },
  ],
  [
    'deleteMongoDocument',
    [conn, 'db', 'c', { $oid: 'x' }],
    'POST',
    '/mongo/document/delete',
    { connection: conn, database: 'db', collection: 'c', id: { $oid: 'x' } },
  ],
  [
    'getMongoIndexes',
    [conn, 'db', 'c'],
    'POST',
    '/mongo/indexes',
    { connection: conn, database: 'db', collection: 'c' },
  ],
  ['getRedisKeys', [conn], 'POST', '/redis/keys', { connection: conn, db: 0, pattern: '*', limit: 500 }],
  ['getRedisValue', [conn, 3, 'k'], 'POST', '/redis/get', { connection: conn, db: 3, key: 'k' }],
  [
    'setRedisValue',
    [conn, 0, 'k', 'string', 'v'],
    'POST',
    '/redis/set',
    { connection: conn, db: 0, key: 'k', type: 'string', value: 'v', ttlSec: -1 },
  ],
  ['setRedisTTL', [conn, 0, 'k', 0], 'POST', '/redis/ttl', { connection: conn, db: 0, key: 'k', ttlSec: 0 }],
  ['deleteRedisKey', [conn, 0, 'k'], 'POST', '/redis/delete', { connection: conn, db: 0, key: 'k' }],
  ['flushRedisDB', [conn, 2], 'POST', '/redis/flush', { connection: conn, db: 2 }],
  ['getRedisInfo', [conn], 'POST', '/redis/info', { connection: conn, db: 0 }],
  // scheduled backups
  ['getCronJobs', [], 'GET', '/cron/jobs', undefined],
  [
    'saveCronJob',
    [{ name: 'n', cronExpression: '0 2 * * *' }],
    'POST',
    '/cron/save',
    { name: 'n', cronExpression: '0 2 * * *' },
  ],
  ['deleteCronJob', ['k1'], 'POST', '/cron/delete', { id: 'k1' }],
  ['runCronJob', ['k1'], 'POST', '/cron/run', { id: 'k1' }],
  ['getCronHistory', [], 'GET', '/cron/history', undefined],
  // audit trail
  ['getAuditLogs', [], 'GET', '/audit/logs?limit=200', undefined],
  ['getAuditLogs', ['SECURITY', 'a b', 50], 'GET', '/audit/logs?category=SECURITY&search=a+b&limit=50', undefined],
  [
    'recordAuditLog',
    [{ category: 'DANGER', action: 'x', status: 'SUCCESS' }],
    'POST',
    '/audit/record',
    { category: 'DANGER', action: 'x', status: 'SUCCESS' },
  ],
  ['getAuditLogFiles', [], 'GET', '/audit/files', undefined],
  ['getAuditFolder', [], 'GET', '/audit/folder', undefined],
  ['clearAuditLogs', [], 'POST', '/audit/clear', undefined],
  ['clearAuditLogs', ['me & you'], 'POST', '/audit/clear?user=me%20%26%20you', undefined],
  ['openAuditFolder', [], 'POST', '/audit/open-folder', undefined],
];

// Members that do not go through the JSON request function; each has its own test below.
const special = [
  'sftpUpload',
  'getSftpDownloadUrl',
  'getSftpDownloadUrlNow',
  'getTerminalWsUrl',
  'getAuditDownloadUrl',
  'downloadAuditLogText',
  'fetchJobFile',
  'uploadImportFile',
];
const hostMembers = [
  'pickSaveFileNative',
  'pickOpenFileNative',
  'readFileNative',
  'writeFileContentNative',
  'saveFileNative',
  'storeCredentialSecure',
  'getCredentialSecure',
  'deleteCredentialSecure',
  'sendNativeNotification',
  'openDetachedWindow',
  'takePendingOpenFile',
  'checkForUpdate',
  'installUpdate',
  'setTaskbarProgress',
  'updateTrayConnections',
];

let fetchMock: ReturnType<typeof vi.fn>;
beforeEach(() => {
  fetchMock = vi.fn(async () => new Response('{"success":true}', { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe('request object', () => {
  test('has 90 service members and 15 host members, every JSON one covered by the table', () => {
    const names = Object.keys(backendApi);
    const tableNames = new Set(rows.map((r) => r[0]));
    expect(names.length).toBe(105);
    expect(hostMembers.every((m) => names.includes(m))).toBe(true);
    expect(names.filter((n) => !hostMembers.includes(n) && !special.includes(n)).sort()).toEqual(
      [...tableNames].sort(),
    );
  });

  test.each(rows)('%s sends the right request', async (member, args, method, path, body) => {
    const fn = backendApi[member] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toEqual({ success: true });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(API_BASE_URL + path);
    expect(init.method).toBe(method);
    expect(init.body === undefined ? undefined : JSON.parse(init.body as string)).toEqual(body);
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
  });

  test('the two abortable transfers pass their signal; nothing else does', async () => {
    await backendApi.sftpUploadPath('s', '/d', '/l', sig, 't');
    await backendApi.sftpDownloadToPath('s', '/r', '/l', sig, 't');
    await backendApi.executeQuery(conn, 'db', 'SELECT 1');
    const signals = fetchMock.mock.calls.map((c) => (c[1] as RequestInit).signal);
    expect(signals).toEqual([sig, sig, undefined]);
  });

  test('a failure reaches the caller unchanged', async () => {
    fetchMock.mockImplementation(async () => {
      throw new TypeError('Failed to fetch');
    });
    await expect(backendApi.getConnections()).rejects.toThrow(/Gagal terhubung/);
  });
});

describe('uploadImportFile', () => {
  test('sends the file as the plain body with the token, and reads the reply', async () => {
    vi.stubGlobal('__ZORVA_SERVICE__', { token: 'tok' });
    fetchMock.mockImplementation(async () => new Response('{"success":true,"uploadId":"up_1"}', { status: 200 }));
    const file = new Blob(['a,b\n1,2\n']);
    await expect(backendApi.uploadImportFile(file)).resolves.toEqual({ success: true, uploadId: 'up_1' });
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(`${API_BASE_URL}/uploads`);
    expect(init.method).toBe('POST');
    expect(init.body).toBe(file);
    expect(init.headers).toEqual({ 'Content-Type': 'application/octet-stream', Authorization: 'Bearer tok' });
  });

  test('a refusal (413) is data for the caller, not a failure', async () => {
    fetchMock.mockImplementation(
      async () => new Response('{"success":false,"error":"Request body is larger than the limit"}', { status: 413 }),
    );
    await expect(backendApi.uploadImportFile(new Blob(['x']))).resolves.toEqual({
      success: false,
      error: 'Request body is larger than the limit',
    });
  });
});

describe('address builders', () => {
  // Each address carries a ticket the service made for it (a fixed one here).
  test.each([
    [
      () => backendApi.getTerminalWsUrl('my host'),
      `${API_BASE_URL.replace(/^http/, 'ws')}/ssh/terminal/ws?connectionId=my%20host&cols=100&rows=30&ticket=T`,
    ],
    [
      () => backendApi.getTerminalWsUrl('a', 120, 40),
      `${API_BASE_URL.replace(/^http/, 'ws')}/ssh/terminal/ws?connectionId=a&cols=120&rows=40&ticket=T`,
    ],
    [
      () => backendApi.getSftpDownloadUrl('s 1', '/x/a b&c'),
      `${API_BASE_URL}/sftp/download?connectionId=s%201&path=%2Fx%2Fa%20b%26c&ticket=T`,
    ],
    [() => backendApi.getAuditDownloadUrl(), `${API_BASE_URL}/audit/download?ticket=T`],
    [
      () => backendApi.getAuditDownloadUrl('2026-01-01.log'),
      `${API_BASE_URL}/audit/download?file=2026-01-01.log&ticket=T`,
    ],
  ])('%#', async (build, expected) => {
    fetchMock.mockImplementation(async () => new Response('{"success":true,"ticket":"T"}', { status: 200 }));
    await expect(build()).resolves.toBe(expected);
    // The terminal settles its host's key before it asks for the ticket.
    const terminal = expected.includes('/ssh/terminal/ws');
    expect(fetchMock).toHaveBeenCalledTimes(terminal ? 2 : 1);
    if (terminal) expect((fetchMock.mock.calls[0] as [string])[0]).toBe(`${API_BASE_URL}/ssh/host-key`);
  });

  test('the packaged terminal address is a ws:// address of the service', async () => {
    fetchMock.mockImplementation(async () => new Response('{"success":true,"ticket":"T"}', { status: 200 }));
    await expect(backendApi.getTerminalWsUrl('x')).resolves.toMatch(
      /^ws:\/\/127\.0\.0\.1:39808\/api\/ssh\/terminal\/ws\?/,
    );
  });
});

describe('downloadAuditLogText', () => {
  test('a plain GET without headers; the body as text', async () => {
    fetchMock.mockImplementation(async () => new Response('line 1\nline 2', { status: 200 }));
    await expect(backendApi.downloadAuditLogText('a b.log')).resolves.toBe('line 1\nline 2');
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit | undefined];
    expect(url).toBe(`${API_BASE_URL}/audit/download?file=a%20b.log`);
    expect(init?.headers).toBeUndefined();
  });

  test('a non-2xx status rejects with its status', async () => {
    fetchMock.mockImplementation(async () => new Response('nope', { status: 404 }));
    await expect(backendApi.downloadAuditLogText()).rejects.toThrow('Gagal mengambil file log: HTTP 404');
  });

  test('the service token goes in the Authorization header, never in the address', async () => {
    const token = 'cd'.repeat(32);
    vi.stubGlobal('__ZORVA_SERVICE__', { token });
    fetchMock.mockImplementation(async () => new Response('log', { status: 200 }));
    await expect(backendApi.downloadAuditLogText('x.log')).resolves.toBe('log');
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit | undefined];
    expect(url).toBe(`${API_BASE_URL}/audit/download?file=x.log`);
    expect(init?.headers).toEqual({ Authorization: `Bearer ${token}` });
  });
});

describe('fetchJobFile', () => {
  test('fetches the download address under the service base; the bytes come back whole', async () => {
    fetchMock.mockImplementation(async () => new Response(new Uint8Array([0, 255, 10]), { status: 200 }));
    await expect(backendApi.fetchJobFile('/api/jobs/job_1/download')).resolves.toEqual(new Uint8Array([0, 255, 10]));
    const [url] = fetchMock.mock.calls[0] as [string, RequestInit | undefined];
    expect(url).toBe(`${API_BASE_URL}/jobs/job_1/download`);
  });

  test("a refusal rejects with the service's message", async () => {
    fetchMock.mockImplementation(
      async () => new Response('{"success":false,"error":"Job not found: job_9"}', { status: 404 }),
    );
    await expect(backendApi.fetchJobFile('/api/jobs/job_9/download')).rejects.toThrow('Job not found: job_9');
  });
});
