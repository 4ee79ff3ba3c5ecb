// The workspace root: composes the shell's hooks in a fixed order, lays out the window and wires every callback.
import { Suspense, useCallback } from 'react';
import { backendApi, isSshServerEntry, useConnections, type ConnectionProfile } from './deps';
import { usePreferences } from './preferences';
import { useWorkspaceTabs } from './tabs/useWorkspaceTabs';
import { useDialogState } from './dialogs/useDialogState';
import { useHostIntegration } from './host/useHostIntegration';
import { FileDropZone } from './FileDropZone';
import { AppHeader } from './header/AppHeader';
import { TabBar } from './router/TabBar';
import { TabContentRouter } from './router/TabContentRouter';
import { DdlInspector, inspectorTarget } from './DdlInspector';
import { StatusBar } from './StatusBar';
import { ModalHost } from './dialogs/ModalHost';
import { sidebarPanel as Sidebar } from './panels';

export default function App() {
  const prefs = usePreferences();
  const conns = useConnections();
  const tabs = useWorkspaceTabs({
    activeConnection: conns.context.activeConnection,
    setActiveConnection: conns.context.setActiveConnection,
    activeDatabase: conns.context.activeDatabase,
    setActiveDatabase: conns.context.setActiveDatabase,
    connections: conns.list.connections,
  });
  const d = useDialogState();
  const { handleCheckUpdates } = useHostIntegration({
    handleNewQueryTab: tabs.handleNewQueryTab,
    handleCloseTab: tabs.handleCloseTab,
    loadConnections: conns.list.loadConnections,
    fetchSchemaObjects: conns.objects.fetchSchemaObjects,
    togglePrivacyMode: prefs.togglePrivacyMode,
    setSpotlightSqlOpen: (v) => d.setFlag('spotlightSql', v),
    setCommandPaletteOpen: (v) => d.setFlag('commandPalette', v),
    openDataTransfer: d.transfer.openDataTransfer,
    setMigrateModalOpen: (v) => d.setFlag('migrate', v),
    setTheme: prefs.setTheme,
    setInspectorOpen: (v) => d.setFlag('inspector', v),
    setWelcomeGuideOpen: prefs.setWelcomeGuideOpen,
    setAboutModalOpen: (v) => d.setFlag('about', v),
    openNewConnection: () => d.connection.openNewConnection(),
    setActiveConnection: conns.context.setActiveConnection,
    connections: conns.list.connections,
    activeTabId: tabs.activeTabId,
    activeDatabase: conns.context.activeDatabase,
  });

  const isDark = prefs.theme === 'dark';
  const { activeConnection, activeDatabase } = conns.context;
  const { selectedTableName } = conns.objects;
  const inspected = inspectorTarget(tabs.activeTab, activeConnection, activeDatabase, selectedTableName);

  // Shared handlers.
  const saveConnection = async (profile: ConnectionProfile): Promise<boolean> => {
    const ok = await conns.list.handleSaveConnection(profile);
    if (ok) d.connection.closeConnection();
    return ok;
  };
  const editConnection = (profile: ConnectionProfile) => d.connection.edit(profile, isSshServerEntry(profile));
  const refresh = async () => {
    await conns.list.loadConnections();
    if (activeConnection) {
      try {
        const reply = await backendApi.getDatabases(activeConnection);
        if (reply?.success && Array.isArray(reply.databases)) conns.context.setDatabases(reply.databases);
      } catch {
        /* the list stays as it was */
      }
    }
    await conns.objects.fetchSchemaObjects();
  };
  const selectTab = (id: string) => {
    tabs.setActiveTabId(id);
    const tab = tabs.tabs.find((t) => t.id === id);
    if (!tab) return;
    if (tab.connection) conns.context.setActiveConnection(tab.connection);
    if (tab.database) conns.context.setActiveDatabase(tab.database);
    if (tab.tableName) conns.objects.setSelectedTableName(tab.tableName);
  };
  const openMockData = (connection?: ConnectionProfile, database?: string, table?: string) => {
    const conn = connection ?? activeConnection;
    const db = database || activeDatabase;
    const tbl = table || selectedTableName;
    if (!conn || !db || !tbl) return;
    d.targets.setMockData({ conn, db, table: tbl });
  };
  const openSchemaDiff = (connection?: unknown, database?: unknown) => {
    const conn =
      connection && typeof connection === 'object' && 'type' in connection
        ? (connection as ConnectionProfile)
        : undefined;
    d.targets.setSchemaDiff({
      isOpen: true,
      sourceConn: conn ?? activeConnection ?? undefined,
      sourceDb: (typeof database === 'string' && database) || activeDatabase || undefined,
    });
  };
  const { setFlag } = d;
  const toggleInspector = useCallback(() => setFlag('inspector', (o) => !o), [setFlag]);
  const newQuery = () => tabs.handleNewQueryTab();

  return (
    <FileDropZone
      onOpenSqlFile={(_name, text) => tabs.handleNewQueryTab(activeDatabase, text)}
      onImportDataFile={() => d.transfer.openDataTransfer('import')}
    >
      <div
        className="flex h-screen w-screen flex-col overflow-hidden"
        style={{ background: isDark ? '#1e1e20' : '#ffffff', color: isDark ? '#e6edf3' : '#1f2328' }}
        data-testid="app-root"
      >
        <AppHeader
          theme={prefs.theme}
          setTheme={prefs.setTheme}
          activeConnection={activeConnection}
          activeDatabase={activeDatabase}
          onNewQuery={newQuery}
          onNewTable={tabs.handleOpenNewTableDesigner}
          onOpenMigrate={() => d.setFlag('migrate', true)}
          onOpenConnectionModal={() => d.connection.openNewConnection()}
          onOpenDataTransfer={d.transfer.openDataTransfer}
          onOpenAbout={() => d.setFlag('about', true)}
          onCheckUpdates={handleCheckUpdates}
          onOpenHelp={() => prefs.setWelcomeGuideOpen(true)}
          onOpenServerMonitor={() => tabs.handleOpenServerMonitor()}
          onOpenAdvisor={() => tabs.handleOpenAdvisor()}
          onOpenApiClient={() => tabs.handleOpenApiClient()}
          onOpenBackupModal={() => d.setFlag('backup', true)}
          onOpenScheduledBackup={() => d.setFlag('scheduledBackup', true)}
          onOpenSchemaDiff={() => openSchemaDiff()}
          onOpenAuditLog={() => d.setFlag('auditLog', true)}
          onOpenCodeStudio={() => tabs.handleOpenCodeStudio()}
          privacyMode={prefs.privacyMode}
          onTogglePrivacyMode={prefs.togglePrivacyMode}
          onOpenCommandPalette={() => d.setFlag('commandPalette', true)}
          onOpenDataDiff={() => d.setFlag('dataDiff', true)}
        />
        <div className="flex min-h-0 flex-1">
          {Sidebar && (
            <Suspense fallback={null}>
              <Sidebar
                connections={conns.list.connections}
                listProblem={conns.list.listProblem}
                activeConnection={activeConnection}
                activeDatabase={activeDatabase}
                schemaObjects={conns.objects.schemaObjects}
                loading={conns.objects.loadingObjects}
                theme={prefs.theme}
                onSelectConnection={conns.context.setActiveConnection}
                onOpenNewConnection={() => d.connection.openNewConnection()}
                onOpenNewConnectionInGroup={(group: string) => d.connection.openNewConnection(group)}
                onOpenNewSshServer={d.connection.openNewSshServer}
                onSaveConnection={saveConnection}
                onEditConnection={editConnection}
                onDeleteConnection={conns.deletion.handleDeleteConnection}
                onDeleteConnectionNow={conns.deletion.deleteConnectionNow}
                onSelectDatabase={conns.context.setActiveDatabase}
                onSelectTable={conns.objects.setSelectedTableName}
                onOpenTableData={tabs.handleOpenTableData}
                onOpenViewData={tabs.handleOpenTableData}
                onOpenTableDesigner={tabs.handleOpenTableDesigner}
                onOpenNewTableDesigner={tabs.handleOpenNewTableDesigner}
                onOpenViewDesigner={tabs.handleOpenViewDesigner}
                onOpenRoutineDesigner={tabs.handleOpenRoutineDesigner}
                onOpenSavedQuery={tabs.handleOpenSavedQuery}
                onOpenServerMonitor={tabs.handleOpenServerMonitor}
                onOpenAdvisor={tabs.handleOpenAdvisor}
                onOpenTerminal={tabs.handleOpenTerminal}
                onOpenSftp={tabs.handleOpenSftp}
                onOpenSplit={tabs.handleOpenSplit}
                onOpenErd={tabs.handleOpenErd}
                onNewQuery={tabs.handleNewQueryTab}
                onRefresh={refresh}
                onOpenDataTransfer={d.transfer.openDataTransfer}
                onGenerateMockData={openMockData}
                onOpenSchemaDiff={openSchemaDiff}
                onOpenBackupModal={() => d.setFlag('backup', true)}
              />
            </Suspense>
          )}
          <main
            className="flex min-w-0 flex-1 flex-col border-r"
            style={{ borderColor: isDark ? '#333338' : '#d0d7de' }}
          >
            <TabBar
              tabs={tabs.tabs}
              activeTabId={tabs.activeTabId}
              onSelectTab={selectTab}
              onCloseTab={tabs.handleCloseTab}
              onCloseOthers={tabs.handleCloseOtherTabs}
              onCloseToRight={tabs.handleCloseTabsToRight}
              onDuplicateTab={tabs.handleDuplicateTab}
              onNewQueryTab={newQuery}
              onOpenScratchpad={tabs.handleOpenScratchpad}
              inspectorOpen={d.flags.inspector && tabs.isDbTab}
              onToggleInspector={toggleInspector}
            />
            <TabContentRouter
              tabs={tabs.tabs}
              activeTabId={tabs.activeTabId}
              theme={prefs.theme}
              privacyMode={prefs.privacyMode}
              connections={conns.list.connections}
              databases={conns.context.databases}
              activeConnection={activeConnection}
              activeDatabase={activeDatabase}
              selectedTableName={selectedTableName}
              schemaObjects={conns.objects.schemaObjects}
              onSelectTable={conns.objects.setSelectedTableName}
              onOpenTableData={tabs.handleOpenTableData}
              onOpenTableDesigner={tabs.handleOpenTableDesigner}
              onNewTable={tabs.handleOpenNewTableDesigner}
              onRefreshObjects={conns.objects.fetchSchemaObjects}
              onOpenDataTransfer={d.transfer.openDataTransfer}
              onSetActiveConnection={conns.context.setActiveConnection}
              onSetActiveDatabase={conns.context.setActiveDatabase}
              onSetTabs={tabs.setTabs}
              onNewQueryTab={tabs.handleNewQueryTab}
              onQueryStateChange={tabs.setQueryState}
              onQueryText={tabs.noteQueryText}
              onExportRows={d.transfer.exportRows}
              onOpenMockData={openMockData}
              onOpenRemoteFile={tabs.handleOpenRemoteFile}
              connectionsLoaded={conns.list.connectionsLoaded}
            />
          </main>
          {tabs.isDbTab && (
            <DdlInspector
              connection={inspected.connection}
              database={inspected.database}
              selectedTable={inspected.table}
              isOpen={d.flags.inspector}
              isDark={isDark}
              onToggle={toggleInspector}
            />
          )}
        </div>
        <StatusBar
          activeConnection={activeConnection}
          activeDatabase={activeDatabase}
          queryState={tabs.queryState}
          activeTabId={tabs.activeTabId}
          onOpenDataTransfer={() => d.transfer.openDataTransfer('export')}
          onOpenMigrate={() => d.setFlag('migrate', true)}
        />
        <ModalHost
          d={d}
          theme={prefs.theme}
          setTheme={prefs.setTheme}
          privacyMode={prefs.privacyMode}
          togglePrivacyMode={prefs.togglePrivacyMode}
          welcomeGuideOpen={prefs.welcomeGuideOpen}
          handleCloseWelcomeGuide={prefs.handleCloseWelcomeGuide}
          connections={conns.list.connections}
          setConnections={conns.list.setConnections}
          activeConnection={activeConnection}
          setActiveConnection={conns.context.setActiveConnection}
          activeDatabase={activeDatabase}
          selectedTableName={selectedTableName}
          schemaObjects={conns.objects.schemaObjects}
          activeTab={tabs.activeTab}
          connToDelete={conns.deletion.connToDelete}
          deletingConn={conns.deletion.deletingConn}
          setConnToDelete={conns.deletion.setConnToDelete}
          handleConfirmDeleteConnection={conns.deletion.handleConfirmDeleteConnection}
          handleDeleteConnection={conns.deletion.handleDeleteConnection}
          onSaveConnection={conns.list.handleSaveConnection}
          fetchSchemaObjects={conns.objects.fetchSchemaObjects}
          handleCheckUpdates={handleCheckUpdates}
          handleNewQueryTab={tabs.handleNewQueryTab}
          handleOpenTableData={tabs.handleOpenTableData}
          handleOpenServerMonitor={tabs.handleOpenServerMonitor}
          handleOpenAdvisor={tabs.handleOpenAdvisor}
          handleOpenTerminal={tabs.handleOpenTerminal}
        />
      </div>
    </FileDropZone>
  );
}
