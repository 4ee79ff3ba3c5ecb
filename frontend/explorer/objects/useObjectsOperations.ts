// The table operations of the Objects view: each builds its SQL, sends it on the
// view's connection and database, and reports back.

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
  sqlCopyData,
  sqlCopyStructure,
  sqlDropTables,
  sqlEmptyTable,
  sqlMaintainTables,
  sqlRenameTable,
  sqlTruncateTable,
  type MaintenanceAction,
} from '../sql';
import { proposeCopyName } from '../copyName';
import {
  clipboardFromOtherConnection,
  getTableClipboard,
  OTHER_CONNECTION_PASTE_WARNING,
  setTableClipboard,
  TABLE_CLIPBOARD_KEY,
  type TableClipboardEntry,
} from '../tableClipboard';
import { writeClipboardText } from '../clipboardText';
import { maintainDone, type MaintenanceRow } from '../maintenance';

import type { ConfirmRequest } from '../state/operationsModel';

export type ObjectsConfirmState = ConfirmRequest;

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
  const [confirm, setConfirm] = useState<ObjectsConfirmState | null>(null);
  const [confirmBusy, setConfirmBusy] = useState(false);
  const [paste, setPaste] = useState<{
    sourceTable: string;
    sourceDb: string;
    defaultNewName: string;
    defaultWithData: boolean;
  } | null>(null);
  const [pasteBusy, setPasteBusy] = useState(false);
  const [pasteError, setPasteError] = useState<string | null>(null);
  const [rename, setRename] = useState<{ table: string } | null>(null);
  const [renameBusy, setRenameBusy] = useState(false);
  const [renameError, setRenameError] = useState<string | null>(null);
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
    [d, db, runObjectsSql],
  );

  const emptyOrTruncate = useCallback(
    (kind: 'empty' | 'truncate', targets: string[]) => {
      if (targets.length === 0) return;
      const n = targets.length;
      const empty = kind === 'empty';
      setConfirm({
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
    [d, db, runObjectsSql],
  );

  const confirmPending = useCallback(async () => {
    if (!confirm) return;
    setConfirmBusy(true);
    try {
      await confirm.action();
    } finally {
      setConfirmBusy(false);
      setConfirm(null);
    }
  }, [confirm]);

  const copy = useCallback(
    (t: string) => {
      void writeClipboardText(t);
      const entry: TableClipboardEntry = { tableName: t, database: db, connId: d.connection?.id };
      setClipboard(entry);
      setTableClipboard(entry);
      showToast(`Table \`${t}\` copied to clipboard`, 'info');
    },
    [d.connection?.id, db],
  );

  const duplicate = useCallback(
    (t: string, withData?: boolean) => {
      setPaste({
        sourceTable: t,
        sourceDb: db,
        defaultNewName: proposeCopyName(t, d.tableNames),
        defaultWithData: withData ?? true,
      });
      setPasteError(null);
    },
    [d.tableNames, db],
  );

  const startPaste = useCallback(() => {
    const entry = getTableClipboard() ?? clipboard;
    if (!entry) {
      showToast('No table in clipboard to paste. Please Copy a table first.', 'warning');
      return;
    }
    if (clipboardFromOtherConnection(entry, d.connection?.id)) {
      showToast(OTHER_CONNECTION_PASTE_WARNING, 'warning');
      return;
    }
    setPaste({
      sourceTable: entry.tableName,
      sourceDb: entry.database || db,
      defaultNewName: proposeCopyName(entry.tableName, d.tableNames),
      defaultWithData: true,
    });
    setPasteError(null);
  }, [clipboard, d.connection?.id, d.tableNames, db]);

  const confirmPaste = useCallback(
    async (newName: string, withData: boolean) => {
      if (!paste) return;
      setPasteBusy(true);
      setPasteError(null);
      showLoader('Duplicating table...', `Creating \`${newName}\` from \`${paste.sourceTable}\``);
      try {
        const res = await runObjectsSql(sqlCopyStructure(db, newName, paste.sourceDb, paste.sourceTable));
        if (!res || !res.success) {
          const text = (res && res.error) || 'Failed creating table structure';
          setPasteError(text);
          showError(text, 'Duplicate Table Failed');
          return;
        }
        if (withData) {
          const data = await runObjectsSql(sqlCopyData(db, newName, paste.sourceDb, paste.sourceTable));
          if (!data || !data.success)
            showToast(
              `Table structure created, but data copy failed: ${(data && data.error) || 'Copying data failed'}`,
              'warning',
            );
        }
        setPaste(null);
        showToast(`Table \`${newName.trim()}\` created successfully!`, 'success');
        d.onRefresh?.();
        d.onSelectTable?.(newName.trim());
        d.selectAlone(newName.trim());
      } finally {
        setPasteBusy(false);
        hideLoader();
      }
    },
    [d, db, paste, runObjectsSql],
  );

  const startRename = useCallback((t: string) => {
    setRename({ table: t });
    setRenameError(null);
  }, []);

  const confirmRename = useCallback(
    async (newNameRaw: string) => {
      if (!rename) return;
      const newName = newNameRaw.trim();
      if (newName === rename.table) {
        setRename(null);
        return;
      }
      setRenameBusy(true);
      setRenameError(null);
      showLoader('Renaming table...', `Changing table name to \`${newName}\``);
      try {
        const res = await runObjectsSql(sqlRenameTable(db, rename.table, newName));
        if (res && res.success) {
          setRename(null);
          showToast(`Table renamed to \`${newName}\``, 'success');
          d.onRefresh?.();
          d.onSelectTable?.(newName);
          d.selectAlone(newName);
        } else {
          const text = (res && res.error) || 'Rename failed';
          setRenameError(text);
          showError(text, 'Rename Table Failed');
        }
      } finally {
        setRenameBusy(false);
        hideLoader();
      }
    },
    [d, db, rename, runObjectsSql],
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
    pasteBusy,
    pasteError,
    confirmPaste,
    rename,
    setRename,
    renameBusy,
    renameError,
    startRename,
    confirmRename,
    maintain,
    setMaintain,
    runMaintain,
    clipboard,
  };
}
