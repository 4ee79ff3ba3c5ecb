// Operations on a whole database started from the tree's menus — create, alter, drop, run
// an SQL file — with the state of their dialogs; the create and alter dialogs each kept by a
// hook of their own.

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

/** The new-database dialog: its target connection and fields, and the CREATE DATABASE it runs. */
export function useNewDatabase({ api, loadConnDatabases, onRefresh }: Omit<DatabaseOperationsInput, 'confirm'>) {
  const [isOpen, setOpen] = useState(false);
  const [targetConn, setTargetConn] = useState<ConnectionProfile | null>(null);
  const [name, setName] = useState('');
  const [charset, setCharset] = useState(DEFAULT_CHARSET);
  const [collation, setCollation] = useState(DEFAULT_COLLATION);

  const open = useCallback((p: ConnectionProfile) => {
    setTargetConn(p);
    setName('');
    setCharset(DEFAULT_CHARSET);
    setCollation(DEFAULT_COLLATION);
    setOpen(true);
  }, []);

  const create = useCallback(async () => {
    const p = targetConn;
    const dbName = name.trim();
    if (!p || !dbName) return;
    const ok = await runStatement(
      api,
      p,
      '',
      () => sqlCreateDatabase(dbName, charset, collation),
      ['Creating database...', `Creating \`${dbName}\``],
      'Create Database Failed',
    );
    if (!ok) return;
    showToast(`Database \`${dbName}\` created successfully`, 'success');
    setOpen(false);
    setName('');
    await loadConnDatabases(p);
    onRefresh.current?.();
  }, [api, charset, collation, loadConnDatabases, name, onRefresh, targetConn]);

  return { isOpen, setOpen, name, setName, charset, setCharset, collation, setCollation, open, create };
}

/** The edit-database dialog: the database with the character set and collation it is given. */
export function useEditDatabase(api: ExplorerApi) {
  const [modal, setModal] = useState<EditDbModalState | null>(null);

  const open = useCallback((p: ConnectionProfile, db: string) => {
    setModal({ conn: p, db, charset: DEFAULT_CHARSET, collation: DEFAULT_COLLATION });
  }, []);

  const alter = useCallback(async () => {
    const m = modal;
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
    setModal(null);
  }, [api, modal]);

  return { modal, setModal, open, alter };
}

export function useDatabaseOperations(input: DatabaseOperationsInput) {
  const { api, confirm, loadConnDatabases, onRefresh } = input;
  const newDb = useNewDatabase(input);
  const editDb = useEditDatabase(api);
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

  return { newDb, editDb, handleDropDatabase, executeSqlModal, setExecuteSqlModal };
}
