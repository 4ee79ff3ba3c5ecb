// Keeps one panel mounted per tab (hidden unless active), each inside its own error boundary, and wires the
// panels' callbacks to the tab list. Panels come from the registry in ../panels.tsx.
import { Suspense, type Dispatch, type SetStateAction } from 'react';
import { showError, showToast, useReleaseSelectionOnUnmount, type ConnectionProfile } from '../deps';
import { panels as defaultPanels, type PanelComponent } from '../panels';
import { OBJECTS_TAB_ID, type QueryState, type TabKind, type WorkspaceTab } from '../tabs/tabModel';
import { redisIndex } from '../tabs/tabOpeners';
import {
  tabConnectionDeleted,
  tabConnectionReady,
  withConnection,
  withDatabase,
  withSavedQuery,
} from '../tabs/tabConnections';
import { NotBuiltPanel } from './NotBuiltPanel';
import { TabErrorBoundary } from './TabErrorBoundary';

export interface TabContentRouterProps {
  tabs: WorkspaceTab[];
  activeTabId: string;
  theme: string;
  privacyMode: boolean;
  connections: ConnectionProfile[];
  databases: string[];
  activeConnection: ConnectionProfile | null | undefined;
  activeDatabase: string;
  selectedTableName: string;
  schemaObjects: { tables?: readonly unknown[] } | null | undefined;
  onSelectTable: (name: string) => void;
  onOpenTableData: (table: string, database?: string) => void;
  onOpenTableDesigner: (table: unknown, databaseOrTrue?: unknown) => void;
  onNewTable: () => void;
  onRefreshObjects: () => void;
  onOpenDataTransfer: (mode?: 'export' | 'import') => void;
  onSetActiveConnection: (conn: ConnectionProfile | null) => void;
  onSetActiveDatabase: (db: string) => void;
  onSetTabs: (fn: SetStateAction<WorkspaceTab[]>) => void;
  onNewQueryTab: (database?: unknown, sql?: unknown) => void;
  onQueryStateChange: Dispatch<SetStateAction<QueryState>>;
  /** A query tab's editor text changed (kept in the saved session). */
  onQueryText?: (tabId: string, text: string) => void;
  onExportRows: (rows: unknown[], columns: string[]) => void;
  onOpenMockData: (connection?: ConnectionProfile, database?: string, table?: string) => void;
  onOpenRemoteFile: (connection: ConnectionProfile, path: string) => void;
  /** The connection list has loaded (absent: treated as loaded). */
  connectionsLoaded?: boolean;
  /** Tests may give their own registry. */
  panelRegistry?: Partial<Record<TabKind, PanelComponent>>;
}

type Notify = (message: string, kind: string) => void;

function notifier(errorTitle: string): Notify {
  return (message, kind) => {
    if (kind === 'error') showError(message, errorTitle);
    else showToast(message, kind === 'success' ? 'success' : 'info');
  };
}

/** The props of a tab's panel beyond connection and database, by kind. */
function panelProps(tab: WorkspaceTab, isActive: boolean, p: TabContentRouterProps): Record<string, unknown> {
  const connection = tab.connection ?? p.activeConnection ?? undefined;
  const database = tab.database ?? p.activeDatabase;
  const patchTab = (fn: (t: WorkspaceTab) => WorkspaceTab) =>
    p.onSetTabs((tabs) => tabs.map((t) => (t.id === tab.id ? fn(t) : t)));

  switch (tab.type) {
    case 'table-data':
      return {
        tabId: tab.id,
        connection,
        database,
        tableName: tab.tableName,
        theme: p.theme,
        privacyMode: p.privacyMode,
        onOpenExport: p.onExportRows,
        onOpenMockData: () => p.onOpenMockData(connection, database, tab.tableName),
      };
    case 'erd':
      return { connection, database, theme: p.theme, onOpenTable: (name: string) => p.onOpenTableData(name, database) };
    case 'query':
    case 'scratchpad':
      return {
        tabId: tab.id,
        connection,
        database,
        connections: p.connections,
        databases: p.databases,
        initialQuery: tab.query,
        isScratchpad: tab.type === 'scratchpad',
        isActive,
        theme: p.theme,
        savedQueryId: tab.savedQueryId,
        savedQueryName: tab.savedQueryName,
        onSelectConnection: (conn: ConnectionProfile) => {
          patchTab((t) => withConnection(t, conn, p.activeDatabase));
          p.onSetActiveConnection(conn);
        },
        onSelectDatabase: (db: string) => {
          patchTab((t) => withDatabase(t, db, p.activeConnection));
          p.onSetActiveDatabase(db);
        },
        onQuerySaved: (saved: { id: string | number; name: string; database?: string }) =>
          patchTab((t) => withSavedQuery(t, saved, p.activeConnection)),
        onOpenNewQueryTab: p.onNewQueryTab,
        onQueryStateChange: isActive ? p.onQueryStateChange : undefined,
        onTextChange:
          tab.type === 'query' && p.onQueryText ? (text: string) => p.onQueryText?.(tab.id, text) : undefined,
        onOpenExport: p.onExportRows,
      };
    case 'table-designer':
      return { connection, database, tableName: tab.tableName, isNew: tab.isNew, onSaveSuccess: p.onRefreshObjects };
    case 'view-designer':
      return { connection, database, viewName: tab.viewName, theme: p.theme };
    case 'routine-designer':
      return { connection, database, routineName: tab.routineName, routineType: tab.routineType, theme: p.theme };
    case 'server-monitor':
      return { connection, theme: p.theme };
    case 'advisor':
      return { connection };
    case 'terminal':
      return { connection, theme: p.theme, isActive };
    case 'sftp':
      return {
        connection,
        theme: p.theme,
        initialSplit: tab.initialSplit ?? false,
        onOpenFileInEditor: p.onOpenRemoteFile,
      };
    case 'remote-file-editor':
      return { connection, filePath: tab.filePath ?? '', theme: p.theme };
    case 'api-client':
      return {
        theme: p.theme,
        initialRequest: tab.initialRequest,
        onShowNotification: notifier('API Client'),
        isActive,
      };
    case 'mongo-collection':
      return {
        connection,
        database,
        collection: tab.collectionName ?? tab.tableName ?? '',
        theme: p.theme,
        onShowNotification: notifier('MongoDB'),
      };
    case 'redis-manager':
      return { connection, initialDb: redisIndex(tab.database) };
    case 'code-editor':
      return { theme: p.theme, initialFile: tab.initialFile };
    default:
      return { connection, database };
  }
}

