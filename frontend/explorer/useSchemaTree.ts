// State of the schema tree, its lazy loading and cache, and the database and table
// operations started from its menus.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  announceSchemaChanged,
  explorerApi,
  hideLoader,
  showError,
  showLoader,
  showToast,
  type ConnectionProfile,
  type ExplorerApi,
  type QueryResult,
} from './deps';
import type { DbObjects, SchemaObjects } from './records';
import { dbKey, fetchDatabaseList, fetchDbObjects, folderKey, LoadSequencer, needsObjectLoad } from './treeModel';
import {
  DEFAULT_CHARSET,
  DEFAULT_COLLATION,
  sqlAlterDatabase,
  sqlCopyData,
  sqlCopyStructure,
  sqlCreateDatabase,
  sqlDropDatabase,
  sqlDropTable,
  sqlEmptyTable,
  sqlMaintainTables,
  sqlRenameTable,
  sqlTruncateTable,
  type MaintenanceAction,
} from './sql';
import { proposeCopyName } from './copyName';
import {
  clipboardFromOtherConnection,
  getTableClipboard,
  OTHER_CONNECTION_PASTE_WARNING,
  setTableClipboard,
} from './tableClipboard';
import { writeClipboardText } from './clipboardText';
import type { MaintenanceRow } from './maintenance';

export interface ConfirmModalState {
  isOpen: boolean;
  title: string;
  itemName: string;
  itemType: string;
  confirmLabel: string;
  description: string;
  action: () => Promise<void>;
}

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

export interface EditDbModalState {
  conn: ConnectionProfile;
  db: string;
  charset: string;
  collation: string;
}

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

const toggled = (set: Set<string>, key: string) => {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
};
const without = (set: Set<string>, key: string) => {
  if (!set.has(key)) return set;
  const next = new Set(set);
  next.delete(key);
  return next;
};
const withKey = (set: Set<string>, key: string) => (set.has(key) ? set : new Set(set).add(key));

const errText = (e: unknown, fallback: string) => (e instanceof Error && e.message) || fallback;

