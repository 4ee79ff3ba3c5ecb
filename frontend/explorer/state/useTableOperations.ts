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
import { sqlCopyData, sqlCopyStructure, sqlMaintainTables, sqlRenameTable, type MaintenanceAction } from '../sql';
import { proposeCopyName } from '../copyName';
import {
  clipboardFromOtherConnection,
  getTableClipboard,
  OTHER_CONNECTION_PASTE_WARNING,
  setTableClipboard,
} from '../tableClipboard';
import { writeClipboardText } from '../clipboardText';
import { maintainDone, type MaintenanceRow } from '../maintenance';
import { errText, tableConfirmSpec, type TableConfirmKind } from './operationsModel';
import type { ConfirmDialog } from './useConfirmDialog';

export interface DuplicateModalState {
  isOpen: boolean;
  conn: ConnectionProfile;
  db: string;
  sourceTable: string;
  sourceDb: string;
  defaultNewName: string;
  defaultWithData: boolean;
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
  const [duplicateModal, setDuplicateModal] = useState<DuplicateModalState | null>(null);
  const [duplicateModalError, setDuplicateModalError] = useState<string | null>(null);
  const [duplicateModalLoading, setDuplicateModalLoading] = useState(false);
  const [renameModal, setRenameModal] = useState<RenameModalState | null>(null);
  const [renameModalError, setRenameModalError] = useState<string | null>(null);
  const [renameModalLoading, setRenameModalLoading] = useState(false);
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

  const handleDuplicateTable = useCallback(
    (p: ConnectionProfile, db: string, table: string, withData: boolean) => {
      setDuplicateModal({
        isOpen: true,
        conn: p,
        db,
        sourceTable: table,
        sourceDb: db,
        defaultNewName: proposeCopyName(table, tableNamesOf(p, db)),
        defaultWithData: withData,
      });
      setDuplicateModalError(null);
    },
    [tableNamesOf],
  );

  const handlePasteTable = useCallback(
    (db: string, p: ConnectionProfile) => {
      const entry = getTableClipboard();
      if (!entry) {
        showToast('No table in clipboard to paste. Please Copy a table first.', 'warning');
        return;
      }
      if (clipboardFromOtherConnection(entry, p.id)) {
        showToast(OTHER_CONNECTION_PASTE_WARNING, 'warning');
        return;
      }
      setDuplicateModal({
        isOpen: true,
        conn: p,
        db,
        sourceTable: entry.tableName,
        sourceDb: entry.database || db,
        defaultNewName: proposeCopyName(entry.tableName, tableNamesOf(p, db)),
        defaultWithData: true,
      });
      setDuplicateModalError(null);
    },
    [tableNamesOf],
  );

  const handleConfirmDuplicateTable = useCallback(
    async (newNameRaw: string, withData: boolean) => {
      const m = duplicateModal;
      if (!m) return;
      const newName = newNameRaw.trim();
      setDuplicateModalError(null);
      setDuplicateModalLoading(true);
      showLoader('Duplicating table...', `Creating \`${newName}\` from \`${m.sourceTable}\``);
      try {
        const res = await api.executeQuery(m.conn, m.db, sqlCopyStructure(m.db, newName, m.sourceDb, m.sourceTable));
        if (!res || res.success !== true) {
          const text = (res && res.error) || 'Failed creating table structure';
          setDuplicateModalError(text);
          showError(text, 'Duplicate Table Failed');
          return;
        }
        if (withData) {
          const data = await api.executeQuery(m.conn, m.db, sqlCopyData(m.db, newName, m.sourceDb, m.sourceTable));
          if (!data || data.success !== true) {
            showToast(
              `Table structure created, but data copy failed: ${(data && data.error) || 'Insert error'}`,
              'warning',
            );
          }
        }
        setDuplicateModal(null);
        setDuplicateModalError(null);
        showToast(`Table \`${newName}\` created successfully!`, 'success');
        await refreshAfter(m.conn, m.db);
        selectTable(newName);
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setDuplicateModalError(text);
        showError(text, 'Duplicate Table Failed');
      } finally {
        setDuplicateModalLoading(false);
        hideLoader();
      }
    },
    [api, duplicateModal, refreshAfter, selectTable],
  );

  const handleRenameTable = useCallback((p: ConnectionProfile, db: string, table: string) => {
    setRenameModal({ isOpen: true, conn: p, db, table });
    setRenameModalError(null);
  }, []);

  const handleConfirmRenameTable = useCallback(
    async (newNameRaw: string) => {
      const m = renameModal;
      if (!m) return;
      const newName = newNameRaw.trim();
      if (newName === m.table) {
        setRenameModal(null);
        return;
      }
      setRenameModalError(null);
      setRenameModalLoading(true);
      showLoader('Renaming table...', `Changing table name from \`${m.table}\` to \`${newName}\``);
      try {
        const res = await api.executeQuery(m.conn, m.db, sqlRenameTable(m.db, m.table, newName));
        if (!res || res.success !== true) {
          const text = (res && res.error) || 'Database error occurred';
          setRenameModalError(text);
          showError(text, 'Rename Table Failed');
          return;
        }
        setRenameModal(null);
        setRenameModalError(null);
        showToast(`Table renamed to \`${newName}\``, 'success');
        await refreshAfter(m.conn, m.db);
        selectTable(newName);
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setRenameModalError(text);
        showError(text, 'Rename Table Failed');
      } finally {
        setRenameModalLoading(false);
        hideLoader();
      }
    },
    [api, refreshAfter, renameModal, selectTable],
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
    void writeClipboardText(table);
    setTableClipboard({ tableName: table, database: db, connId: p.id });
    showToast(`Table \`${table}\` copied to clipboard`, 'info');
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
    duplicateModalError,
    duplicateModalLoading,
    renameModal,
    setRenameModal,
    renameModalError,
    renameModalLoading,
    maintainModal,
    setMaintainModal,
  };
}
