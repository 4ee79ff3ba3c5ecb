// The table operations of the explorer — empty, truncate, drop, duplicate, copy and paste, rename,
// maintenance — each dialog's state kept by a hook of its own. The tree (one table from its menus) and the
// Objects tab (the selected tables) both run them here; they differ only in wording and in what follows a
// change.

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
import { sqlMaintainTables, sqlRenameTable, type MaintenanceAction } from '../sql/sql';
import { type TableClipboardEntry } from './tableClipboard';
import { maintainDone, type MaintenanceRow } from '../sql/maintenance';
import { errText, maintainLabel, type TableConfirmKind, type TableWording } from './operationsModel';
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
  /** The table, or how many tables ran. */
  tableName: string;
  database: string;
  action: MaintenanceAction;
  isLoading: boolean;
  rows: MaintenanceRow[];
  duration?: number;
  error: string | null;
}

/** What a table operation changed, for the view to refresh and select after it. */
export type TableChange =
  { kind: 'rows' } | { kind: 'dropped'; tables: string[] } | { kind: 'created' | 'renamed'; table: string };

/** Runs after a change succeeded: the view reloads what it shows and selects what was made. */
type AfterChange = (p: ConnectionProfile, db: string, change: TableChange) => Promise<void> | void;

export interface TableOperationsInput {
  api: ExplorerApi;
  confirm: ConfirmDialog;
  wording: TableWording;
  /** The table names of a database as last read, for a free copy name. */
  tableNamesOf: (p: ConnectionProfile, db: string) => string[];
  afterChange: AfterChange;
}

/** The duplicate dialog, which pasting a copied table opens too. */
export function useDuplicateTable({
  api,
  wording,
  tableNamesOf,
  afterChange,
}: Pick<TableOperationsInput, 'api' | 'wording' | 'tableNamesOf' | 'afterChange'>) {
  const { target: modal, setTarget: setModal, runStep, open, busy, error } = useOperationDialog<DuplicateModalState>();

  const start = useCallback(
    (p: ConnectionProfile, db: string, table: string, withData: boolean) =>
      open({ isOpen: true, conn: p, db, ...duplicateRequest(table, db, tableNamesOf(p, db), withData) }),
    [open, tableNamesOf],
  );

  /** Opens the paste dialog for the clipboard's table (read now: another view may have copied since). */
  const startPaste = useCallback(
    (p: ConnectionProfile, db: string, entry: TableClipboardEntry | null) => {
      const request = pasteRequest(entry, p.id, db, tableNamesOf(p, db));
      if (request) open({ isOpen: true, conn: p, db, ...request });
    },
    [open, tableNamesOf],
  );

  const confirm = useCallback(
    async (newNameRaw: string, withData: boolean) => {
      const m = modal;
      if (!m) return;
      const newName = newNameRaw.trim();
      await runStep(
        'Duplicate Table Failed',
        ['Duplicating table...', `Creating \`${newName}\` from \`${m.sourceTable}\``],
        async () => {
          const run = (sql: string) => api.executeQuery(m.conn, m.db, sql);
          const structure = () => api.getTableStructure(m.conn, m.sourceDb, m.sourceTable);
          const outcome = await copyTable(run, structure, m.db, newName, m, withData, wording.copyDataFallback);
          if (!outcome.made) return outcome.error;
          setModal(null);
          // One outcome: the copy with its rows, or the table made without them.
          if (outcome.dataError === null) showToast(`Table \`${newName}\` created successfully!`, 'success');
          else showToast(`Table structure created, but data copy failed: ${outcome.dataError}`, 'warning');
          await afterChange(m.conn, m.db, { kind: 'created', table: newName });
          return null;
        },
      );
    },
    [afterChange, api, modal, runStep, setModal, wording],
  );

  return { modal, setModal, busy, error, start, startPaste, confirm };
}

export type DuplicateTable = ReturnType<typeof useDuplicateTable>;

