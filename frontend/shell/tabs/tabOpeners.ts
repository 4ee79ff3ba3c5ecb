// Opening each kind of workspace tab: its id form, title and reuse rule, and the errors an open can end in.
// Pure like the tab list itself; useWorkspaceTabs applies the outcomes.
import { engineOf, quoteIdent, type ConnectionProfile } from '../deps';
import {
  appendNew,
  isConnectionObject,
  nameSuffix,
  openOrFocus,
  type ApiRequestInit,
  type CodeFile,
  type TabContext,
  type TabOutcome,
  type TabsState,
  type WorkspaceTab,
} from './tabModel';

/** Text arguments arrive from buttons too; anything but a string counts as absent. */
function isProfile(value: unknown): value is ConnectionProfile {
  return !!value && typeof value === 'object' && 'type' in value;
}

function textArg(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function connKey(conn: ConnectionProfile | null | undefined): string {
  return conn && typeof conn.id === 'string' && conn.id !== '' ? conn.id : 'c';
}

function connName(conn: ConnectionProfile): string {
  return typeof conn.name === 'string' ? conn.name : '';
}

export function starterQuery(database: string | undefined): string {
  return database ? `SELECT * FROM ${quoteIdent(database)}. LIMIT 50;` : 'SHOW DATABASES;';
}

export function newQueryTab(
  state: TabsState,
  ctx: TabContext,
  databaseArg?: unknown,
  sqlArg?: unknown,
  connectionArg?: unknown,
): TabOutcome {
  const given = textArg(databaseArg);
  // A tab for another connection than the active one (a comparison's target): its own connection and
  // database, and the workspace's active database stays as it is.
  const other =
    isProfile(connectionArg) && connKey(connectionArg) !== connKey(ctx.activeConnection) ? connectionArg : undefined;
  if (other) ctx = { ...ctx, activeConnection: other, activeDatabase: given ?? '' };
  const database = given || ctx.activeDatabase || undefined;
  const n = state.tabs.filter((t) => t.type === 'query').length;
  const base = n === 0 ? 'Untitled' : `Untitled ${n + 1}`;
  const sql = textArg(sqlArg);
  const tab: WorkspaceTab = {
    id: `tab_query_${ctx.now}`,
    title: `${base}@${database || 'main'}${nameSuffix(ctx.activeConnection)}`,
    type: 'query',
    connection: ctx.activeConnection ?? undefined,
    query: sql ? sql : starterQuery(database),
  };
  if (database) tab.database = database;
  const outcome: TabOutcome = { state: appendNew(state, tab) };
  if (!other && given && given !== ctx.activeDatabase) outcome.setActiveDatabase = given;
  return outcome;
}

export interface SavedQueryRef {
  id: string | number;
  name: string;
  database?: string;
  sql?: string;
}

export function openSavedQuery(state: TabsState, ctx: TabContext, saved: SavedQueryRef, connArg?: unknown): TabOutcome {
  const connection = isConnectionObject(connArg) ? connArg : (ctx.activeConnection ?? undefined);
  const outcome: TabOutcome = {};
  if (saved.database && saved.database !== ctx.activeDatabase) outcome.setActiveDatabase = saved.database;
  if (connection && connection.id !== ctx.activeConnection?.id) outcome.setActiveConnection = connection;
  const id = `tab_saved_query_${saved.id}`;
  const existing = state.tabs.find((t) => t.id === id || (t.savedQueryId !== undefined && t.savedQueryId === saved.id));
  if (existing) {
    outcome.state = { ...state, activeTabId: existing.id };
    return outcome;
  }
  const tab: WorkspaceTab = {
    id,
    title: `${saved.name}@${saved.database ?? ''}${nameSuffix(connection)}`,
    type: 'query',
    database: saved.database,
    connection,
    query: saved.sql ?? '',
    savedQueryId: saved.id,
    savedQueryName: saved.name,
  };
  outcome.state = { tabs: [...state.tabs, tab], activeTabId: id };
  return outcome;
}

/** Leading decimal digits of a Redis database text after its first "db"; 0 when there are none. */
export function redisIndex(database: string | undefined): number {
  if (!database) return 0;
  const m = /^\d+/.exec(database.replace('db', ''));
  return m ? Number(m[0]) : 0;
}

export function openRedisManager(state: TabsState, ctx: TabContext, connArg?: unknown, index = 0): TabOutcome {
  const conn = isConnectionObject(connArg) ? connArg : ctx.activeConnection;
  if (!conn)
    return { error: { message: 'Please select or configure a Redis connection first.', title: 'Redis Manager' } };
  const n = Number.isFinite(index) ? index : 0;
  return {
    state: openOrFocus(state, {
      id: `tab_redis_${connKey(conn)}_db${n}`,
      title: `Redis: DB ${n} (${connName(conn) || 'Local'})`,
      type: 'redis-manager',
      database: String(n),
      connection: conn,
    }),
  };
}

export function openTableData(state: TabsState, ctx: TabContext, table: string, databaseArg?: unknown): TabOutcome {
  const database = textArg(databaseArg) || ctx.activeDatabase;
  const conn = ctx.activeConnection ?? undefined;
  // A key-value store's "table" is its database index; a document store's is a collection.
  const kind = engineOf(conn?.type)?.kind;
  if (kind === 'key-value') return openRedisManager(state, ctx, conn, redisIndex(database));
  const c = connKey(conn);
  if (kind === 'document') {
    return {
      state: openOrFocus(state, {
        id: `tab_mongo_${c}_${database}_${table}`,
        title: `${table} (Collection)`,
        type: 'mongo-collection',
        tableName: table,
        collectionName: table,
        database,
        connection: conn,
      }),
    };
  }
  return {
    state: openOrFocus(state, {
      id: `tab_data_${c}_${database}_${table}`,
      title: `${table}@${database ?? ''}${nameSuffix(conn)}`,
      type: 'table-data',
      tableName: table,
      collectionName: table,
      database,
      connection: conn,
    }),
  };
}

export function openNewTableDesigner(state: TabsState, ctx: TabContext): TabOutcome {
  return {
    state: appendNew(state, {
      id: `tab_design_new_${ctx.now}`,
      title: 'New Table',
      type: 'table-designer',
      tableName: 'new_table',
      database: ctx.activeDatabase,
      connection: ctx.activeConnection ?? undefined,
      isNew: true,
    }),
  };
}

export function openTableDesigner(
  state: TabsState,
  ctx: TabContext,
  table: unknown,
  databaseOrTrue?: unknown,
): TabOutcome {
  const name = textArg(table);
  if (databaseOrTrue === true || !name) return openNewTableDesigner(state, ctx);
  const database = textArg(databaseOrTrue) ?? ctx.activeDatabase;
  const conn = ctx.activeConnection ?? undefined;
  return {
    state: openOrFocus(state, {
      id: `tab_design_${connKey(conn)}_${database}_${name}`,
      title: `Design: ${name}`,
      type: 'table-designer',
      tableName: name,
      database,
      connection: conn,
      isNew: false,
    }),
  };
}

export function openViewDesigner(state: TabsState, ctx: TabContext, view: string, databaseArg?: unknown): TabOutcome {
  const database = textArg(databaseArg) ?? ctx.activeDatabase;
  const conn = ctx.activeConnection ?? undefined;
  return {
    state: openOrFocus(state, {
      id: `tab_view_${connKey(conn)}_${database}_${view}`,
      title: `View: ${view}`,
      type: 'view-designer',
      viewName: view,
      database,
      connection: conn,
    }),
  };
}

export function openRoutineDesigner(
  state: TabsState,
  ctx: TabContext,
  routine: string,
  routineType: 'FUNCTION' | 'PROCEDURE',
  databaseArg?: unknown,
): TabOutcome {
  const database = textArg(databaseArg) ?? ctx.activeDatabase;
  const conn = ctx.activeConnection ?? undefined;
  return {
    state: openOrFocus(state, {
      id: `tab_${String(routineType).toLowerCase()}_${connKey(conn)}_${database}_${routine}`,
      title: routineType === 'FUNCTION' ? `Func: ${routine}` : `Proc: ${routine}`,
      type: 'routine-designer',
      routineName: routine,
      routineType,
      database,
      connection: conn,
    }),
  };
}

export function openErd(state: TabsState, ctx: TabContext, connArg?: unknown, databaseArg?: unknown): TabOutcome {
  const conn = isConnectionObject(connArg) ? connArg : ctx.activeConnection;
  const database = textArg(databaseArg) || ctx.activeDatabase;
  if (!conn || !database) return {};
  return {
    state: openOrFocus(state, {
      id: `tab_erd_${connKey(conn)}_${database}`,
      title: `${database} (ERD)${nameSuffix(conn)}`,
      type: 'erd',
      database,
      connection: conn,
    }),
  };
}

export function openScratchpad(state: TabsState, ctx: TabContext): TabOutcome {
  return {
    state: openOrFocus(state, {
      id: 'tab_scratchpad',
      title: 'Scratchpad',
      type: 'scratchpad',
      database: ctx.activeDatabase,
      connection: ctx.activeConnection ?? undefined,
    }),
  };
}

function toolConnection(ctx: TabContext, connArg: unknown): ConnectionProfile | undefined {
  if (isConnectionObject(connArg)) return connArg;
  return ctx.activeConnection ?? ctx.connections[0] ?? undefined;
}

export function openAdvisor(state: TabsState, ctx: TabContext, connArg?: unknown): TabOutcome {
  const conn = toolConnection(ctx, connArg);
  if (!conn) {
    return {
      error: {
        message: 'Silakan buat atau buka koneksi terlebih dahulu untuk membuka Database Advisor.',
        title: 'Database Advisor',
      },
    };
  }
  return {
    state: openOrFocus(state, {
      id: `tab_advisor_${conn.id}`,
      type: 'advisor',
      title: `Advisor (${connName(conn)})`,
      connection: conn,
    }),
  };
}

export function openServerMonitor(state: TabsState, ctx: TabContext, connArg?: unknown): TabOutcome {
  const conn = toolConnection(ctx, connArg);
  if (!conn) {
    return {
      error: {
        message: 'Silakan buat atau buka koneksi terlebih dahulu untuk membuka Server Monitor.',
        title: 'Server Monitor',
      },
    };
  }
  return {
    state: openOrFocus(state, {
      id: `tab_monitor_${conn.id}`,
      title: `Monitor (${connName(conn)})`,
      type: 'server-monitor',
      connection: conn,
    }),
  };
}

type RemoteKind = 'terminal' | 'sftp' | 'split';

const REMOTE: Record<RemoteKind, { prefix: string; label: string; errorTitle: string }> = {
  terminal: { prefix: 'tab_term', label: 'Terminal', errorTitle: 'SSH Terminal' },
  sftp: { prefix: 'tab_sftp', label: 'SFTP', errorTitle: 'SFTP File Browser' },
  split: { prefix: 'tab_split', label: 'Split', errorTitle: 'SFTP + Terminal' },
};

export function openRemote(state: TabsState, ctx: TabContext, kind: RemoteKind, connArg?: unknown): TabOutcome {
  const conn = isConnectionObject(connArg) ? connArg : ctx.activeConnection;
  const r = REMOTE[kind];
  if (!conn) return { error: { message: 'Please select or configure an SSH connection first.', title: r.errorTitle } };
  const tab: WorkspaceTab = {
    id: `${r.prefix}_${conn.id}_${ctx.now}`,
    title: `${r.label}: ${connName(conn)}`,
    type: kind === 'terminal' ? 'terminal' : 'sftp',
    connection: conn,
  };
  if (kind === 'split') tab.initialSplit = true;
  return { state: appendNew(state, tab) };
}

export function openRemoteFile(state: TabsState, conn: ConnectionProfile, path: string): TabOutcome {
  const last = path.slice(path.lastIndexOf('/') + 1);
  return {
    state: openOrFocus(state, {
      id: `tab_file_${conn?.id}_${path}`,
      title: last || 'File',
      type: 'remote-file-editor',
      connection: conn,
      filePath: path,
    }),
  };
}

export function openApiClient(state: TabsState, ctx: TabContext, initialRequest?: unknown): TabOutcome {
  const existing = state.tabs.find((t) => t.type === 'api-client');
  if (existing) return { state: { ...state, activeTabId: existing.id } };
  const request =
    initialRequest && typeof initialRequest === 'object' && !isUiEvent(initialRequest)
      ? (initialRequest as ApiRequestInit)
      : undefined;
  return {
    state: appendNew(state, {
      id: `tab_api_client_${ctx.now}`,
      title: 'REST API Client',
      type: 'api-client',
      initialRequest: request,
    }),
  };
}

function isUiEvent(value: object): boolean {
  return (typeof Event !== 'undefined' && value instanceof Event) || 'nativeEvent' in value;
}

export function openCodeStudio(state: TabsState, ctx: TabContext, fileArg?: unknown): TabOutcome {
  const file =
    fileArg && typeof fileArg === 'object' && !isUiEvent(fileArg) && typeof (fileArg as CodeFile).name === 'string'
      ? (fileArg as CodeFile)
      : undefined;
  if (!file) {
    const existing = state.tabs.find((t) => t.type === 'code-editor');
    if (existing) return { state: { ...state, activeTabId: existing.id } };
  }
  return {
    state: appendNew(state, {
      id: `tab_code_${ctx.now}`,
      type: 'code-editor',
      title: file?.name || 'Code Studio',
      initialFile: file,
    }),
  };
}