function PanelSlot({
  kind,
  title,
  props,
  registry,
}: {
  kind: TabKind;
  title: string;
  props: Record<string, unknown>;
  registry: Partial<Record<TabKind, PanelComponent>>;
}) {
  const Panel = registry[kind];
  if (!Panel) return <NotBuiltPanel kind={kind} title={title} />;
  return (
    <Suspense fallback={null}>
      <Panel {...props} />
    </Suspense>
  );
}

/**
 * One workspace tab's panel. A closed tab clears the document's selection when it lies inside it: a
 * selection left in removed nodes, remembered by an editor of another tab, would keep the closed tab's
 * whole tree and state alive.
 */
function TabPanelBox({ tabId, hidden, children }: { tabId: string; hidden: boolean; children: React.ReactNode }) {
  const ref = useReleaseSelectionOnUnmount<HTMLDivElement>();
  return (
    <div
      ref={ref}
      className="absolute inset-0"
      hidden={hidden}
      data-tab-panel={tabId}
      role="tabpanel"
      id={`workspace-panel-${tabId}`}
      aria-labelledby={`workspace-tab-${tabId}`}
    >
      {children}
    </div>
  );
}

export function TabContentRouter(props: TabContentRouterProps) {
  const registry = props.panelRegistry ?? defaultPanels;
  const objectsActive = props.activeTabId === OBJECTS_TAB_ID;
  const objectsProps = {
    connection: props.activeConnection ?? undefined,
    database: props.activeDatabase,
    tables: props.schemaObjects?.tables ?? [],
    // No lists yet for the active database (its reply is on its way).
    loading: !props.schemaObjects && !!props.activeDatabase,
    selectedTableName: props.selectedTableName,
    onSelectTable: props.onSelectTable,
    onOpenTableData: props.onOpenTableData,
    onOpenTableDesigner: props.onOpenTableDesigner,
    onNewTable: props.onNewTable,
    onRefresh: props.onRefreshObjects,
    onOpenDataTransfer: props.onOpenDataTransfer,
    isActive: objectsActive,
  };
  const isDark = props.theme === 'dark';
  return (
    <div
      className="relative min-h-0 flex-1 overflow-hidden"
      style={{ background: isDark ? '#1e1e20' : '#ffffff' }}
      data-testid="tab-content"
    >
      <div
        className="absolute inset-0"
        hidden={!objectsActive}
        data-tab-panel={OBJECTS_TAB_ID}
        role="tabpanel"
        id={`workspace-panel-${OBJECTS_TAB_ID}`}
        aria-labelledby={`workspace-tab-${OBJECTS_TAB_ID}`}
      >
        <TabErrorBoundary fallbackTitle="Error in Objects tab">
          <PanelSlot kind="objects" title="Objects" props={objectsProps} registry={registry} />
        </TabErrorBoundary>
      </div>
      {props.tabs
        .filter((t) => t.id !== OBJECTS_TAB_ID)
        .map((tab) => {
          const isActive = tab.id === props.activeTabId;
          return (
            <TabPanelBox key={tab.id} tabId={tab.id} hidden={!isActive}>
              <TabErrorBoundary fallbackTitle={`Error in ${tab.title || tab.type} tab`}>
                {tabConnectionDeleted(tab, props.connections, props.connectionsLoaded ?? true) ? (
                  <div
                    role="status"
                    className="flex h-full items-center justify-center p-6 text-center text-[12px] text-[var(--text-muted)]"
                    data-testid="panel-connection-deleted"
                  >
                    {`The connection "${tab.connection?.name || tab.connection?.id}" was deleted: this tab no longer reads or writes through it. Close the tab.`}
                  </div>
                ) : tabConnectionReady(tab, props.connections, props.connectionsLoaded ?? true) ? (
                  <PanelSlot
                    kind={tab.type}
                    title={tab.title}
                    props={panelProps(tab, isActive, props)}
                    registry={registry}
                  />
                ) : (
                  <div
                    className="flex h-full items-center justify-center text-[12px] text-[var(--text-muted)]"
                    data-testid="panel-waiting"
                  >
                    Loading saved connections...
                  </div>
                )}
              </TabErrorBoundary>
            </TabPanelBox>
          );
        })}
    </div>
  );
}
