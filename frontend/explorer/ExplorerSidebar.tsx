// The left column of the workspace: connections as a lazy schema tree, SSH entries
// as cards, one search term, five context menus and the dialogs of their operations.

import { useCallback, useDeferredValue, useMemo, useRef, useState, type ComponentType } from 'react';
import {
  announceSchemaChanged,
  isSshServerEntry,
  showToast,
  type ConnectionProfile,
  type ExplorerApi,
  NamePromptDialog,
  useConnectionGroups,
  type PendingDeletion,
} from './deps';
import type { SchemaObjects } from './records';
import { useSchemaTree } from './useSchemaTree';
import { useDatabaseTools } from './useDatabaseTools';
import { filterSqlEntries, filterSshEntries, SIDEBAR_COLLAPSED_WIDTH } from './searchRule';
import { dbKey } from './treeModel';
import { ConnectionTreeNode } from './tree/ConnectionTreeNode';
import type { SavedQueriesFolderProps } from './tree/DatabaseTreeNode';
import { ConnectionContextMenu } from './menus/ConnectionContextMenu';
import { GroupContextMenu } from './menus/GroupContextMenu';
import { DatabaseContextMenu } from './menus/DatabaseContextMenu';
import { TableContextMenu } from './menus/TableContextMenu';
import { useSidebarMenus } from './sidebar/useSidebarMenus';
import { useNodeActions } from './sidebar/useNodeActions';
import { SidebarSavedQueryMenu } from './sidebar/SidebarSavedQueryMenu';
import { SidebarDialogs, type ExternalDialogs } from './dialogs/SidebarDialogs';
import { ConnectionList, SidebarHeader, SshHostList, useSidebarResize } from './sidebar/SidebarParts';
import { writeClipboardText } from './clipboardText';
import { SavedQueriesCount, SavedQueriesFolder as DefaultSavedQueriesFolder } from './tree/SavedQueriesFolder';

type P = ConnectionProfile;

export interface ExplorerSidebarProps {
  connections: P[];
  activeConnection: P | null | undefined;
  activeDatabase: string | null | undefined;
  schemaObjects?: SchemaObjects | null;
  loading?: boolean;
  onSelectConnection: (c: P) => void;
  onSelectDatabase: (db: string) => void;
  onSelectTable: (t: string) => void;
  onOpenTableData?: (t: string, db: string) => void;
  onOpenTableDesigner?: (t: string, db: string | boolean) => void;
  onOpenNewTableDesigner?: () => void;
  onOpenViewData?: (v: string, db: string) => void;
  onOpenViewDesigner?: (v: string, db: string) => void;
  onOpenRoutineDesigner?: (name: string, kind: 'FUNCTION' | 'PROCEDURE', db: string) => void;
  onNewQuery?: (db: string, sql?: string) => void;
  onOpenSavedQuery?: (q: unknown, c: P) => void;
  onRefresh?: () => void;
  onNewConnection?: () => void;
  onOpenNewConnection?: () => void;
  onOpenNewConnectionInGroup?: (group: string) => void;
  onOpenNewSshServer?: () => void;
  onSaveConnection?: (c: P) => Promise<unknown> | unknown;
  onEditConnection?: (c: P) => void;
  onDeleteConnection?: (id: string) => void;
  /** A confirmed deletion without its own confirmation (deleting a whole group). */
  onDeleteConnectionNow?: (pending: PendingDeletion) => Promise<unknown> | unknown;
  onOpenBackupModal?: () => void;
  onOpenServerMonitor?: (c: P) => void;
  onOpenAdvisor?: (c: P) => void;
  onOpenTerminal?: (c: P) => void;
  onOpenSftp?: (c: P) => void;
  onOpenSplit?: (c: P) => void;
  onOpenErd?: (c: P, db: string) => void;
  onOpenSchemaDiff?: (c: P, db: string) => void;
  onGenerateMockData?: (c: P, db: string, t: string) => void;
  onOpenDataTransfer?: (mode: 'export' | 'import') => void;
  /** Request object override (tests). */
  api?: ExplorerApi;
  /** Dialogs and folders owned by other areas, plugged in as they land. */
  externalDialogs?: ExternalDialogs;
  SavedQueriesFolder?: ComponentType<SavedQueriesFolderProps>;
  loadDocumenter?: () => Promise<Record<string, unknown>>;
}

