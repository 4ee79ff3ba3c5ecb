// Registry of tab panels: tab kind → lazily loaded panel component. A feature plugs its panel in by adding one
// line here, e.g.  query: lazy(() => import('../query/QueryEditor')),
// The router (TabContentRouter) computes each kind's props; a kind without an entry shows NotBuiltPanel.
// The sidebar slot works the same way.
import { lazy, Suspense, type ComponentProps, type ComponentType, type LazyExoticComponent } from 'react';
import type { TabKind } from './tabs/tabModel';

// Panels receive the props the router builds for their kind; the registry cannot type each one separately.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type PanelComponent = ComponentType<any> | LazyExoticComponent<ComponentType<any>>;

const QueryEditor = lazy(() => import('../query/QueryEditor'));

// Data transfer dialogs, handed to the explorer (features do not import each other).
const LazyDumpSqlDialog = lazy(() => import('../transfer/DumpSqlDialog'));
const LazyExecuteSqlFileDialog = lazy(() => import('../transfer/ExecuteSqlFileDialog'));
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
const loadTableDataView = () => import('../table-data/TableDataView');
const TableDataView = lazy(loadTableDataView);
if (typeof window !== 'undefined' && import.meta.env.MODE !== 'test') {
  const whenIdle = window.requestIdleCallback ?? ((run: () => void) => window.setTimeout(run, 1000));
  whenIdle(() => void loadTableDataView().catch(() => undefined));
}

// The schema documents (PDF and Word libraries) load on first use, as a chunk of their own.
const loadDocumenter = () => import('../compare/documents/schemaDocumenter');

export const panels: Partial<Record<TabKind, PanelComponent>> = {
  objects: lazy(() =>
    import('../explorer/objects/ObjectsView').then((m) => ({
      default: (props: ComponentProps<typeof m.ObjectsView>) => (
        <m.ObjectsView DumpSqlDialog={DumpSqlDialog} {...props} />
      ),
    })),
  ),
  query: QueryEditor,
  scratchpad: QueryEditor,
  'table-data': TableDataView,
  'code-editor': lazy(() => import('../code-studio/CodeStudio')),
  'redis-manager': lazy(() => import('../nosql/redis/RedisManager')),
  'mongo-collection': lazy(() => import('../nosql/mongo/MongoCollectionView')),
  'table-designer': lazy(() => import('../designers/TableDesigner')),
  'view-designer': lazy(() => import('../designers/ViewDesigner')),
  'routine-designer': lazy(() => import('../designers/RoutineDesigner')),
  'api-client': lazy(() => import('../api-workbench/ApiClient')),
  'server-monitor': lazy(() => import('../server/ServerMonitor')),
  advisor: lazy(() => import('../server/HealthAdvisor')),
  terminal: lazy(() => import('../remote/SshTerminal')),
  sftp: lazy(() => import('../remote/SftpBrowser')),
  'remote-file-editor': lazy(() => import('../remote/RemoteFileEditor')),
  erd: lazy(() => import('../compare/ErdViewer')),
};

/** The explorer sidebar (left of the tab area); absent until its feature lands. */
export const sidebarPanel: PanelComponent | null = lazy(() =>
  import('../explorer/ExplorerSidebar').then((m) => ({
    default: (props: ComponentProps<typeof m.ExplorerSidebar>) => (
      <m.ExplorerSidebar
        loadDocumenter={loadDocumenter}
        {...props}
        externalDialogs={{ DumpSqlDialog, ExecuteSqlFileDialog, ...props.externalDialogs }}
      />
    ),
  })),
);
