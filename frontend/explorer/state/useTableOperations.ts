// Operations on one table started from the tree's menus — empty, truncate, drop, duplicate,
// copy and paste, rename, maintenance — with the state of their dialogs.

import { useCallback, useState } from 'react';
import {
  hideLoader,
  showError,
  showLoader,
  showToast,
  type ConnectionProfile,
  type ExplorerApi,
  type QueryResult,
} from '../deps';
import { sqlMaintainTables, sqlRenameTable, type MaintenanceAction } from '../sql';
import { getTableClipboard } from '../tableClipboard';
import { maintainDone, type MaintenanceRow } from '../maintenance';
import { errText, tableConfirmSpec, type TableConfirmKind } from './operationsModel';
import type { ConfirmDialog } from './useConfirmDialog';
import { copyTable, copyTableToClipboard, duplicateRequest, pasteRequest, type CopyRequest } from './tableCopy';
import { useOperationDialog } from './useOperationDialog';

export interface DuplicateModalState extends CopyRequest {
  isOpen: boolean;
  conn: ConnectionProfile;
  db: string;
}

export interface RenameModalState {
  isOpen: boolean;
  conn: ConnectionProfile;
  db: string;
  table: string;
}

export interface TableMaintainState {
  isOpen: boolean;
  tableName: string;
  database: string;
  action: MaintenanceAction;
  isLoading: boolean;
  rows: MaintenanceRow[];
  duration?: number;
  error: string | null;
}

export interface TableOperationsInput {
  api: ExplorerApi;
  confirm: ConfirmDialog;
  /** The root's refresh, then the database's objects again. */
  refreshAfter: (p: ConnectionProfile, db: string) => Promise<void>;
  /** The cached table names of a database, for a free copy name. */
  tableNamesOf: (p: ConnectionProfile, db: string) => string[];
  /** Selects a table that an operation created or renamed, in the root and in the tree. */
  selectTable: (name: string) => void;
}

