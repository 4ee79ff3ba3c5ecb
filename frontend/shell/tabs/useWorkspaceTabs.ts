// Owner of the workspace tab list, the active tab and the status-bar query state. The open operations here are
// the only way other pieces open tabs; the rules themselves live in tabModel.ts.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { anyHeldWork, showError, showToast, type ConnectionProfile } from '../deps';
import { askBeforeClosing, closedTabs } from './closePrompt';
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
import {
  SESSION_SAVE_DELAY_MS,
  restoreWorkspaceSession,
  saveWorkspaceSession,
  textSizeText,
  type SessionSave,
} from './session';

/** Says once per tab which query texts the saved session left out, and once that storage refused it. */
function reportSessionSave(
  saved: boolean,
  notKept: SessionSave['notKept'],
  told: { notKept: Set<string>; full: boolean },
): void {
  const now = new Set(notKept.map((n) => n.tab.id));
  for (const id of told.notKept) if (!now.has(id)) told.notKept.delete(id);
  for (const { tab, length } of notKept) {
    if (told.notKept.has(tab.id)) continue;
    told.notKept.add(tab.id);
    showToast(
      `The text of "${tab.title}" (${textSizeText(length)}) is too large to be kept when the workspace is closed. ` +
        'Save it to a file or as a saved query.',
      'warning',
    );
  }
  if (!saved && !told.full) showToast('The workspace tabs could not be saved: local storage is full.', 'warning');
  told.full = !saved;
}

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

  /** Closes tabs, asking first about what those tabs still hold. */
  const close = useCallback(
    (fn: (s: TabsState) => TabsState) =>
      askBeforeClosing(closedTabs(stateRef.current, fn(stateRef.current)), () => update(fn)),
    [update],
  );

  // Leaving the workspace (closing the window, reloading) with something held asks the platform's question.
  useEffect(() => {
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (!anyHeldWork()) return;
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, []);

  // Session: written 600 ms after the last change of the list, the active id or a query tab's text, and at
  // once when the page goes away. What it could not keep is said once per tab.
  const queryTexts = useRef(new Map<string, string>());
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const told = useRef({ notKept: new Set<string>(), full: false });
  const saveNow = useCallback(() => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    const { activeTabId } = stateRef.current;
    // A query tab that follows the active connection is stored on the connection it runs on now.
    const active = inputRef.current.activeConnection;
    const tabs = stateRef.current.tabs.map((t) =>
      t.type === 'query' && !t.connection && active ? { ...t, connection: active } : t,
    );
    for (const id of queryTexts.current.keys()) if (!tabs.some((t) => t.id === id)) queryTexts.current.delete(id);
    const { saved, notKept } = saveWorkspaceSession(tabs, activeTabId, queryTexts.current);
    reportSessionSave(saved, notKept, told.current);
  }, []);
  const scheduleSave = useCallback(() => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(saveNow, SESSION_SAVE_DELAY_MS);
  }, [saveNow]);
  useEffect(() => {
    scheduleSave();
  }, [state, scheduleSave]);
  useEffect(() => {
    window.addEventListener('pagehide', saveNow);
    return () => {
      window.removeEventListener('pagehide', saveNow);
      if (saveTimer.current) clearTimeout(saveTimer.current);
    };
  }, [saveNow]);
  /** A query tab's editor text changed: it is kept in the saved session. */
  const noteQueryText = useCallback(
    (id: string, text: string) => {
      queryTexts.current.set(id, text);
      scheduleSave();
    },
    [scheduleSave],
  );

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
      handleCloseTab: (id: string) => close((s) => closeTab(s, id)),
      handleCloseOtherTabs: (id: string) => close((s) => closeOtherTabs(s, id)),
      handleCloseTabsToRight: (id: string) => close((s) => closeTabsToRight(s, id)),
      handleDuplicateTab: (tab: WorkspaceTab) =>
        update((s) => {
          const text = queryTexts.current.get(tab.id);
          return duplicateTab(s, text === undefined ? tab : { ...tab, query: text }, nextStamp());
        }),
    }),
    [apply, update, close],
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
    noteQueryText,
    ...ops,
  };
}

export type WorkspaceTabsApi = ReturnType<typeof useWorkspaceTabs>;
