// The schema tree of the sidebar, composed of its parts: what is open, what is selected
// (state/useTreeState), what the service told it: database lists and objects (state/useSchemaCache),
// opening and closing nodes, which joins them (state/useTreeNodes), and the database and table
// operations with their dialogs (state/use*Operations). The view reads each part by its name.
import { useCallback, useRef } from 'react';
import { explorerApi, type ConnectionProfile, type ExplorerApi } from '../deps';
import type { SchemaObjects } from './records';
import { useOpenNodes, useTreeSelection } from './useTreeState';
import { useTreeNodes } from './useTreeNodes';
import { useDatabaseLists, useDbObjects } from './useSchemaCache';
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

  const open = useOpenNodes();
  const selection = useTreeSelection(input.activeConnection?.id ?? null);
  const lists = useDatabaseLists(api);
  const objects = useDbObjects({
    api,
    activeConnId: input.activeConnection?.id,
    activeConnection: input.activeConnection,
    activeDatabase: input.activeDatabase,
    rootObjects: input.schemaObjects,
  });

  const nodes = useTreeNodes(inputRef, open, selection, lists, objects);

  const { setSelectedTableName } = selection;
  const { loadConnDatabases } = lists;
  const { refreshDbObjects } = objects;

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
    tableNamesOf: objects.tableNamesOf,
    selectTable,
  });

  return { open, selection, lists, objects, nodes, confirm, databases: databaseOps, tables: tableOps };
}

export type SchemaTree = ReturnType<typeof useSchemaTree>;
