// Registry of tab panels: tab kind → lazily loaded panel component. A feature plugs its panel in by adding one
// line here, e.g.  query: lazy(loadQueryEditor),
// The router (TabContentRouter) computes each kind's props; a kind without an entry shows NotBuiltPanel.
// The sidebar slot works the same way.
import { lazy, Suspense, type ComponentProps, type ComponentType, type LazyExoticComponent } from 'react';
import {
  loadApiClient,
  loadCodeStudio,
  loadDumpSqlDialog,
  loadErdViewer,
  loadExecuteSqlFileDialog,
  loadExplorerSidebar,
  loadHealthAdvisor,
  loadMongoCollectionView,
  loadObjectsView,
  loadQueryEditor,
  loadRedisManager,
  loadRemoteFileEditor,
  loadRoutineDesigner,
  loadSchemaDocumenter,
  loadServerMonitor,
  loadSftpBrowser,
  loadSshTerminal,
  loadTableDataView,
  loadTableDesigner,
  loadViewDesigner,
} from './deps';
import type { TabKind } from './tabs/tabModel';

// Panels receive the props the router builds for their kind; the registry cannot type each one separately.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type PanelComponent = ComponentType<any> | LazyExoticComponent<ComponentType<any>>;

const QueryEditor = lazy(loadQueryEditor);

// Data transfer dialogs, handed to the explorer (features do not import each other).
const LazyDumpSqlDialog = lazy(loadDumpSqlDialog);
const LazyExecuteSqlFileDialog = lazy(loadExecuteSqlFileDialog);
function DumpSqlDialog(props: ComponentProps<typeof LazyDumpSqlDialog>) {
  return (
    <Suspense fallback={null}>
      <LazyDumpSqlDialog {...props} />
    </Suspense>
  );
}
function ExecuteSqlFileDialog(props: ComponentProps<typeof LazyExecuteSqlFileDialog>) {
  return (
    <Suspense fallback={null}>
      <LazyExecuteSqlFileDialog {...props} />
    </Suspense>
  );
}
// The table-data panel's code is fetched once the page is idle, so the first table opens without waiting for it.
const TableDataView = lazy(loadTableDataView);
if (typeof window !== 'undefined' && import.meta.env.MODE !== 'test') {
  const whenIdle = window.requestIdleCallback ?? ((run: () => void) => window.setTimeout(run, 1000));
  whenIdle(() => void loadTableDataView().catch(() => undefined));
}

export const panels: Partial<Record<TabKind, PanelComponent>> = {
  objects: lazy(() =>
    loadObjectsView().then((m) => ({
      default: (props: ComponentProps<typeof m.ObjectsView>) => (
        <m.ObjectsView DumpSqlDialog={DumpSqlDialog} {...props} />
      ),
    })),
  ),
  query: QueryEditor,
  scratchpad: QueryEditor,
  'table-data': TableDataView,
  'code-editor': lazy(loadCodeStudio),
  'redis-manager': lazy(loadRedisManager),
  'mongo-collection': lazy(loadMongoCollectionView),
  'table-designer': lazy(loadTableDesigner),
  'view-designer': lazy(loadViewDesigner),
  'routine-designer': lazy(loadRoutineDesigner),
  'api-client': lazy(loadApiClient),
  'server-monitor': lazy(loadServerMonitor),
  advisor: lazy(loadHealthAdvisor),
  terminal: lazy(loadSshTerminal),
  sftp: lazy(loadSftpBrowser),
  'remote-file-editor': lazy(loadRemoteFileEditor),
  erd: lazy(loadErdViewer),
};

/** The explorer sidebar (left of the tab area); absent until its feature lands. */
export const sidebarPanel: PanelComponent | null = lazy(() =>
  loadExplorerSidebar().then((m) => ({
    default: (props: ComponentProps<typeof m.ExplorerSidebar>) => (
      <m.ExplorerSidebar
        // The schema documents (PDF and Word libraries) load on first use, as a chunk of their own.
        loadDocumenter={loadSchemaDocumenter}
        {...props}
        externalDialogs={{ DumpSqlDialog, ExecuteSqlFileDialog, ...props.externalDialogs }}
      />
    ),
  })),
);
