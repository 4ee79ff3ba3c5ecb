// The left column of the workspace: connections as a lazy schema tree, SSH entries
// as cards, one search term, five context menus and the dialogs of their operations.

import { useCallback, useDeferredValue, useMemo, useRef, useState } from 'react';
import {
  announceSchemaChanged,
  isSshServerEntry,
  showToast,
  type ConnectionProfile,
  NamePromptDialog,
  useConnectionGroups,
} from '../deps';
import { useSchemaTree } from '../state/useSchemaTree';
import { useDatabaseTools } from '../state/useDatabaseTools';
import { filterSqlEntries, filterSshEntries, SIDEBAR_COLLAPSED_WIDTH } from '../tree/searchRule';
import { ConnectionTreeNode } from '../tree/ConnectionTreeNode';
import { useTreeKeyboard } from '../tree/treeKeyboard';
import type { TreePlace } from '../tree/treeModel';
import { useSidebarMenus } from './useSidebarMenus';
import { useNodeActions } from './useNodeActions';
import { SidebarMenus } from './SidebarMenus';
import type { ExplorerSidebarProps } from './sidebarProps';
import { SidebarDialogs } from '../dialogs/SidebarDialogs';
import { ConnectionList, SidebarHeader, SshHostList, useSidebarResize } from './SidebarParts';
import { writeClipboardText } from '../state/clipboardText';
import { SavedQueriesCount, SavedQueriesFolder as DefaultSavedQueriesFolder } from '../tree/SavedQueriesFolder';

type P = ConnectionProfile;

export type { ExplorerSidebarProps };

