// The table operations of the Objects view: each builds its SQL, sends it on the
// view's connection and database, and reports back. The confirmation, paste and rename dialogs and the
// copy steps are the ones the tree's operations use too.

import { useCallback, useEffect, useState } from 'react';
import {
  explorerApi,
  hideLoader,
  showError,
  showLoader,
  showToast,
  type ConnectionProfile,
  type ExplorerApi,
  type QueryResult,
} from '../deps';
import {
  sqlDropTables,
  sqlEmptyTable,
  sqlMaintainTables,
  sqlRenameTable,
  sqlTruncateTable,
  type MaintenanceAction,
} from '../sql';
import { getTableClipboard, TABLE_CLIPBOARD_KEY, type TableClipboardEntry } from '../tableClipboard';
import { maintainDone, type MaintenanceRow } from '../maintenance';
import { useConfirmDialog } from '../state/useConfirmDialog';
import { useOperationDialog } from '../state/useOperationDialog';
import { copyTable, copyTableToClipboard, duplicateRequest, pasteRequest, type CopyRequest } from '../state/tableCopy';

export interface ObjectsDeps {
  connection: ConnectionProfile | null | undefined;
  database: string;
  tableNames: string[];
  onRefresh?: () => void;
  onSelectTable?: (t: string) => void;
  selectAlone: (t: string) => void;
  clearSelection: () => void;
  api?: ExplorerApi;
}