export function useSchemaTree(input: SchemaTreeInput) {
  const api = input.api ?? explorerApi;
  const inputRef = useRef(input);
  inputRef.current = input;

  const [expandedConns, setExpandedConns] = useState<Set<string>>(() => new Set());
  const [selectedConnId, setSelectedConnId] = useState<string | null>(input.activeConnection?.id ?? null);
  const [expandedDbs, setExpandedDbs] = useState<Set<string>>(() => new Set());
  const [loadingDbs, setLoadingDbs] = useState<Set<string>>(() => new Set());
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());
  const [selectedTableName, setSelectedTableName] = useState('');
  const [connDatabasesMap, setConnDatabasesMap] = useState<Record<string, string[]>>({});
  const [connLoadingMap, setConnLoadingMap] = useState<Record<string, boolean>>({});
  const [connErrorMap, setConnErrorMap] = useState<Record<string, string | null>>({});
  const [dbObjectsMap, setDbObjectsMap] = useState<Record<string, DbObjects>>({});

  // Operation and dialog state.
  const [confirmModalState, setConfirmModalState] = useState<ConfirmModalState | null>(null);
  const [confirmModalLoading, setConfirmModalLoading] = useState(false);
  const [duplicateModal, setDuplicateModal] = useState<DuplicateModalState | null>(null);
  const [duplicateModalError, setDuplicateModalError] = useState<string | null>(null);
  const [duplicateModalLoading, setDuplicateModalLoading] = useState(false);
  const [renameModal, setRenameModal] = useState<RenameModalState | null>(null);
  const [renameModalError, setRenameModalError] = useState<string | null>(null);
  const [renameModalLoading, setRenameModalLoading] = useState(false);
  const [maintainModal, setMaintainModal] = useState<TableMaintainState | null>(null);
  const [newDbModalOpen, setNewDbModalOpen] = useState(false);
  const [newDbTargetConn, setNewDbTargetConn] = useState<ConnectionProfile | null>(null);
  const [newDbName, setNewDbName] = useState('');
  const [newDbCharset, setNewDbCharset] = useState(DEFAULT_CHARSET);
  const [newDbCollation, setNewDbCollation] = useState(DEFAULT_COLLATION);
  const [editDbModal, setEditDbModal] = useState<EditDbModalState | null>(null);
  const [executeSqlModal, setExecuteSqlModal] = useState<{ conn: ConnectionProfile; db: string } | null>(null);

  const dbListSeq = useRef(new LoadSequencer());
  const objectsSeq = useRef(new LoadSequencer());
  const markSeq = useRef(new LoadSequencer());
  const dbObjectsRef = useRef(dbObjectsMap);
  dbObjectsRef.current = dbObjectsMap;
  const expandedDbsRef = useRef(expandedDbs);
  expandedDbsRef.current = expandedDbs;
  const connDatabasesRef = useRef(connDatabasesMap);
  connDatabasesRef.current = connDatabasesMap;

  // ---- loading --------------------------------------------------------------

  const loadConnDatabases = useCallback(
    async (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      const ticket = dbListSeq.current.begin(id);
      setConnLoadingMap((m) => ({ ...m, [id]: true }));
      setConnErrorMap((m) => ({ ...m, [id]: null }));
      const result = await fetchDatabaseList(api, p);
      if (!dbListSeq.current.isCurrent(id, ticket)) return;
      if ('databases' in result) {
        setConnDatabasesMap((m) => ({ ...m, [id]: result.databases }));
      } else {
        setConnErrorMap((m) => ({ ...m, [id]: result.error }));
      }
      setConnLoadingMap((m) => ({ ...m, [id]: false }));
    },
    [api],
  );

  const openConnection = useCallback(
    (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      setExpandedConns((s) => withKey(s, id));
      setSelectedConnId(id);
      inputRef.current.onSelectConnection(p);
      if (!connDatabasesRef.current[id]) void loadConnDatabases(p);
    },
    [loadConnDatabases],
  );

  const closeConnection = useCallback((p: ConnectionProfile) => {
    const id = p.id;
    if (!id) return;
    setExpandedConns((s) => without(s, id));
  }, []);

  const expandedConnsRef = useRef(expandedConns);
  expandedConnsRef.current = expandedConns;
  const toggleConnection = useCallback(
    (p: ConnectionProfile) => {
      if (!p.id) return;
      if (expandedConnsRef.current.has(p.id)) closeConnection(p);
      else openConnection(p);
    },
    [closeConnection, openConnection],
  );

  /** Loads a database's objects into the cache; returns false when nothing was stored. */
  const loadObjects = useCallback(
    async (p: ConnectionProfile, db: string, mark: boolean, logText: string) => {
      const id = p.id;
      if (!id) return false;
      const key = dbKey(id, db);
      const ticket = objectsSeq.current.begin(key);
      const markTicket = mark ? markSeq.current.begin(key) : 0;
      if (mark) setLoadingDbs((s) => withKey(s, key));
      try {
        const objs = await fetchDbObjects(api, p, db);
        if (objs && objectsSeq.current.isCurrent(key, ticket)) {
          setDbObjectsMap((m) => ({ ...m, [key]: objs }));
          return true;
        }
        return false;
      } catch (e) {
        console.error(logText, e);
        return false;
      } finally {
        if (mark && markSeq.current.isCurrent(key, markTicket)) setLoadingDbs((s) => without(s, key));
      }
    },
    [api],
  );

  const toggleDatabase = useCallback(
    async (p: ConnectionProfile, db: string) => {
      const id = p.id;
      if (!id) return;
      const cur = inputRef.current;
      if (cur.activeConnection?.id !== id) cur.onSelectConnection(p);
      const key = dbKey(id, db);
      const wasOpen = expandedDbsRef.current.has(key);
      setExpandedDbs((s) => toggled(s, key));
      if (!wasOpen) setExpandedFolders((s) => withKey(s, folderKey(id, db, 'tables')));
      cur.onSelectDatabase(db);
      if (!wasOpen && needsObjectLoad(dbObjectsRef.current[key])) {
        await loadObjects(p, db, true, 'Failed fetching schema objects:');
      }
    },
    [loadObjects],
  );

  // A refresh (by the user, or after an operation on the database) also renews cached schema data elsewhere.
  const refreshDbObjects = useCallback(
    async (p: ConnectionProfile, db: string) => {
      announceSchemaChanged(p, db);
      await loadObjects(p, db, false, 'Failed refreshing schema:');
    },
    [loadObjects],
  );

  // Mirror of the root's loaded objects, only under the root's own connection and database.
  const activeId = input.activeConnection?.id;
  const activeDb = input.activeDatabase;
  const rootObjects = input.schemaObjects;
  useEffect(() => {
    if (!activeId || !activeDb || !rootObjects || !Array.isArray(rootObjects.tables)) return;
    const key = dbKey(activeId, activeDb);
    // A newer load of our own for this key wins over the mirror only while it is running.
    objectsSeq.current.begin(key);
    setDbObjectsMap((m) => ({
      ...m,
      [key]: {
        tables: rootObjects.tables ?? [],
        views: rootObjects.views ?? [],
        functions: rootObjects.functions ?? [],
        procedures: rootObjects.procedures ?? [],
      },
    }));
  }, [activeId, activeDb, rootObjects]);

  // ---- operations -------------------------------------------------------------

  const refreshAfter = useCallback(
    async (p: ConnectionProfile, db: string) => {
      inputRef.current.onRefresh?.();
      await refreshDbObjects(p, db);
    },
    [refreshDbObjects],
  );

  /** Runs one statement under the loader; reports failures under `errorTitle`. Returns whether it succeeded. */
  const runWithLoader = useCallback(
    async (
      p: ConnectionProfile,
      database: string,
      buildSql: () => string,
      loaderTitle: string,
      loaderMsg: string,
      errorTitle: string,
      fallback = 'Database error occurred',
    ): Promise<boolean> => {
      showLoader(loaderTitle, loaderMsg);
      try {
        const res = await api.executeQuery(p, database, buildSql());
        if (res && res.success === true) return true;
        showError((res && res.error) || fallback, errorTitle);
        return false;
      } catch (e) {
        showError(errText(e, fallback), errorTitle);
        return false;
      } finally {
        hideLoader();
      }
    },
    [api],
  );

  const handleDropDatabase = useCallback(
    (p: ConnectionProfile, db: string) => {
      setConfirmModalState({
        isOpen: true,
        title: 'Drop Database',
        itemName: db,
        itemType: 'database',
        confirmLabel: 'Drop Database',
        description: `The database \`${db}\` and all tables, views, and data inside will be permanently destroyed.`,
        action: async () => {
          const ok = await runWithLoader(
            p,
            '',
            () => sqlDropDatabase(db),
            'Dropping database...',
            `Permanently destroying \`${db}\``,
            'Drop Database Failed',
          );
          if (!ok) return;
          showToast(`Database \`${db}\` dropped successfully`, 'success');
          await loadConnDatabases(p);
          inputRef.current.onRefresh?.();
        },
      });
    },
    [loadConnDatabases, runWithLoader],
  );

  const tableConfirm = useCallback(
    (kind: 'empty' | 'truncate' | 'drop', p: ConnectionProfile, db: string, table: string) => {
      const spec = {
        empty: {
          title: 'Empty Table',
          itemType: 'table rows',
          confirmLabel: 'Delete All Rows',
          description: `All records from table \`${table}\` will be permanently deleted, but the table structure will remain intact.`,
          loader: ['Emptying table...', `Deleting all records from \`${db}\`.\`${table}\``],
          toast: `Table \`${table}\` emptied successfully`,
          errorTitle: 'Empty Table Failed',
          sql: () => sqlEmptyTable(db, table),
        },
        truncate: {
          title: 'Truncate Table',
          itemType: 'table',
          confirmLabel: 'Truncate Table',
          description: `The table \`${table}\` will be emptied and its AUTO_INCREMENT counter will be reset.`,
          loader: ['Truncating table...', `Resetting table \`${db}\`.\`${table}\``],
          toast: `Table \`${table}\` truncated successfully`,
          errorTitle: 'Truncate Table Failed',
          sql: () => sqlTruncateTable(db, table),
        },
        drop: {
          title: 'Drop Table',
          itemType: 'table structure and data',
          confirmLabel: 'Drop Table',
          description: `The table \`${table}\` and all of its schema definition and records will be permanently destroyed.`,
          loader: ['Dropping table...', `Permanently removing \`${db}\`.\`${table}\``],
          toast: `Table \`${table}\` dropped successfully`,
          errorTitle: 'Drop Table Failed',
          sql: () => sqlDropTable(db, table),
        },
      }[kind];
      setConfirmModalState({
        isOpen: true,
        title: spec.title,
        itemName: `${table} (${db})`,
        itemType: spec.itemType,
        confirmLabel: spec.confirmLabel,
        description: spec.description,
        action: async () => {
          const ok = await runWithLoader(p, db, spec.sql, spec.loader[0], spec.loader[1], spec.errorTitle);
          if (!ok) return;
          showToast(spec.toast, 'success');
          await refreshAfter(p, db);
        },
      });
    },
    [refreshAfter, runWithLoader],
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

  /** DeleteConfirmDialog's confirmation: run the held action, then close after success and failure alike. */
  const confirmPending = useCallback(async () => {
    const state = confirmModalState;
    if (!state) return;
    setConfirmModalLoading(true);
    try {
      await state.action();
    } catch (e) {
      showError(errText(e, 'Database error occurred'), state.title + ' Failed');
    } finally {
      setConfirmModalLoading(false);
      setConfirmModalState(null);
    }
  }, [confirmModalState]);

  const openNewDatabase = useCallback((p: ConnectionProfile) => {
    setNewDbTargetConn(p);
    setNewDbName('');
    setNewDbCharset(DEFAULT_CHARSET);
    setNewDbCollation(DEFAULT_COLLATION);
    setNewDbModalOpen(true);
  }, []);

  const handleCreateDatabase = useCallback(async () => {
    const p = newDbTargetConn;
    const name = newDbName.trim();
    if (!p || !name) return;
    const ok = await runWithLoader(
      p,
      '',
      () => sqlCreateDatabase(name, newDbCharset, newDbCollation),
      'Creating database...',
      `Creating \`${name}\``,
      'Create Database Failed',
    );
    if (!ok) return;
    showToast(`Database \`${name}\` created successfully`, 'success');
    setNewDbModalOpen(false);
    setNewDbName('');
    await loadConnDatabases(p);
    inputRef.current.onRefresh?.();
  }, [loadConnDatabases, newDbCharset, newDbCollation, newDbName, newDbTargetConn, runWithLoader]);

  const openEditDatabase = useCallback((p: ConnectionProfile, db: string) => {
    setEditDbModal({ conn: p, db, charset: DEFAULT_CHARSET, collation: DEFAULT_COLLATION });
  }, []);

  const handleAlterDatabase = useCallback(async () => {
    const m = editDbModal;
    if (!m) return;
    const ok = await runWithLoader(
      m.conn,
      '',
      () => sqlAlterDatabase(m.db, m.charset, m.collation),
      'Updating database...',
      `Altering \`${m.db}\``,
      'Alter Database Failed',
    );
    if (!ok) return;
    showToast(`Database \`${m.db}\` updated successfully`, 'success');
    setEditDbModal(null);
  }, [editDbModal, runWithLoader]);

  const existingNames = useCallback(
    (p: ConnectionProfile, db: string) =>
      (p.id ? (dbObjectsRef.current[dbKey(p.id, db)]?.tables ?? []) : []).map((t) => t.name),
    [],
  );

  const handleDuplicateTable = useCallback(
    (p: ConnectionProfile, db: string, table: string, withData: boolean) => {
      setDuplicateModal({
        isOpen: true,
        conn: p,
        db,
        sourceTable: table,
        sourceDb: db,
        defaultNewName: proposeCopyName(table, existingNames(p, db)),
        defaultWithData: withData,
      });
      setDuplicateModalError(null);
    },
    [existingNames],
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
        defaultNewName: proposeCopyName(entry.tableName, existingNames(p, db)),
        defaultWithData: true,
      });
      setDuplicateModalError(null);
    },
    [existingNames],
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
        inputRef.current.onSelectTable(newName);
        setSelectedTableName(newName);
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setDuplicateModalError(text);
        showError(text, 'Duplicate Table Failed');
      } finally {
        setDuplicateModalLoading(false);
        hideLoader();
      }
    },
    [api, duplicateModal, refreshAfter],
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
        inputRef.current.onSelectTable(newName);
        setSelectedTableName(newName);
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setRenameModalError(text);
        showError(text, 'Rename Table Failed');
      } finally {
        setRenameModalLoading(false);
        hideLoader();
      }
    },
    [api, refreshAfter, renameModal],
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
          setMaintainModal(
            (m) =>
              m && {
                ...m,
                isLoading: false,
                rows: (res.rows as MaintenanceRow[]) ?? [],
                duration: typeof res.duration === 'number' ? res.duration : elapsed(),
                error: null,
              },
          );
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
    // tree state
    expandedConns,
    setExpandedConns,
    selectedConnId,
    setSelectedConnId,
    expandedDbs,
    setExpandedDbs,
    loadingDbs,
    expandedFolders,
    setExpandedFolders,
    selectedTableName,
    setSelectedTableName,
    connDatabasesMap,
    connLoadingMap,
    connErrorMap,
    dbObjectsMap,
    // loading
    loadConnDatabases,
    openConnection,
    closeConnection,
    toggleConnection,
    toggleDatabase,
    refreshDbObjects,
    // operations
    handleCreateDatabase,
    handleAlterDatabase,
    handleDropDatabase,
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
    confirmPending,
    openNewDatabase,
    openEditDatabase,
    // dialog state
    confirmModalState,
    setConfirmModalState,
    confirmModalLoading,
    setConfirmModalLoading,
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
    newDbModalOpen,
    setNewDbModalOpen,
    newDbTargetConn,
    setNewDbTargetConn,
    newDbName,
    setNewDbName,
    newDbCharset,
    setNewDbCharset,
    newDbCollation,
    setNewDbCollation,
    editDbModal,
    setEditDbModal,
    executeSqlModal,
    setExecuteSqlModal,
  };
}

export type SchemaTree = ReturnType<typeof useSchemaTree>;