/** The rename dialog. */
export function useRenameTable({
  api,
  wording,
  afterChange,
}: Pick<TableOperationsInput, 'api' | 'wording' | 'afterChange'>) {
  const { target: modal, setTarget: setModal, runStep, open, busy, error } = useOperationDialog<RenameModalState>();

  const start = useCallback(
    (p: ConnectionProfile, db: string, table: string) => open({ isOpen: true, conn: p, db, table }),
    [open],
  );

  const confirm = useCallback(
    async (newNameRaw: string) => {
      const m = modal;
      if (!m) return;
      const newName = newNameRaw.trim();
      if (newName === m.table) {
        setModal(null);
        return;
      }
      await runStep('Rename Table Failed', ['Renaming table...', wording.renameLoader(m.table, newName)], async () => {
        const res = await api.executeQuery(m.conn, m.db, sqlRenameTable(m.db, m.table, newName));
        if (!res || res.success !== true) return (res && res.error) || wording.renameFallback;
        setModal(null);
        showToast(`Table renamed to \`${newName}\``, 'success');
        await afterChange(m.conn, m.db, { kind: 'renamed', table: newName });
        return null;
      });
    },
    [afterChange, api, modal, runStep, setModal, wording],
  );

  return { modal, setModal, busy, error, start, confirm };
}

export type RenameTable = ReturnType<typeof useRenameTable>;

/** Maintenance of tables (CHECK, ANALYZE, ...) with its results dialog. */
export function useMaintainTables({ api, wording }: Pick<TableOperationsInput, 'api' | 'wording'>) {
  const [modal, setModal] = useState<TableMaintainState | null>(null);

  const run = useCallback(
    async (p: ConnectionProfile, db: string, targets: string[], action: MaintenanceAction) => {
      if (targets.length === 0) return;
      const label = maintainLabel(targets);
      setModal({
        isOpen: true,
        tableName: label,
        database: db,
        action,
        isLoading: true,
        rows: [],
        error: null,
      });
      const [title, message] = wording.maintainLoader(action, db, targets);
      showLoader(title, message);
      const started = performance.now();
      const elapsed = () => Math.round(performance.now() - started);
      try {
        const res: QueryResult = await api.executeQuery(p, db, sqlMaintainTables(action, db, targets));
        if (res && res.success === true) {
          setModal((m) => m && { ...m, ...maintainDone(res, elapsed()) });
          showToast(wording.maintainToast(action, label), 'success');
        } else {
          const text = (res && res.error) || 'Database error occurred';
          setModal((m) => m && { ...m, isLoading: false, rows: [], duration: elapsed(), error: text });
          showError(text, `${action} TABLE Failed`);
        }
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setModal((m) => m && { ...m, isLoading: false, rows: [], error: text });
        showError(text, `${action} TABLE Failed`);
      } finally {
        hideLoader();
      }
    },
    [api, wording],
  );

  return { modal, setModal, run };
}

export type MaintainTables = ReturnType<typeof useMaintainTables>;

/**
 * The table operations of one view: the confirmed ones (empty, truncate, drop) through the view's
 * confirmation dialog, and the duplicate, rename and maintenance dialogs.
 */
export function useTableOperations(input: TableOperationsInput) {
  const { confirm, wording, afterChange } = input;
  const duplicate = useDuplicateTable(input);
  const rename = useRenameTable(input);
  const maintain = useMaintainTables(input);

  const { askToRun } = confirm;
  /** Asks to empty, truncate or drop `targets`; nothing is asked for none. */
  const confirmTables = useCallback(
    (kind: TableConfirmKind, p: ConnectionProfile, db: string, targets: string[]) => {
      if (targets.length === 0) return;
      const change: TableChange = kind === 'drop' ? { kind: 'dropped', tables: targets } : { kind: 'rows' };
      askToRun(wording.confirm(kind, db, targets), p, db, async () => afterChange(p, db, change));
    },
    [afterChange, askToRun, wording],
  );

  const copyToClipboard = useCallback(
    (p: ConnectionProfile | null | undefined, db: string, table: string) => copyTableToClipboard(table, db, p?.id),
    [],
  );

  return { confirmTables, copyToClipboard, duplicate, rename, maintain };
}
