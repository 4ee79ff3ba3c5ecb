// Owner of the workspace tab list, the active tab and the status-bar query state. The open operations here are
// the only way other pieces open tabs; the rules themselves live in tabModel.ts.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { showError, type ConnectionProfile } from '../deps';
import { nextStamp } from '../stamp';
import {
  INITIAL_QUERY_STATE,
  INITIAL_TABS_STATE,
  activeTabOf,
  closeOtherTabs,
  closeTab,
  closeTabsToRight,
  duplicateTab,
  isDbTabKind,
  type QueryState,
  type TabContext,
  type TabOutcome,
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
  type SavedQueryRef,
} from './tabOpeners';
import { reattachConnections } from './tabConnections';
import { SESSION_SAVE_DELAY_MS, restoreWorkspaceSession, saveWorkspaceSession } from './session';

export interface WorkspaceTabsInput {
  activeConnection: ConnectionProfile | null | undefined;
  setActiveConnection: (conn: ConnectionProfile | null) => void;
  activeDatabase: string;
  setActiveDatabase: (db: string) => void;
  connections: ConnectionProfile[];
}

export function useWorkspaceTabs(input: WorkspaceTabsInput) {
  const [state, setState] = useState<TabsState>(() => restoreWorkspaceSession() ?? INITIAL_TABS_STATE);
  const [queryState, setQueryState] = useState<QueryState>(INITIAL_QUERY_STATE);

  // Operations read the newest values through refs so that callbacks handed out once stay correct.
  const inputRef = useRef(input);
  inputRef.current = input;
  // The ref is the source of truth for operations (several may run before React renders); state mirrors it.
  const stateRef = useRef(state);

  const apply = useCallback((run: (s: TabsState, ctx: TabContext) => TabOutcome) => {
    const { activeConnection, activeDatabase, connections } = inputRef.current;
    const outcome = run(stateRef.current, { activeConnection, activeDatabase, connections, now: nextStamp() });
    if (outcome.error) {
      showError(outcome.error.message, outcome.error.title);
      return;
    }
    // The connection first: a new one clears the database, which the outcome then sets.
    if (outcome.setActiveConnection) inputRef.current.setActiveConnection(outcome.setActiveConnection);
    if (outcome.setActiveDatabase !== undefined) inputRef.current.setActiveDatabase(outcome.setActiveDatabase);
    if (outcome.state) {
      stateRef.current = outcome.state;
      setState(outcome.state);
    }
  }, []);

  const update = useCallback((fn: (s: TabsState) => TabsState) => {
    const next = fn(stateRef.current);
    if (next === stateRef.current) return;
    stateRef.current = next;
    setState(next);
  }, []);

  // Session: written 600 ms after the last change of the list or the active id.
  useEffect(() => {
    const timer = setTimeout(() => saveWorkspaceSession(state.tabs, state.activeTabId), SESSION_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state]);

  // Restored tabs get their profiles (with secrets) back from the loaded list.
  useEffect(() => {
    if (!input.connections.length) return;
    update((s) => {
      const tabs = reattachConnections(s.tabs, input.connections);
      return tabs === s.tabs ? s : { ...s, tabs };
    });
  }, [input.connections, update]);

  const setTabs = useCallback(
    (fn: SetStateAction<WorkspaceTab[]>) =>
      update((s) => {
        const tabs = typeof fn === 'function' ? fn(s.tabs) : fn;
        return tabs === s.tabs ? s : { ...s, tabs };
      }),
    [update],
  );
  const setActiveTabId = useCallback(
    (id: string) => update((s) => (s.activeTabId === id ? s : { ...s, activeTabId: id })),
    [update],
  );

  const ops = useMemo(
    () => ({
      handleNewQueryTab: (database?: unknown, sql?: unknown, connection?: unknown) =>
        apply((s, c) => newQueryTab(s, c, database, sql, connection)),
      handleOpenSavedQuery: (saved: SavedQueryRef, connection?: unknown) =>
        apply((s, c) => openSavedQuery(s, c, saved, connection)),
      handleOpenTableData: (table: string, database?: unknown) => apply((s, c) => openTableData(s, c, table, database)),
      handleOpenRedisManager: (connection?: unknown, index = 0) =>
        apply((s, c) => openRedisManager(s, c, connection, index)),
      handleOpenTableDesigner: (table: unknown, databaseOrTrue?: unknown) =>
        apply((s, c) => openTableDesigner(s, c, table, databaseOrTrue)),
      handleOpenNewTableDesigner: () => apply((s, c) => openNewTableDesigner(s, c)),
      handleOpenViewDesigner: (view: string, database?: unknown) =>
        apply((s, c) => openViewDesigner(s, c, view, database)),
      handleOpenRoutineDesigner: (routine: string, routineType: 'FUNCTION' | 'PROCEDURE', database?: unknown) =>
        apply((s, c) => openRoutineDesigner(s, c, routine, routineType, database)),
      handleOpenErd: (connection?: unknown, database?: unknown) => apply((s, c) => openErd(s, c, connection, database)),
      handleOpenScratchpad: () => apply((s, c) => openScratchpad(s, c)),
      handleOpenAdvisor: (connection?: unknown) => apply((s, c) => openAdvisor(s, c, connection)),
      handleOpenServerMonitor: (connection?: unknown) => apply((s, c) => openServerMonitor(s, c, connection)),
      handleOpenTerminal: (connection?: unknown) => apply((s, c) => openRemote(s, c, 'terminal', connection)),
      handleOpenSftp: (connection?: unknown) => apply((s, c) => openRemote(s, c, 'sftp', connection)),
      handleOpenSplit: (connection?: unknown) => apply((s, c) => openRemote(s, c, 'split', connection)),
      handleOpenRemoteFile: (connection: ConnectionProfile, path: string) =>
        apply((s) => openRemoteFile(s, connection, path)),
      handleOpenApiClient: (initialRequest?: unknown) => apply((s, c) => openApiClient(s, c, initialRequest)),
      handleOpenCodeStudio: (file?: unknown) => apply((s, c) => openCodeStudio(s, c, file)),
      handleCloseTab: (id: string) => update((s) => closeTab(s, id)),
      handleCloseOtherTabs: (id: string) => update((s) => closeOtherTabs(s, id)),
      handleCloseTabsToRight: (id: string) => update((s) => closeTabsToRight(s, id)),
      handleDuplicateTab: (tab: WorkspaceTab) => update((s) => duplicateTab(s, tab, nextStamp())),
    }),
    [apply, update],
  );

  const activeTab = activeTabOf(state);
  return {
    tabs: state.tabs,
    activeTabId: state.activeTabId,
    activeTab,
    isDbTab: isDbTabKind(state.tabs.find((t) => t.id === state.activeTabId)?.type),
    queryState,
    setTabs,
    setActiveTabId,
    setQueryState: setQueryState as Dispatch<SetStateAction<QueryState>>,
    ...ops,
  };
}

export type WorkspaceTabsApi = ReturnType<typeof useWorkspaceTabs>;