export function ExplorerSidebar(props: ExplorerSidebarProps) {
  const { connections, activeConnection, activeDatabase } = props;
  const [searchTerm, setSearchTerm] = useState('');
  // The lists follow the box a frame later, so typing stays quick over thousands of loaded names.
  const deferredTerm = useDeferredValue(searchTerm);
  const [sidebarTab, setSidebarTab] = useState<'sql' | 'ssh'>('sql');
  const resize = useSidebarResize();
  const treeKeys = useTreeKeyboard('Connections');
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
    () => filterSqlEntries(sqlConnections, deferredTerm, tree.lists.connDatabasesMap, tree.objects.dbObjectsMap),
    [sqlConnections, deferredTerm, tree.lists.connDatabasesMap, tree.objects.dbObjectsMap],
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
  const menus = useSidebarMenus(closeQueryMenu);
  const { setConnMenu, setGroupMenu, setDbMenu, setTableMenu, openMenu } = menus;

  // An action of a node makes its connection and database active first, and runs once the root has them.
  const { makeActive, onNode } = useNodeActions({
    activeConnId: activeConnection?.id,
    activeDatabase,
    setSelectedConnId: tree.selection.setSelectedConnId,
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
      void tree.lists.loadConnDatabases(activeConnection);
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
    tree.open.setExpandedConns((s) => {
      const n = new Set(s);
      n.delete(c.id!);
      return n;
    });
    props.onDeleteConnection?.(c.id);
  };

  const renderConnectionNode = (c: P, place: TreePlace, group?: string) => {
    const id = c.id ?? '';
    return (
      <ConnectionTreeNode
        key={id || c.name}
        conn={c}
        place={place}
        treeGroup={group}
        isOpen={!!id && tree.open.expandedConns.has(id)}
        isSelected={!!id && tree.selection.selectedConnId === id}
        databases={tree.lists.connDatabasesMap[id]}
        isLoadingDbs={!!tree.lists.connLoadingMap[id]}
        dbError={tree.lists.connErrorMap[id]}
        activeDatabase={activeDatabase ?? ''}
        activeConnId={tree.selection.selectedConnId}
        expandedDbs={tree.open.expandedDbs}
        loadingDbs={tree.objects.loadingDbs}
        dbObjectsMap={tree.objects.dbObjectsMap}
        expandedFolders={tree.open.expandedFolders}
        selectedTable={tree.selection.selectedTableName}
        globalSearchTerm={deferredTerm}
        onToggleConn={tree.nodes.toggleConnection}
        onSelectConn={(x) => {
          if (x.id) tree.selection.setSelectedConnId(x.id);
          props.onSelectConnection(x);
        }}
        onEditConn={props.onEditConnection}
        onDeleteConn={deleteConn}
        onConnContextMenu={(e, x) =>
          openMenu(e, () => {
            if (x.id) tree.selection.setSelectedConnId(x.id);
            setConnMenu({ x: e.clientX, y: e.clientY, conn: x });
          })
        }
        onToggleDb={(x, db) => void tree.nodes.toggleDatabase(x, db)}
        onSelectDb={makeActive}
        onToggleFolder={(key) =>
          tree.open.setExpandedFolders((s) => {
            const n = new Set(s);
            if (n.has(key)) n.delete(key);
            else n.add(key);
            return n;
          })
        }
        onSelectTable={(x, db, t) => {
          makeActive(x, db);
          tree.selection.setSelectedTableName(t);
          props.onSelectTable(t);
        }}
        onOpenTableData={(x, db, t) => onNode(x, db, () => live.current.onOpenTableData?.(t, db))}
        onNewTable={newTable}
        onOpenViewData={(x, db, v) => onNode(x, db, () => live.current.onOpenViewData?.(v, db))}
        onOpenViewDesigner={(x, db, v) => onNode(x, db, () => live.current.onOpenViewDesigner?.(v, db))}
        onOpenRoutineDesigner={(x, db, n, k) => onNode(x, db, () => live.current.onOpenRoutineDesigner?.(n, k, db))}
        onDbContextMenu={(e, x, db) =>
          openMenu(e, () => {
            if (x.id) tree.selection.setSelectedConnId(x.id);
            setDbMenu({ x: e.clientX, y: e.clientY, conn: x, db });
          })
        }
        onTableContextMenu={(e, x, db, t) =>
          openMenu(e, () => {
            tree.selection.setSelectedTableName(t);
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
        onCreateGroup={groups.actions.openCreateGroupModal}
        onOpenBackupModal={props.onOpenBackupModal}
        onRefresh={refreshAll}
      />
      {!resize.isCollapsed && (
        <div
          className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto"
          data-testid="sidebar-list"
          {...(sidebarTab === 'sql' &&
          (filteredConnections.length > 0 || Object.keys(groups.layout.groupsMap).length > 0)
            ? treeKeys
            : {})}
        >
          {sidebarTab === 'sql' ? (
            <ConnectionList
              problem={props.listProblem}
              groupsMap={groups.layout.groupsMap}
              ungrouped={groups.layout.ungrouped}
              collapsedGroups={groups.layout.collapsedGroups}
              filteredCount={filteredConnections.length}
              toggleGroup={groups.layout.toggleGroup}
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
                if (c.id) tree.selection.setSelectedConnId(c.id);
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

      <SidebarMenus
        sidebar={props}
        live={live}
        tree={tree}
        tools={tools}
        groups={groups}
        menus={menus}
        closeQueryMenu={closeQueryMenu}
        onNode={onNode}
        newTable={newTable}
        deleteConn={deleteConn}
        openQueryWithSql={openQueryWithSql}
      />
      <SidebarDialogs
        tree={tree}
        dumpSqlModal={tools.dumpSqlModal}
        setDumpSqlModal={tools.setDumpSqlModal}
        maintainModal={tools.maintainModal}
        setMaintainModal={tools.setMaintainModal}
        groupModal={groups.actions.groupModal as unknown as Record<string, unknown> | null}
        setGroupModal={() => groups.actions.setGroupModal(null)}
        external={{ NamePromptDialog: NamePromptDialog as never, ...props.externalDialogs }}
      />
    </aside>
  );
}

export default ExplorerSidebar;