export function ExplorerSidebar(props: ExplorerSidebarProps) {
  const { connections, activeConnection, activeDatabase } = props;
  const [searchTerm, setSearchTerm] = useState('');
  // The lists follow the box a frame later, so typing stays quick over thousands of loaded names.
  const deferredTerm = useDeferredValue(searchTerm);
  const [sidebarTab, setSidebarTab] = useState<'sql' | 'ssh'>('sql');
  const resize = useSidebarResize();
  const tools = useDatabaseTools({ api: props.api, loadDocumenter: props.loadDocumenter as never });
  const tree = useSchemaTree({
    activeConnection,
    activeDatabase,
    schemaObjects: props.schemaObjects,
    onSelectConnection: props.onSelectConnection,
    onSelectDatabase: props.onSelectDatabase,
    onSelectTable: props.onSelectTable,
    onRefresh: props.onRefresh,
    api: props.api,
  });

  const sqlConnections = useMemo(() => connections.filter((c) => !isSshServerEntry(c)), [connections]);
  const sshServers = useMemo(() => connections.filter((c) => isSshServerEntry(c)), [connections]);
  const filteredConnections = useMemo(
    () => filterSqlEntries(sqlConnections, deferredTerm, tree.connDatabasesMap, tree.dbObjectsMap),
    [sqlConnections, deferredTerm, tree.connDatabasesMap, tree.dbObjectsMap],
  );
  const filteredSshServers = useMemo(() => filterSshEntries(sshServers, deferredTerm), [sshServers, deferredTerm]);
  const groups = useConnectionGroups({
    connections,
    sqlConnections,
    filteredConnections,
    onSaveConnection: (p) => props.onSaveConnection?.(p),
    onDeleteConnection: (id) => props.onDeleteConnection?.(id),
    onDeleteConnectionNow: props.onDeleteConnectionNow,
    onOpenNewConnection: () => (props.onNewConnection ?? props.onOpenNewConnection)?.(),
    onOpenNewConnectionInGroup: props.onOpenNewConnectionInGroup,
  });

  const { setQueryContextMenu } = tools;
  const closeQueryMenu = useCallback(() => setQueryContextMenu(null), [setQueryContextMenu]);
  const { connMenu, setConnMenu, groupMenu, setGroupMenu, dbMenu, setDbMenu, tableMenu, setTableMenu, openMenu } =
    useSidebarMenus(closeQueryMenu);

  // An action of a node makes its connection and database active first, and runs once the root has them.
  const { makeActive, onNode } = useNodeActions({
    activeConnId: activeConnection?.id,
    activeDatabase,
    setSelectedConnId: tree.setSelectedConnId,
    onSelectConnection: props.onSelectConnection,
    onSelectDatabase: props.onSelectDatabase,
  });
  const live = useRef(props);
  live.current = props;

  const newTable = (c: P, db: string) =>
    onNode(c, db, () => {
      const cur = live.current;
      if (cur.onOpenNewTableDesigner) cur.onOpenNewTableDesigner();
      else cur.onOpenTableDesigner?.('', true);
    });
  const openQueryWithSql = (c: P, db: string, sql: string) => {
    if (props.onNewQuery) {
      onNode(c, db, () => live.current.onNewQuery!(db, sql));
    } else {
      void writeClipboardText(sql).then(() => showToast('SQL copied to clipboard', 'success'));
    }
  };

  const refreshAll = () => {
    if (activeConnection) {
      announceSchemaChanged(activeConnection);
      void tree.loadConnDatabases(activeConnection);
    }
    props.onRefresh?.();
  };

  const createConnection = () => {
    if (sidebarTab === 'ssh' && props.onOpenNewSshServer) props.onOpenNewSshServer();
    else if (props.onNewConnection) props.onNewConnection();
    else props.onOpenNewConnection?.();
  };

  const deleteConn = (c: P) => {
    if (!c.id) return;
    tree.setExpandedConns((s) => {
      const n = new Set(s);
      n.delete(c.id!);
      return n;
    });
    props.onDeleteConnection?.(c.id);
  };

  const renderConnectionNode = (c: P) => {
    const id = c.id ?? '';
    return (
      <ConnectionTreeNode
        key={id || c.name}
        conn={c}
        isOpen={!!id && tree.expandedConns.has(id)}
        isSelected={!!id && tree.selectedConnId === id}
        databases={tree.connDatabasesMap[id]}
        isLoadingDbs={!!tree.connLoadingMap[id]}
        dbError={tree.connErrorMap[id]}
        activeDatabase={activeDatabase ?? ''}
        activeConnId={tree.selectedConnId}
        expandedDbs={tree.expandedDbs}
        loadingDbs={tree.loadingDbs}
        dbObjectsMap={tree.dbObjectsMap}
        expandedFolders={tree.expandedFolders}
        selectedTable={tree.selectedTableName}
        globalSearchTerm={deferredTerm}
        onToggleConn={tree.toggleConnection}
        onSelectConn={(x) => {
          if (x.id) tree.setSelectedConnId(x.id);
          props.onSelectConnection(x);
        }}
        onEditConn={props.onEditConnection}
        onDeleteConn={deleteConn}
        onConnContextMenu={(e, x) =>
          openMenu(e, () => {
            if (x.id) tree.setSelectedConnId(x.id);
            setConnMenu({ x: e.clientX, y: e.clientY, conn: x });
          })
        }
        onToggleDb={(x, db) => void tree.toggleDatabase(x, db)}
        onSelectDb={makeActive}
        onToggleFolder={(key) =>
          tree.setExpandedFolders((s) => {
            const n = new Set(s);
            if (n.has(key)) n.delete(key);
            else n.add(key);
            return n;
          })
        }
        onSelectTable={(x, db, t) => {
          makeActive(x, db);
          tree.setSelectedTableName(t);
          props.onSelectTable(t);
        }}
        onOpenTableData={(x, db, t) => onNode(x, db, () => live.current.onOpenTableData?.(t, db))}
        onNewTable={newTable}
        onOpenViewData={(x, db, v) => onNode(x, db, () => live.current.onOpenViewData?.(v, db))}
        onOpenViewDesigner={(x, db, v) => onNode(x, db, () => live.current.onOpenViewDesigner?.(v, db))}
        onOpenRoutineDesigner={(x, db, n, k) => onNode(x, db, () => live.current.onOpenRoutineDesigner?.(n, k, db))}
        onDbContextMenu={(e, x, db) =>
          openMenu(e, () => {
            if (x.id) tree.setSelectedConnId(x.id);
            setDbMenu({ x: e.clientX, y: e.clientY, conn: x, db });
          })
        }
        onTableContextMenu={(e, x, db, t) =>
          openMenu(e, () => {
            tree.setSelectedTableName(t);
            setTableMenu({ x: e.clientX, y: e.clientY, conn: x, db, table: t });
          })
        }
        onNewQueryForDb={props.onNewQuery ? (x, db) => onNode(x, db, () => live.current.onNewQuery!(db)) : undefined}
        onOpenSavedQuery={props.onOpenSavedQuery}
        onQueryContextMenu={(e, q, x, db) =>
          openMenu(e, () => setQueryContextMenu({ x: e.clientX, y: e.clientY, query: q, conn: x, db }))
        }
        SavedQueriesFolder={props.SavedQueriesFolder ?? DefaultSavedQueriesFolder}
        SavedQueriesCount={SavedQueriesCount}
      />
    );
  };

  const width = resize.isCollapsed ? SIDEBAR_COLLAPSED_WIDTH : resize.sidebarWidth;
  return (
    <aside
      data-testid="explorer-sidebar"
      className="relative flex h-full shrink-0 flex-col border-r select-none"
      style={{
        width,
        background: 'var(--bg-sidebar)',
        borderColor: 'var(--border)',
        color: 'var(--text-main)',
        transition: resize.isResizing ? 'none' : 'width 0.15s',
      }}
    >
      <SidebarHeader
        isCollapsed={resize.isCollapsed}
        setIsCollapsed={resize.setIsCollapsed}
        sidebarTab={sidebarTab}
        setSidebarTab={setSidebarTab}
        searchTerm={searchTerm}
        setSearchTerm={setSearchTerm}
        loading={props.loading}
        sqlCount={sqlConnections.length}
        sshCount={sshServers.length}
        onCreateConnection={createConnection}
        onCreateGroup={groups.openCreateGroupModal}
        onOpenBackupModal={props.onOpenBackupModal}
        onRefresh={refreshAll}
      />
      {!resize.isCollapsed && (
        <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto" data-testid="sidebar-list">
          {sidebarTab === 'sql' ? (
            <ConnectionList
              groupsMap={groups.groupsMap}
              ungrouped={groups.ungrouped}
              collapsedGroups={groups.collapsedGroups}
              filteredCount={filteredConnections.length}
              toggleGroup={groups.toggleGroup}
              onGroupContextMenu={(e, g) =>
                openMenu(e, () => setGroupMenu({ x: e.clientX, y: e.clientY, groupName: g }))
              }
              renderConnectionNode={renderConnectionNode}
            />
          ) : (
            <SshHostList
              servers={filteredSshServers}
              activeConnection={activeConnection}
              onSelectConnection={props.onSelectConnection}
              onOpenTerminal={props.onOpenTerminal}
              onOpenSftp={props.onOpenSftp}
              onOpenSplit={props.onOpenSplit}
              onOpenNewSshServer={props.onOpenNewSshServer ?? props.onNewConnection ?? props.onOpenNewConnection}
              onContextMenu={(e, c) => {
                e.preventDefault();
                e.stopPropagation();
                if (c.id) tree.setSelectedConnId(c.id);
                setConnMenu({ x: e.clientX, y: e.clientY, conn: c });
              }}
            />
          )}
        </div>
      )}
      {!resize.isCollapsed && (
        <div
          className="absolute top-0 right-0 h-full w-1 cursor-col-resize"
          onMouseDown={resize.startResizing}
          data-testid="sidebar-resizer"
        />
      )}

      <ConnectionContextMenu
        state={connMenu}
        onClose={() => setConnMenu(null)}
        api={props.api}
        isOpen={!!connMenu?.conn.id && tree.expandedConns.has(connMenu.conn.id)}
        onToggleConnection={tree.toggleConnection}
        onEditConnection={props.onEditConnection}
        onDeleteConnection={deleteConn}
        onNewDatabase={tree.openNewDatabase}
        onOpenServerMonitor={props.onOpenServerMonitor}
        onOpenAdvisor={props.onOpenAdvisor}
        onRefresh={(c) => {
          announceSchemaChanged(c);
          void tree.loadConnDatabases(c).then(() => props.onRefresh?.());
        }}
        existingGroups={groups.allGroups}
        onMoveToGroup={(c, g) => void groups.handleMoveConnToGroup(c, g ?? '')}
        onNewGroupForConn={groups.handleNewGroupForConn}
        onOpenTerminal={props.onOpenTerminal}
        onOpenSftp={props.onOpenSftp}
        onSaveConnection={props.onSaveConnection}
      />
      <GroupContextMenu
        state={groupMenu}
        onClose={() => setGroupMenu(null)}
        onNewConnectionInGroup={groups.handleNewConnectionInGroup}
        onRenameGroup={groups.handleRenameGroup}
        onUngroupAll={(g) => void groups.handleUngroupAll(g)}
        onDeleteGroup={groups.handleDeleteGroup}
      />
      <DatabaseContextMenu
        state={dbMenu}
        onClose={() => setDbMenu(null)}
        isOpen={!!dbMenu?.conn.id && tree.expandedDbs.has(dbKey(dbMenu.conn.id, dbMenu.db))}
        onToggleDb={(c, db) => void tree.toggleDatabase(c, db)}
        onNewTable={newTable}
        onNewQuery={props.onNewQuery ? (c, db) => onNode(c, db, () => live.current.onNewQuery!(db)) : undefined}
        onOpenExecuteSql={(c, db) => tree.setExecuteSqlModal({ conn: c, db })}
        onDumpSql={(c, db, withData) => tools.setDumpSqlModal({ conn: c, db, withData })}
        onEditDb={tree.openEditDatabase}
        onDropDb={tree.handleDropDatabase}
        onRefreshDb={(c, db) => void tree.refreshDbObjects(c, db)}
        onPasteTable={tree.handlePasteTable}
        onOpenErd={props.onOpenErd}
        onOpenSchemaDiff={props.onOpenSchemaDiff}
        onExportSchema={(c, db, f) => void tools.handleExportSchema(c, db, f)}
        onMaintainDb={(c, db, a) => void tools.handleMaintainDb(c, db, a)}
      />
      <TableContextMenu
        state={tableMenu}
        onClose={() => setTableMenu(null)}
        api={props.api}
        onOpenTableData={(c, db, t) => onNode(c, db, () => live.current.onOpenTableData?.(t, db))}
        onOpenTableDesigner={(c, db, t) => onNode(c, db, () => live.current.onOpenTableDesigner?.(t, db))}
        onRenameTable={tree.handleRenameTable}
        onDuplicateTable={tree.handleDuplicateTable}
        onCopyTable={tree.handleCopyTable}
        onPasteTable={tree.handlePasteTable}
        onMaintain={(c, db, t, a) => void tree.handleMaintainTable(c, db, t, a)}
        onEmptyTable={tree.handleEmptyTable}
        onTruncateTable={tree.handleTruncateTable}
        onDeleteTable={tree.handleDeleteTable}
        onOpenDataTransfer={props.onOpenDataTransfer ? () => props.onOpenDataTransfer!('export') : undefined}
        onDumpSqlTable={(c, db, t, withData) => tools.setDumpSqlModal({ conn: c, db, table: t, withData })}
        onGenerateMockData={props.onGenerateMockData}
        onOpenQueryWithSql={openQueryWithSql}
      />

      <SidebarSavedQueryMenu
        menu={tools.queryContextMenu}
        onClose={closeQueryMenu}
        onOpenSavedQuery={props.onOpenSavedQuery}
        setNamePrompt={groups.setGroupModal}
      />
      <SidebarDialogs
        tree={tree}
        dumpSqlModal={tools.dumpSqlModal}
        setDumpSqlModal={tools.setDumpSqlModal}
        maintainModal={tools.maintainModal}
        setMaintainModal={tools.setMaintainModal}
        groupModal={groups.groupModal as unknown as Record<string, unknown> | null}
        setGroupModal={() => groups.setGroupModal(null)}
        external={{ NamePromptDialog: NamePromptDialog as never, ...props.externalDialogs }}
      />
    </aside>
  );
}

export default ExplorerSidebar;
