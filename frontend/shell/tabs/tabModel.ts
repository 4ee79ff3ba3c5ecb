// Workspace tabs as plain data: the tab list, its reuse and close rules. Opening each kind of tab is in
// tabOpeners.ts, a tab's connection and title rules in tabConnections.ts. The hook useWorkspaceTabs applies the
// outcomes; everything here is pure so the rules can be checked case by case.
import type { ConnectionProfile } from '../deps';

export type TabKind =
  | 'objects'
  | 'query'
  | 'scratchpad'
  | 'table-data'
  | 'mongo-collection'
  | 'redis-manager'
  | 'table-designer'
  | 'view-designer'
  | 'routine-designer'
  | 'erd'
  | 'advisor'
  | 'server-monitor'
  | 'terminal'
  | 'sftp'
  | 'remote-file-editor'
  | 'api-client'
  | 'code-editor';

export const TAB_KINDS: readonly TabKind[] = [
  'objects',
  'query',
  'scratchpad',
  'table-data',
  'mongo-collection',
  'redis-manager',
  'table-designer',
  'view-designer',
  'routine-designer',
  'erd',
  'advisor',
  'server-monitor',
  'terminal',
  'sftp',
  'remote-file-editor',
  'api-client',
  'code-editor',
];

/** Request the API client starts with; each field it carries replaces the client's own default. */
export interface ApiRequestInit {
  method?: string;
  url?: string;
  name?: string;
  params?: unknown;
  headers?: unknown;
  bodyType?: string;
  body?: string;
  auth?: unknown;
}

/** File the code editor starts with; its name is also the tab title. */
export interface CodeFile {
  name: string;
  [key: string]: unknown;
}

export interface WorkspaceTab {
  id: string;
  type: TabKind;
  title: string;
  connection?: ConnectionProfile;
  database?: string;
  query?: string;
  /** Saved session only: the length of a query text too large to keep (the text itself is left out). */
  queryNotKept?: number;
  savedQueryId?: string | number;
  savedQueryName?: string;
  tableName?: string;
  collectionName?: string;
  viewName?: string;
  routineName?: string;
  routineType?: 'FUNCTION' | 'PROCEDURE';
  isNew?: boolean;
  filePath?: string;
  initialSplit?: boolean;
  initialRequest?: ApiRequestInit;
  initialFile?: CodeFile;
}

export interface QueryState {
  isRunning: boolean;
  startTime: number;
  lastDuration?: number;
  rowCount?: number;
  /** Rows shown when the service cut the result at its limit. */
  shownRows?: number;
  error: string | null;
}

export const INITIAL_QUERY_STATE: QueryState = { isRunning: false, startTime: 0, error: null };

export interface TabsState {
  tabs: WorkspaceTab[];
  activeTabId: string;
}

export const OBJECTS_TAB_ID = 'tab_objects';
export const OBJECTS_TAB: WorkspaceTab = { id: OBJECTS_TAB_ID, type: 'objects', title: 'Objects' };
export const INITIAL_TABS_STATE: TabsState = { tabs: [OBJECTS_TAB], activeTabId: OBJECTS_TAB_ID };

/** What the workspace looks like when an operation runs. */
export interface TabContext {
  activeConnection: ConnectionProfile | null | undefined;
  activeDatabase: string;
  connections: ConnectionProfile[];
  /** Milliseconds for "<ms>" ids; unique per call (see nextStamp). */
  now: number;
}

/** The result of an operation: a new tab state and the side effects the hook carries out. */
export interface TabOutcome {
  state?: TabsState;
  setActiveDatabase?: string;
  setActiveConnection?: ConnectionProfile;
  error?: { message: string; title: string };
}

const NON_DB_KINDS = new Set<TabKind>([
  'terminal',
  'sftp',
  'remote-file-editor',
  'api-client',
  'mongo-collection',
  'redis-manager',
  'code-editor',
]);

export function isDbTabKind(kind: TabKind | undefined): boolean {
  return kind === undefined || !NON_DB_KINDS.has(kind);
}

/** A profile object with a non-empty text id; click events and other UI objects never count. */
export function isConnectionObject(value: unknown): value is ConnectionProfile {
  if (!value || typeof value !== 'object') return false;
  if (typeof Event !== 'undefined' && value instanceof Event) return false;
  const v = value as Record<string, unknown>;
  if ('nativeEvent' in v || ('preventDefault' in v && typeof v.preventDefault === 'function')) return false;
  return typeof v.id === 'string' && v.id !== '';
}

/** The " (name)" a title carries for its connection; none for a connection without a name. */
export function nameSuffix(conn: ConnectionProfile | null | undefined): string {
  return conn && typeof conn.name === 'string' && conn.name !== '' ? ` (${conn.name})` : '';
}

export function activeTabOf(state: TabsState): WorkspaceTab | undefined {
  return state.tabs.find((t) => t.id === state.activeTabId) ?? state.tabs[0];
}

/** Open-or-focus: an existing tab with the id only becomes active; else the tab is appended and activated. */
export function openOrFocus(state: TabsState, tab: WorkspaceTab): TabsState {
  if (state.tabs.some((t) => t.id === tab.id)) return { ...state, activeTabId: tab.id };
  return { tabs: [...state.tabs, tab], activeTabId: tab.id };
}

/** Always new: appends and activates. An id already in the list is made unique (two opens in one stamp). */
export function appendNew(state: TabsState, tab: WorkspaceTab): TabsState {
  let id = tab.id;
  for (let i = 2; state.tabs.some((t) => t.id === id); i++) id = `${tab.id}_${i}`;
  return { tabs: [...state.tabs, { ...tab, id }], activeTabId: id };
}

/* ---------- closing and copying ---------- */

export function closeTab(state: TabsState, id: string): TabsState {
  if (id === OBJECTS_TAB_ID || !state.tabs.some((t) => t.id === id)) return state;
  const tabs = state.tabs.filter((t) => t.id !== id);
  if (state.activeTabId !== id) return { tabs, activeTabId: state.activeTabId };
  return { tabs, activeTabId: tabs.length ? tabs[tabs.length - 1].id : OBJECTS_TAB_ID };
}

export function closeOtherTabs(state: TabsState, id: string): TabsState {
  if (!state.tabs.some((t) => t.id === id)) return state;
  return { tabs: state.tabs.filter((t) => t.id === OBJECTS_TAB_ID || t.id === id), activeTabId: id };
}

export function closeTabsToRight(state: TabsState, id: string): TabsState {
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return state;
  const tabs = state.tabs.filter((t, i) => i <= index || t.id === OBJECTS_TAB_ID);
  const activeTabId = tabs.some((t) => t.id === state.activeTabId) ? state.activeTabId : id;
  return { tabs, activeTabId };
}

export function duplicateTab(state: TabsState, tab: WorkspaceTab, now: number): TabsState {
  if (!tab || tab.id === OBJECTS_TAB_ID) return state;
  return appendNew(state, { ...tab, id: `${tab.id}_dup_${now}`, title: `${tab.title} (Copy)` });
}