export function useTableOperations({ api, confirm, refreshAfter, tableNamesOf, selectTable }: TableOperationsInput) {
  const duplicate = useOperationDialog<DuplicateModalState>();
  const rename = useOperationDialog<RenameModalState>();
  const [maintainModal, setMaintainModal] = useState<TableMaintainState | null>(null);

  const { askToRun } = confirm;
  const tableConfirm = useCallback(
    (kind: TableConfirmKind, p: ConnectionProfile, db: string, table: string) =>
      askToRun(tableConfirmSpec(kind, db, table), p, db, () => refreshAfter(p, db)),
    [askToRun, refreshAfter],
  );
  const handleEmptyTable = useCallback(
    (p: ConnectionProfile, db: string, t: string) => tableConfirm('empty', p, db, t),
    [tableConfirm],
  );
  const handleTruncateTable = useCallback(
    (p: ConnectionProfile, db: string, t: string) => tableConfirm('truncate', p, db, t),
    [tableConfirm],
  );
  const handleDeleteTable = useCallback(
    (p: ConnectionProfile, db: string, t: string) => tableConfirm('drop', p, db, t),
    [tableConfirm],
  );

  const openDuplicate = duplicate.open;
  const handleDuplicateTable = useCallback(
    (p: ConnectionProfile, db: string, table: string, withData: boolean) =>
      openDuplicate({ isOpen: true, conn: p, db, ...duplicateRequest(table, db, tableNamesOf(p, db), withData) }),
    [openDuplicate, tableNamesOf],
  );

  const handlePasteTable = useCallback(
    (db: string, p: ConnectionProfile) => {
      const request = pasteRequest(getTableClipboard(), p.id, db, tableNamesOf(p, db));
      if (request) openDuplicate({ isOpen: true, conn: p, db, ...request });
    },
    [openDuplicate, tableNamesOf],
  );

  const { target: duplicateModal, setTarget: setDuplicateModal, runStep: runDuplicateStep } = duplicate;
  const handleConfirmDuplicateTable = useCallback(
    async (newNameRaw: string, withData: boolean) => {
      const m = duplicateModal;
      if (!m) return;
      const newName = newNameRaw.trim();
      await runDuplicateStep(
        'Duplicate Table Failed',
        ['Duplicating table...', `Creating \`${newName}\` from \`${m.sourceTable}\``],
        async () => {
          const run = (sql: string) => api.executeQuery(m.conn, m.db, sql);
          const failure = await copyTable(run, m.db, newName, m, withData, 'Insert error');
          if (failure !== null) return failure;
          setDuplicateModal(null);
          showToast(`Table \`${newName}\` created successfully!`, 'success');
          await refreshAfter(m.conn, m.db);
          selectTable(newName);
          return null;
        },
      );
    },
    [api, duplicateModal, refreshAfter, runDuplicateStep, selectTable, setDuplicateModal],
  );

  const openRename = rename.open;
  const handleRenameTable = useCallback(
    (p: ConnectionProfile, db: string, table: string) => openRename({ isOpen: true, conn: p, db, table }),
    [openRename],
  );

  const { target: renameModal, setTarget: setRenameModal, runStep: runRenameStep } = rename;
  const handleConfirmRenameTable = useCallback(
    async (newNameRaw: string) => {
      const m = renameModal;
      if (!m) return;
      const newName = newNameRaw.trim();
      if (newName === m.table) {
        setRenameModal(null);
        return;
      }
      await runRenameStep(
        'Rename Table Failed',
        ['Renaming table...', `Changing table name from \`${m.table}\` to \`${newName}\``],
        async () => {
          const res = await api.executeQuery(m.conn, m.db, sqlRenameTable(m.db, m.table, newName));
          if (!res || res.success !== true) return (res && res.error) || 'Database error occurred';
          setRenameModal(null);
          showToast(`Table renamed to \`${newName}\``, 'success');
          await refreshAfter(m.conn, m.db);
          selectTable(newName);
          return null;
        },
      );
    },
    [api, refreshAfter, renameModal, runRenameStep, selectTable, setRenameModal],
  );

  const handleMaintainTable = useCallback(
    async (p: ConnectionProfile, db: string, table: string, action: MaintenanceAction) => {
      setMaintainModal({
        isOpen: true,
        tableName: table,
        database: db,
        action,
        isLoading: true,
        rows: [],
        error: null,
      });
      showLoader(`Running ${action} TABLE...`, `${db}.${table}`);
      const started = performance.now();
      const elapsed = () => Math.round(performance.now() - started);
      try {
        const res: QueryResult = await api.executeQuery(p, db, sqlMaintainTables(action, db, [table]));
        if (res && res.success === true) {
          setMaintainModal((m) => m && { ...m, ...maintainDone(res, elapsed()) });
          showToast(`${action} TABLE \`${table}\` completed`, 'success');
        } else {
          const text = (res && res.error) || 'Database error occurred';
          setMaintainModal((m) => m && { ...m, isLoading: false, rows: [], duration: elapsed(), error: text });
          showError(text, `${action} TABLE Failed`);
        }
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setMaintainModal((m) => m && { ...m, isLoading: false, rows: [], error: text });
        showError(text, `${action} TABLE Failed`);
      } finally {
        hideLoader();
      }
    },
    [api],
  );

  const handleCopyTable = useCallback((table: string, db: string, p: ConnectionProfile) => {
    copyTableToClipboard(table, db, p.id);
  }, []);

  return {
    handleEmptyTable,
    handleTruncateTable,
    handleDeleteTable,
    handleDuplicateTable,
    handlePasteTable,
    handleConfirmDuplicateTable,
    handleRenameTable,
    handleConfirmRenameTable,
    handleMaintainTable,
    handleCopyTable,
    duplicateModal,
    setDuplicateModal,
    duplicateModalError: duplicate.error,
    duplicateModalLoading: duplicate.busy,
    renameModal,
    setRenameModal,
    renameModalError: rename.error,
    renameModalLoading: rename.busy,
    maintainModal,
    setMaintainModal,
  };
}
