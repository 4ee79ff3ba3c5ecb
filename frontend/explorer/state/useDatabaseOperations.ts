// Operations on a whole database started from the tree's menus — create, alter, drop, run
// an SQL file — with the state of their dialogs.

import { useCallback, useState, type RefObject } from 'react';
import { showToast, type ConnectionProfile, type ExplorerApi } from '../deps';
import { DEFAULT_CHARSET, DEFAULT_COLLATION, sqlAlterDatabase, sqlCreateDatabase } from '../sql/sql';
import { dropDatabaseSpec } from './operationsModel';
import { runStatement } from './runStatement';
import type { ConfirmDialog } from './useConfirmDialog';

export interface EditDbModalState {
  conn: ConnectionProfile;
  db: string;
  charset: string;
  collation: string;
}

export interface DatabaseOperationsInput {
  api: ExplorerApi;
  confirm: ConfirmDialog;
  loadConnDatabases: (p: ConnectionProfile) => Promise<void>;
  /** The root's refresh, read when an operation ends. */
  onRefresh: RefObject<(() => void) | undefined>;
}

export function useDatabaseOperations({ api, confirm, loadConnDatabases, onRefresh }: DatabaseOperationsInput) {
  const [newDbModalOpen, setNewDbModalOpen] = useState(false);
  const [newDbTargetConn, setNewDbTargetConn] = useState<ConnectionProfile | null>(null);
  const [newDbName, setNewDbName] = useState('');
  const [newDbCharset, setNewDbCharset] = useState(DEFAULT_CHARSET);
  const [newDbCollation, setNewDbCollation] = useState(DEFAULT_COLLATION);
  const [editDbModal, setEditDbModal] = useState<EditDbModalState | null>(null);
  const [executeSqlModal, setExecuteSqlModal] = useState<{ conn: ConnectionProfile; db: string } | null>(null);

  const { askToRun } = confirm;
  const handleDropDatabase = useCallback(
    (p: ConnectionProfile, db: string) =>
      askToRun(dropDatabaseSpec(db), p, '', async () => {
        await loadConnDatabases(p);
        onRefresh.current?.();
      }),
    [askToRun, loadConnDatabases, onRefresh],
  );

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
    const ok = await runStatement(
      api,
      p,
      '',
      () => sqlCreateDatabase(name, newDbCharset, newDbCollation),
      ['Creating database...', `Creating \`${name}\``],
      'Create Database Failed',
    );
    if (!ok) return;
    showToast(`Database \`${name}\` created successfully`, 'success');
    setNewDbModalOpen(false);
    setNewDbName('');
    await loadConnDatabases(p);
    onRefresh.current?.();
  }, [api, loadConnDatabases, newDbCharset, newDbCollation, newDbName, newDbTargetConn, onRefresh]);

  const openEditDatabase = useCallback((p: ConnectionProfile, db: string) => {
    setEditDbModal({ conn: p, db, charset: DEFAULT_CHARSET, collation: DEFAULT_COLLATION });
  }, []);

  const handleAlterDatabase = useCallback(async () => {
    const m = editDbModal;
    if (!m) return;
    const ok = await runStatement(
      api,
      m.conn,
      '',
      () => sqlAlterDatabase(m.db, m.charset, m.collation),
      ['Updating database...', `Altering \`${m.db}\``],
      'Alter Database Failed',
    );
    if (!ok) return;
    showToast(`Database \`${m.db}\` updated successfully`, 'success');
    setEditDbModal(null);
  }, [api, editDbModal]);

  return {
    handleCreateDatabase,
    handleAlterDatabase,
    handleDropDatabase,
    openNewDatabase,
    openEditDatabase,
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
