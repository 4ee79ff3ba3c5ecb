// Registry of tab panels: tab kind → lazily loaded panel component. A feature plugs its panel in by adding one
// line here, e.g.  query: preloadablePanel(loadQueryEditor),
// The router (TabContentRouter) computes each kind's props; a kind without an entry shows NotBuiltPanel.
// The sidebar slot works the same way.
import { lazy, Suspense, useState, type ComponentProps, type ComponentType, type LazyExoticComponent } from 'react';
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

/**
 * A panel whose code loads on first use or ahead of it (`preload`). Once the code is in, a newly opened tab
 * renders the module's component directly, in the very render that opens it: through `lazy` it would suspend
 * once more on its first render, and React holds a suspended tree's reveal back for a while (about 300 ms).
 */
export function preloadablePanel<P extends object>(load: () => Promise<{ default: ComponentType<P> }>) {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<{ default: ComponentType<P> }> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (m) => {
        loaded = m.default;
        return m;
      },
      (e: unknown) => {
        pending = null; // a failed load (e.g. a dropped request) is tried again by the next use
        throw e;
      },
    ));
  const Lazy = lazy(preload);
  function Panel(props: P) {
    // Chosen once per tab: switching between the two later would mount the panel anew and lose its state.
    const [Component] = useState<ComponentType<P>>(() => loaded ?? (Lazy as unknown as ComponentType<P>));
    return <Component {...props} />;
  }
  return Object.assign(Panel, { preload });
}

const QueryEditor = preloadablePanel(loadQueryEditor);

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
// The table-data panel's code is fetched once the page is idle, so the first table opens without waiting for it
// and mounts in the render of the double click (its first page's requests leave right after that commit).
const TableDataView = preloadablePanel(loadTableDataView);
if (typeof window !== 'undefined' && import.meta.env.MODE !== 'test') {
  const whenIdle = window.requestIdleCallback ?? ((run: () => void) => window.setTimeout(run, 1000));
  whenIdle(() => void TableDataView.preload().catch(() => undefined));
}

type ObjectsProps = ComponentProps<Awaited<ReturnType<typeof loadObjectsView>>['ObjectsView']>;
const ObjectsPanel = preloadablePanel<ObjectsProps>(() =>
  loadObjectsView().then((m) => ({
    default: (props: ObjectsProps) => <m.ObjectsView DumpSqlDialog={DumpSqlDialog} {...props} />,
  })),
);

export const panels: Partial<Record<TabKind, PanelComponent>> = {
  objects: ObjectsPanel,
  query: QueryEditor,
  scratchpad: QueryEditor,
  'table-data': TableDataView,
  'code-editor': preloadablePanel(loadCodeStudio),
  'redis-manager': preloadablePanel(loadRedisManager),
  'mongo-collection': preloadablePanel(loadMongoCollectionView),
  'table-designer': preloadablePanel(loadTableDesigner),
  'view-designer': preloadablePanel(loadViewDesigner),
  'routine-designer': preloadablePanel(loadRoutineDesigner),
  'api-client': preloadablePanel(loadApiClient),
  'server-monitor': preloadablePanel(loadServerMonitor),
  advisor: preloadablePanel(loadHealthAdvisor),
  terminal: preloadablePanel(loadSshTerminal),
  sftp: preloadablePanel(loadSftpBrowser),
  'remote-file-editor': preloadablePanel(loadRemoteFileEditor),
  erd: preloadablePanel(loadErdViewer),
};

/** The explorer sidebar (left of the tab area). */
type SidebarProps = ComponentProps<Awaited<ReturnType<typeof loadExplorerSidebar>>['ExplorerSidebar']>;
const SidebarPanel = preloadablePanel<SidebarProps>(() =>
  loadExplorerSidebar().then((m) => ({
    default: (props: SidebarProps) => (
      <m.ExplorerSidebar
        // The schema documents (PDF and Word libraries) load on first use, as a chunk of their own.
        loadDocumenter={loadSchemaDocumenter}
        {...props}
        externalDialogs={{ DumpSqlDialog, ExecuteSqlFileDialog, ...props.externalDialogs }}
      />
    ),
  })),
);
export const sidebarPanel: PanelComponent | null = SidebarPanel;

/**
 * Resolves once the code of what every start shows (the sidebar, the Objects tab) is in, or could not be loaded.
 * The page's static first view stays until the workspace's first render replaces it: rendered before that code
 * is in, the sidebar would be missing from that render (a suspended part shows nothing) and the workspace would
 * jump sideways twice.
 */
export function firstViewCode(): Promise<void> {
  return Promise.all([SidebarPanel.preload(), ObjectsPanel.preload()]).then(
    () => undefined,
    () => undefined, // the panels load again on their first render
  );
}
