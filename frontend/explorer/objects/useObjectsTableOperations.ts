// The Objects tab's table operations: they act on the selected tables of the tab's connection and database.
// The work is useTableOperations' (the tree's too), in the tab's wording; after a change the tab reloads and
// selects what was made, or clears the selection of what was dropped. The menu and the keys start the
// operations; the dialogs they open are handed back apart, for the tab's dialogs to show.

import { useCallback, useEffect, useState } from 'react';
import { explorerApi, showError, type ConnectionProfile, type ExplorerApi } from '../deps';
import type { MaintenanceAction } from '../sql/sql';
import { getTableClipboard, TABLE_CLIPBOARD_KEY, type TableClipboardEntry } from '../state/tableClipboard';
import { OBJECTS_WORDING, type TableConfirmKind } from '../state/operationsModel';
import { useConfirmDialog, type ConfirmDialog } from '../state/useConfirmDialog';
import {
  useTableOperations,
  type DuplicateTable,
  type MaintainTables,
  type RenameTable,
  type TableChange,
} from '../state/useTableOperations';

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

/** The dialogs of the tab's table operations: the confirmation, paste (and duplicate), rename, maintenance. */
export interface ObjectsTableDialogs {
  confirm: ConfirmDialog;
  paste: DuplicateTable;
  rename: RenameTable;
  maintain: MaintainTables;
}

export function useObjectsTableOperations(d: ObjectsDeps) {
  const api = d.api ?? explorerApi;
  const confirmDialog = useConfirmDialog(api);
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

  const { tableNames, onRefresh, onSelectTable, selectAlone, clearSelection } = d;
  const tableNamesOf = useCallback(() => tableNames, [tableNames]);
  const afterChange = useCallback(
    (_p: ConnectionProfile, _db: string, change: TableChange) => {
      onRefresh?.();
      if (change.kind === 'dropped') clearSelection();
      if (change.kind === 'created' || change.kind === 'renamed') {
        onSelectTable?.(change.table);
        selectAlone(change.table);
      }
    },
    [clearSelection, onRefresh, onSelectTable, selectAlone],
  );
  const t = useTableOperations({ api, confirm: confirmDialog, wording: OBJECTS_WORDING, tableNamesOf, afterChange });

  const db = d.database;
  const conn = d.connection;
  /** The tab's connection when it has one and a database; otherwise says so and gives null. */
  const scope = useCallback((): ConnectionProfile | null => {
    if (conn && db) return conn;
    showError('No active connection or database selected', 'Connection Error');
    return null;
  }, [conn, db]);

  const { confirmTables } = t;
  const { start: startDuplicate, startPaste: pasteInto } = t.duplicate;
  const { start: renameIn } = t.rename;
  const { run: maintainIn } = t.maintain;
  const confirmOn = useCallback(
    (kind: TableConfirmKind, targets: string[]) => {
      if (targets.length === 0) return;
      const p = scope();
      if (p) confirmTables(kind, p, db, targets);
    },
    [confirmTables, db, scope],
  );
  const drop = useCallback((targets: string[]) => confirmOn('drop', targets), [confirmOn]);
  const emptyOrTruncate = useCallback(
    (kind: 'empty' | 'truncate', targets: string[]) => confirmOn(kind, targets),
    [confirmOn],
  );

  const { copyToClipboard } = t;
  const copy = useCallback(
    (table: string) => setClipboard(copyToClipboard(conn, db, table)),
    [conn, copyToClipboard, db],
  );

  const duplicate = useCallback(
    (table: string, withData?: boolean) => {
      const p = scope();
      if (p) startDuplicate(p, db, table, withData ?? true);
    },
    [db, scope, startDuplicate],
  );
  const startPaste = useCallback(() => {
    const p = scope();
    if (p) pasteInto(p, db, getTableClipboard() ?? clipboard);
  }, [clipboard, db, pasteInto, scope]);
  const startRename = useCallback(
    (table: string) => {
      const p = scope();
      if (p) renameIn(p, db, table);
    },
    [db, renameIn, scope],
  );
  const runMaintain = useCallback(
    async (action: MaintenanceAction, targets: string[]) => {
      if (targets.length === 0) return;
      const p = scope();
      if (p) await maintainIn(p, db, targets, action);
    },
    [db, maintainIn, scope],
  );

  const dialogs: ObjectsTableDialogs = {
    confirm: confirmDialog,
    paste: t.duplicate,
    rename: t.rename,
    maintain: t.maintain,
  };
  return { dialogs, drop, emptyOrTruncate, copy, duplicate, startPaste, startRename, runMaintain, clipboard };
}

export type ObjectsTableOperations = ReturnType<typeof useObjectsTableOperations>;
