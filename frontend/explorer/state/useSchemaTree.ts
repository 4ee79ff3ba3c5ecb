// The schema tree of the sidebar, composed of its three parts: what is open and selected
// (state/useTreeState), what the service told it (state/useSchemaCache), and the database
// and table operations with their dialogs (state/use*Operations). This hook joins them
// where a user's step touches more than one: opening a connection or a database loads
// into the cache what the tree is about to show.

import { startTransition, useCallback, useRef } from 'react';
import { explorerApi, type ConnectionProfile, type ExplorerApi } from '../deps';
import type { SchemaObjects } from './records';
import { dbKey, folderKey, needsObjectLoad } from '../tree/treeModel';
import { toggled, without, withKey } from './keySets';
import { useTreeState } from './useTreeState';
import { useSchemaCache } from './useSchemaCache';
import { useConfirmDialog } from './useConfirmDialog';
import { useDatabaseOperations } from './useDatabaseOperations';
import { useTreeTableOperations } from './useTreeTableOperations';

export type { ConfirmModalState } from './useConfirmDialog';
export type { EditDbModalState } from './useDatabaseOperations';
export type { DuplicateModalState, RenameModalState, TableMaintainState } from './useTreeTableOperations';

export interface SchemaTreeInput {
  activeConnection: ConnectionProfile | null | undefined;
  activeDatabase: string | null | undefined;
  schemaObjects?: SchemaObjects | null;
  onSelectConnection: (p: ConnectionProfile) => void;
  onSelectDatabase: (db: string) => void;
  onSelectTable: (t: string) => void;
  onRefresh?: () => void;
  api?: ExplorerApi;
}

export function useSchemaTree(input: SchemaTreeInput) {
  const api = input.api ?? explorerApi;
  const inputRef = useRef(input);
  inputRef.current = input;
  const onRefresh = useRef(input.onRefresh);
  onRefresh.current = input.onRefresh;

  const state = useTreeState(input.activeConnection?.id ?? null);
  const cache = useSchemaCache({
    api,
    activeConnId: input.activeConnection?.id,
    activeConnection: input.activeConnection,
    activeDatabase: input.activeDatabase,
    rootObjects: input.schemaObjects,
  });

  // ---- opening and closing nodes ---------------------------------------------

  const { setExpandedConns, setSelectedConnId, setExpandedDbs, setExpandedFolders, setSelectedTableName } = state;
  const { expandedConnsRef, expandedDbsRef } = state;
  const { loadConnDatabases, loadObjects, refreshDbObjects, connDatabasesRef, dbObjectsRef } = cache;

  const openConnection = useCallback(
    (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      setExpandedConns((s) => withKey(s, id));
      setSelectedConnId(id);
      inputRef.current.onSelectConnection(p);
      if (!connDatabasesRef.current[id]) void loadConnDatabases(p);
    },
    [connDatabasesRef, loadConnDatabases, setExpandedConns, setSelectedConnId],
  );

  const closeConnection = useCallback(
    (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      setExpandedConns((s) => without(s, id));
    },
    [setExpandedConns],
  );

  const toggleConnection = useCallback(
    (p: ConnectionProfile) => {
      if (!p.id) return;
      if (expandedConnsRef.current.has(p.id)) closeConnection(p);
      else openConnection(p);
    },
    [closeConnection, expandedConnsRef, openConnection],
  );

  const toggleDatabase = useCallback(
    async (p: ConnectionProfile, db: string) => {
      const id = p.id;
      if (!id) return;
      const cur = inputRef.current;
      const key = dbKey(id, db);
      const wasOpen = expandedDbsRef.current.has(key);
      setExpandedDbs((s) => toggled(s, key));
      if (!wasOpen) setExpandedFolders((s) => withKey(s, folderKey(id, db, 'tables')));
      // The workspace follows as a transition, after the tree has drawn the opened node.
      startTransition(() => {
        if (cur.activeConnection?.id !== id) cur.onSelectConnection(p);
        cur.onSelectDatabase(db);
      });
      if (!wasOpen && needsObjectLoad(dbObjectsRef.current[key])) {
        await loadObjects(p, db, true, 'Failed fetching schema objects:');
      }
    },
    [dbObjectsRef, expandedDbsRef, loadObjects, setExpandedDbs, setExpandedFolders],
  );

  // ---- operations ---------------------------------------------------------------

  const refreshAfter = useCallback(
    async (p: ConnectionProfile, db: string) => {
      onRefresh.current?.();
      await refreshDbObjects(p, db);
    },
    [refreshDbObjects],
  );
  const selectTable = useCallback(
    (name: string) => {
      inputRef.current.onSelectTable(name);
      setSelectedTableName(name);
    },
    [setSelectedTableName],
  );

  const confirm = useConfirmDialog(api);
  const databaseOps = useDatabaseOperations({ api, confirm, loadConnDatabases, onRefresh });
  const tableOps = useTreeTableOperations({
    api,
    confirm,
    refreshAfter,
    tableNamesOf: cache.tableNamesOf,
    selectTable,
  });

  return {
    // tree state
    expandedConns: state.expandedConns,
    setExpandedConns,
    selectedConnId: state.selectedConnId,
    setSelectedConnId,
    expandedDbs: state.expandedDbs,
    setExpandedDbs,
    expandedFolders: state.expandedFolders,
    setExpandedFolders,
    selectedTableName: state.selectedTableName,
    setSelectedTableName,
    // cache
    loadingDbs: cache.loadingDbs,
    connDatabasesMap: cache.connDatabasesMap,
    connLoadingMap: cache.connLoadingMap,
    connErrorMap: cache.connErrorMap,
    dbObjectsMap: cache.dbObjectsMap,
    loadConnDatabases,
    refreshDbObjects,
    // opening and closing
    openConnection,
    closeConnection,
    toggleConnection,
    toggleDatabase,
    // operations and their dialogs
    confirmModalState: confirm.confirmModalState,
    setConfirmModalState: confirm.setConfirmModalState,
    confirmModalLoading: confirm.confirmModalLoading,
    setConfirmModalLoading: confirm.setConfirmModalLoading,
    confirmPending: confirm.confirmPending,
    ...databaseOps,
    ...tableOps,
  };
}

export type SchemaTree = ReturnType<typeof useSchemaTree>;