export function useObjectsOperations(d: ObjectsDeps) {
  const api = d.api ?? explorerApi;
  const {
    confirmModalState: confirm,
    setConfirmModalState: setConfirm,
    confirmModalLoading: confirmBusy,
    confirmPending,
  } = useConfirmDialog(api);
  const pasteDialog = useOperationDialog<CopyRequest>();
  const renameDialog = useOperationDialog<{ table: string }>();
  const [maintain, setMaintain] = useState<{
    label: string;
    action: MaintenanceAction;
    isLoading: boolean;
    rows: MaintenanceRow[];
    duration?: number;
    error: string | null;
  } | null>(null);
  const [clipboard, setClipboard] = useState<TableClipboardEntry | null>(() => getTableClipboard());

  // Follow copies made anywhere (the sidebar, another window) so a paste never uses a stale entry.
  useEffect(() => {
    const reread = () => setClipboard(getTableClipboard());
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === TABLE_CLIPBOARD_KEY) reread();
    };
    window.addEventListener('zorva-copied-table', reread);
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener('zorva-copied-table', reread);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  const runObjectsSql = useCallback(
    async (sql: string): Promise<QueryResult | null> => {
      if (!d.connection || !d.database) {
        showError('No active connection or database selected', 'Connection Error');
        return null;
      }
      try {
        const res = await api.executeQuery(d.connection, d.database, sql);
        if (res && res.success === false && res.error) showError(res.error, 'SQL Execution Error');
        return res;
      } catch (e) {
        showError((e instanceof Error && e.message) || 'Database error occurred', 'SQL Execution Error');
        return null;
      }
    },
    [api, d.connection, d.database],
  );

  const db = d.database;

  const drop = useCallback(
    (targets: string[]) => {
      if (targets.length === 0) return;
      const n = targets.length;
      setConfirm({
        isOpen: true,
        title: n === 1 ? 'Drop Table' : `Drop ${n} Tables`,
        confirmLabel: n === 1 ? 'Drop Table' : `Drop ${n} Tables`,
        itemName: n === 1 ? `${targets[0]} (${db})` : `${n} tables: ${targets.join(', ')}`,
        itemType: 'table structure and data',
        description:
          'This will permanently delete the selected table(s) and all data inside. This action cannot be undone.',
        action: async () => {
          showLoader('Dropping table(s)...', `Permanently deleting ${n} table(s) from \`${db}\``);
          try {
            const res = await runObjectsSql(sqlDropTables(db, targets));
            if (res && res.success) {
              showToast(`${n} table(s) dropped successfully`, 'success');
              d.onRefresh?.();
              d.clearSelection();
            } else if (res) {
              showError(res.error || 'Database error occurred', 'Drop Table Failed');
            }
          } finally {
            hideLoader();
          }
        },
      });
    },
    [d, db, runObjectsSql, setConfirm],
  );

  const emptyOrTruncate = useCallback(
    (kind: 'empty' | 'truncate', targets: string[]) => {
      if (targets.length === 0) return;
      const n = targets.length;
      const empty = kind === 'empty';
      setConfirm({
        isOpen: true,
        title: empty
          ? n === 1
            ? 'Empty Table'
            : `Empty ${n} Tables`
          : n === 1
            ? 'Truncate Table'
            : `Truncate ${n} Tables`,
        itemName: n === 1 ? `${targets[0]} (${db})` : `${n} tables`,
        itemType: empty ? 'table rows' : 'table',
        confirmLabel: empty ? 'Delete All Rows' : 'Truncate Table',
        description: empty
          ? `All records from table ${targets.map((t) => `\`${t}\``).join(', ')} will be permanently deleted, but structure remains intact.`
          : 'The selected table(s) will be emptied and AUTO_INCREMENT counter reset.',
        action: async () => {
          if (empty) showLoader('Emptying table rows...', `Deleting all records from ${n} table(s)`);
          else showLoader('Truncating table(s)...', `Resetting ${n} table(s)`);
          try {
            for (const t of targets) {
              const res = await runObjectsSql(empty ? sqlEmptyTable(db, t) : sqlTruncateTable(db, t));
              if (!res || !res.success) {
                showError(
                  (res && res.error) || 'Database error',
                  `${empty ? 'Empty' : 'Truncate'} Table Failed on \`${t}\``,
                );
                return;
              }
            }
            showToast(empty ? `Successfully emptied ${n} table(s)` : `Successfully truncated ${n} table(s)`, 'success');
            d.onRefresh?.();
          } finally {
            hideLoader();
          }
        },
      });
    },
    [d, db, runObjectsSql, setConfirm],
  );

  const copy = useCallback(
    (t: string) => setClipboard(copyTableToClipboard(t, db, d.connection?.id)),
    [d.connection?.id, db],
  );

  const openPaste = pasteDialog.open;
  const duplicate = useCallback(
    (t: string, withData?: boolean) => openPaste(duplicateRequest(t, db, d.tableNames, withData ?? true)),
    [d.tableNames, db, openPaste],
  );

  const startPaste = useCallback(() => {
    const request = pasteRequest(getTableClipboard() ?? clipboard, d.connection?.id, db, d.tableNames);
    if (request) openPaste(request);
  }, [clipboard, d.connection?.id, d.tableNames, db, openPaste]);

  const { target: paste, setTarget: setPaste, runStep: runPasteStep } = pasteDialog;
  const confirmPaste = useCallback(
    async (newName: string, withData: boolean) => {
      if (!paste) return;
      await runPasteStep(
        'Duplicate Table Failed',
        ['Duplicating table...', `Creating \`${newName}\` from \`${paste.sourceTable}\``],
        async () => {
          const failure = await copyTable(runObjectsSql, db, newName, paste, withData, 'Copying data failed');
          if (failure !== null) return failure;
          setPaste(null);
          showToast(`Table \`${newName.trim()}\` created successfully!`, 'success');
          d.onRefresh?.();
          d.onSelectTable?.(newName.trim());
          d.selectAlone(newName.trim());
          return null;
        },
      );
    },
    [d, db, paste, runObjectsSql, runPasteStep, setPaste],
  );

  const openRename = renameDialog.open;
  const startRename = useCallback((t: string) => openRename({ table: t }), [openRename]);

  const { target: rename, setTarget: setRename, runStep: runRenameStep } = renameDialog;
  const confirmRename = useCallback(
    async (newNameRaw: string) => {
      if (!rename) return;
      const newName = newNameRaw.trim();
      if (newName === rename.table) {
        setRename(null);
        return;
      }
      await runRenameStep(
        'Rename Table Failed',
        ['Renaming table...', `Changing table name to \`${newName}\``],
        async () => {
          const res = await runObjectsSql(sqlRenameTable(db, rename.table, newName));
          if (!res || !res.success) return (res && res.error) || 'Rename failed';
          setRename(null);
          showToast(`Table renamed to \`${newName}\``, 'success');
          d.onRefresh?.();
          d.onSelectTable?.(newName);
          d.selectAlone(newName);
          return null;
        },
      );
    },
    [d, db, rename, runObjectsSql, runRenameStep, setRename],
  );

  const runMaintain = useCallback(
    async (action: MaintenanceAction, targets: string[]) => {
      if (targets.length === 0) return;
      const label = targets.length === 1 ? targets[0] : `${targets.length} Tables`;
      setMaintain({ label, action, isLoading: true, rows: [], error: null });
      showLoader(
        `Running ${action}...`,
        targets.length === 1 ? `${db}.${targets[0]}` : `Multiple Tables (${targets.length})`,
      );
      const started = performance.now();
      try {
        const res = await runObjectsSql(sqlMaintainTables(action, db, targets));
        const measured = Math.round(performance.now() - started);
        if (res && res.success) {
          setMaintain({ label, action, ...maintainDone(res, measured) });
          showToast(`${action} completed on ${label}`, 'success');
        } else {
          const text = (res && res.error) || 'Database error occurred';
          setMaintain({ label, action, isLoading: false, rows: [], duration: measured, error: text });
          showError(text, `${action} TABLE Failed`);
        }
      } finally {
        hideLoader();
      }
    },
    [db, runObjectsSql],
  );

  return {
    runObjectsSql,
    drop,
    emptyOrTruncate,
    confirm,
    setConfirm,
    confirmBusy,
    confirmPending,
    copy,
    duplicate,
    startPaste,
    paste,
    setPaste,
    pasteBusy: pasteDialog.busy,
    pasteError: pasteDialog.error,
    confirmPaste,
    rename,
    setRename,
    renameBusy: renameDialog.busy,
    renameError: renameDialog.error,
    startRename,
    confirmRename,
    maintain,
    setMaintain,
    runMaintain,
    clipboard,
  };
}
