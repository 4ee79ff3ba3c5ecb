// The sidebar's context menus (a connection, a group, a database, a table and a saved query), each
// wired to the tree's operations and the workspace's callbacks.
import type { RefObject } from 'react';
import { announceSchemaChanged, type ConnectionProfile, type useConnectionGroups } from '../deps';
import type { SchemaTree } from '../state/useSchemaTree';
import type { useDatabaseTools } from '../state/useDatabaseTools';
import { dbKey } from '../tree/treeModel';
import { ConnectionContextMenu } from '../menus/ConnectionContextMenu';
import { GroupContextMenu } from '../menus/GroupContextMenu';
import { DatabaseContextMenu } from '../menus/DatabaseContextMenu';
import { TableContextMenu } from '../menus/TableContextMenu';
import { SidebarSavedQueryMenu } from './SidebarSavedQueryMenu';
import type { useSidebarMenus } from './useSidebarMenus';
import type { ExplorerSidebarProps } from './sidebarProps';

type P = ConnectionProfile;

interface Props {
  sidebar: ExplorerSidebarProps;
  /** The latest props, read when a node's action runs after its connection became active. */
  live: RefObject<ExplorerSidebarProps>;
  tree: SchemaTree;
  tools: ReturnType<typeof useDatabaseTools>;
  groups: ReturnType<typeof useConnectionGroups>;
  menus: ReturnType<typeof useSidebarMenus>;
  closeQueryMenu: () => void;
  onNode: (c: P, db: string, run: () => void) => void;
  newTable: (c: P, db: string) => void;
  deleteConn: (c: P) => void;
  openQueryWithSql: (c: P, db: string, sql: string) => void;
}

export function SidebarMenus({
  sidebar,
  live,
  tree,
  tools,
  groups,
  menus,
  closeQueryMenu,
  onNode,
  newTable,
  deleteConn,
  openQueryWithSql,
}: Props) {
  const { connMenu, setConnMenu, groupMenu, setGroupMenu, dbMenu, setDbMenu, tableMenu, setTableMenu } = menus;
  return (
    <>
      <ConnectionContextMenu
        state={connMenu}
        onClose={() => setConnMenu(null)}
        api={sidebar.api}
        isOpen={!!connMenu?.conn.id && tree.open.expandedConns.has(connMenu.conn.id)}
        onToggleConnection={tree.nodes.toggleConnection}
        onEditConnection={sidebar.onEditConnection}
        onDeleteConnection={deleteConn}
        onNewDatabase={tree.databases.newDb.open}
        onOpenServerMonitor={sidebar.onOpenServerMonitor}
        onOpenAdvisor={sidebar.onOpenAdvisor}
        onRefresh={(c) => {
          announceSchemaChanged(c);
          void tree.lists.loadConnDatabases(c).then(() => sidebar.onRefresh?.());
        }}
        existingGroups={groups.layout.allGroups}
        onMoveToGroup={(c, g) => void groups.actions.handleMoveConnToGroup(c, g ?? '')}
        onNewGroupForConn={groups.actions.handleNewGroupForConn}
        onOpenTerminal={sidebar.onOpenTerminal}
        onOpenSftp={sidebar.onOpenSftp}
        onSaveConnection={sidebar.onSaveConnection}
      />
      <GroupContextMenu
        state={groupMenu}
        onClose={() => setGroupMenu(null)}
        onNewConnectionInGroup={groups.actions.handleNewConnectionInGroup}
        onRenameGroup={groups.actions.handleRenameGroup}
        onUngroupAll={(g) => void groups.actions.handleUngroupAll(g)}
        onDeleteGroup={groups.actions.handleDeleteGroup}
      />
      <DatabaseContextMenu
        state={dbMenu}
        onClose={() => setDbMenu(null)}
        isOpen={!!dbMenu?.conn.id && tree.open.expandedDbs.has(dbKey(dbMenu.conn.id, dbMenu.db))}
        onToggleDb={(c, db) => void tree.nodes.toggleDatabase(c, db)}
        onNewTable={newTable}
        onNewQuery={sidebar.onNewQuery ? (c, db) => onNode(c, db, () => live.current.onNewQuery!(db)) : undefined}
        onOpenExecuteSql={(c, db) => tree.databases.setExecuteSqlModal({ conn: c, db })}
        onDumpSql={(c, db, withData) => tools.setDumpSqlModal({ conn: c, db, withData })}
        onEditDb={tree.databases.editDb.open}
        onDropDb={tree.databases.handleDropDatabase}
        onRefreshDb={(c, db) => void tree.objects.refreshDbObjects(c, db)}
        onPasteTable={tree.tables.handlePasteTable}
        onOpenErd={sidebar.onOpenErd}
        onOpenSchemaDiff={sidebar.onOpenSchemaDiff}
        onExportSchema={(c, db, f) => void tools.handleExportSchema(c, db, f)}
        onMaintainDb={(c, db, a) => void tools.handleMaintainDb(c, db, a)}
      />
      <TableContextMenu
        state={tableMenu}
        onClose={() => setTableMenu(null)}
        api={sidebar.api}
        onOpenTableData={(c, db, t) => onNode(c, db, () => live.current.onOpenTableData?.(t, db))}
        onOpenTableDesigner={(c, db, t) => onNode(c, db, () => live.current.onOpenTableDesigner?.(t, db))}
        onRenameTable={tree.tables.rename.start}
        onDuplicateTable={tree.tables.duplicate.start}
        onCopyTable={tree.tables.handleCopyTable}
        onPasteTable={tree.tables.handlePasteTable}
        onMaintain={(c, db, t, a) => void tree.tables.handleMaintainTable(c, db, t, a)}
        onEmptyTable={tree.tables.handleEmptyTable}
        onTruncateTable={tree.tables.handleTruncateTable}
        onDeleteTable={tree.tables.handleDeleteTable}
        onOpenDataTransfer={sidebar.onOpenDataTransfer ? () => sidebar.onOpenDataTransfer!('export') : undefined}
        onDumpSqlTable={(c, db, t, withData) => tools.setDumpSqlModal({ conn: c, db, table: t, withData })}
        onGenerateMockData={sidebar.onGenerateMockData}
        onOpenQueryWithSql={openQueryWithSql}
      />

      <SidebarSavedQueryMenu
        menu={tools.queryContextMenu}
        onClose={closeQueryMenu}
        onOpenSavedQuery={sidebar.onOpenSavedQuery}
        setNamePrompt={groups.actions.setGroupModal}
      />
    </>
  );
}
