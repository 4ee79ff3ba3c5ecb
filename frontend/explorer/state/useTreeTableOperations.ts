// The tree's table operations: its menus act on one table of any connection and database; the work is
// useTableOperations', in the tree's wording, reloading the database's objects and selecting what was made.
// The duplicate (and paste), rename and maintenance dialogs come as they are.

import { useCallback } from 'react';
import type { ConnectionProfile, ExplorerApi } from '../deps';
import type { MaintenanceAction } from '../sql/sql';
import { getTableClipboard } from './tableClipboard';
import { TREE_WORDING } from './operationsModel';
import type { ConfirmDialog } from './useConfirmDialog';
import { useTableOperations, type TableChange } from './useTableOperations';

export type { DuplicateModalState, RenameModalState, TableMaintainState } from './useTableOperations';

export interface TreeTableOperationsInput {
  api: ExplorerApi;
  confirm: ConfirmDialog;
  /** The root's refresh, then the database's objects again. */
  refreshAfter: (p: ConnectionProfile, db: string) => Promise<void>;
  /** The cached table names of a database, for a free copy name. */
  tableNamesOf: (p: ConnectionProfile, db: string) => string[];
  /** Selects a table that an operation created or renamed, in the root and in the tree. */
  selectTable: (name: string) => void;
}

export function useTreeTableOperations({
  api,
  confirm,
  refreshAfter,
  tableNamesOf,
  selectTable,
}: TreeTableOperationsInput) {
  const afterChange = useCallback(
    async (p: ConnectionProfile, db: string, change: TableChange) => {
      await refreshAfter(p, db);
      if (change.kind === 'created' || change.kind === 'renamed') selectTable(change.table);
    },
    [refreshAfter, selectTable],
  );
  const t = useTableOperations({ api, confirm, wording: TREE_WORDING, tableNamesOf, afterChange });
  const { confirmTables, copyToClipboard } = t;
  const { startPaste } = t.duplicate;
  const { run: runMaintain } = t.maintain;

  const handleEmptyTable = useCallback(
    (p: ConnectionProfile, db: string, table: string) => confirmTables('empty', p, db, [table]),
    [confirmTables],
  );
  const handleTruncateTable = useCallback(
    (p: ConnectionProfile, db: string, table: string) => confirmTables('truncate', p, db, [table]),
    [confirmTables],
  );
  const handleDeleteTable = useCallback(
    (p: ConnectionProfile, db: string, table: string) => confirmTables('drop', p, db, [table]),
    [confirmTables],
  );
  const handlePasteTable = useCallback(
    (db: string, p: ConnectionProfile) => startPaste(p, db, getTableClipboard()),
    [startPaste],
  );
  const handleMaintainTable = useCallback(
    (p: ConnectionProfile, db: string, table: string, action: MaintenanceAction) => runMaintain(p, db, [table], action),
    [runMaintain],
  );
  const handleCopyTable = useCallback(
    (table: string, db: string, p: ConnectionProfile) => void copyToClipboard(p, db, table),
    [copyToClipboard],
  );

  return {
    handleEmptyTable,
    handleTruncateTable,
    handleDeleteTable,
    handlePasteTable,
    handleMaintainTable,
    handleCopyTable,
    duplicate: t.duplicate,
    rename: t.rename,
    maintain: t.maintain,
  };
}
