import type { ComponentType } from 'react';
import type { SchemaTree } from '../state/useSchemaTree';
import type { DbMaintainState, DumpSqlModalState } from '../state/useDatabaseTools';
import { NotBuiltNotice, type ConnectionProfile, DeleteConfirmDialog } from '../deps';
import { EditDatabaseDialog, NewDatabaseDialog } from './DatabaseDialogs';
import { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from './TableDialogs';

export interface ExternalDialogs {
  ExecuteSqlFileDialog?: ComponentType<{
    isOpen: boolean;
    onClose: () => void;
    connection: ConnectionProfile | null;
    database: string;
    onSuccess?: () => void;
  }>;
  DumpSqlDialog?: ComponentType<{
    isOpen: boolean;
    onClose: () => void;
    connection: ConnectionProfile | null;
    database: string;
    table?: string;
    initialWithData: boolean;
  }>;
  NamePromptDialog?: ComponentType<Record<string, unknown>>;
}

interface Props {
  tree: SchemaTree;
  dumpSqlModal: DumpSqlModalState | null;
  setDumpSqlModal: (v: DumpSqlModalState | null) => void;
  maintainModal: DbMaintainState | null;
  setMaintainModal: (v: DbMaintainState | null) => void;
  groupModal?: Record<string, unknown> | null;
  setGroupModal?: (v: null) => void;
  external?: ExternalDialogs;
}

export function SidebarDialogs({
  tree,
  dumpSqlModal,
  setDumpSqlModal,
  maintainModal,
  setMaintainModal,
  groupModal,
  setGroupModal,
  external = {},
}: Props) {
  const { ExecuteSqlFileDialog, DumpSqlDialog, NamePromptDialog } = external;
  const exec = tree.databases.executeSqlModal;
  return (
    <>
      <NewDatabaseDialog
        isOpen={tree.databases.newDb.isOpen}
        onClose={() => tree.databases.newDb.setOpen(false)}
        newDbName={tree.databases.newDb.name}
        setNewDbName={tree.databases.newDb.setName}
        newDbCharset={tree.databases.newDb.charset}
        setNewDbCharset={tree.databases.newDb.setCharset}
        newDbCollation={tree.databases.newDb.collation}
        setNewDbCollation={tree.databases.newDb.setCollation}
        onCreate={() => void tree.databases.newDb.create()}
      />
      <EditDatabaseDialog
        modalState={tree.databases.editDb.modal}
        onClose={() => tree.databases.editDb.setModal(null)}
        onSave={() => void tree.databases.editDb.alter()}
        onChange={tree.databases.editDb.setModal}
      />
      {exec &&
        (ExecuteSqlFileDialog ? (
          <ExecuteSqlFileDialog
            isOpen
            onClose={() => tree.databases.setExecuteSqlModal(null)}
            connection={exec.conn ?? null}
            database={exec.db ?? ''}
            onSuccess={() => void tree.objects.refreshDbObjects(exec.conn, exec.db)}
          />
        ) : (
          <NotBuiltNotice label="Execute SQL File" onClose={() => tree.databases.setExecuteSqlModal(null)} />
        ))}
      {dumpSqlModal &&
        (DumpSqlDialog ? (
          <DumpSqlDialog
            isOpen
            onClose={() => setDumpSqlModal(null)}
            connection={dumpSqlModal.conn ?? null}
            database={dumpSqlModal.db ?? ''}
            table={dumpSqlModal.table}
            initialWithData={dumpSqlModal.withData !== false}
          />
        ) : (
          <NotBuiltNotice label="Dump SQL File" onClose={() => setDumpSqlModal(null)} />
        ))}
      {maintainModal && (
        <MaintainResultsDialog
          isOpen={maintainModal.isOpen}
          tableName={`${maintainModal.dbName} (Database)`}
          database={maintainModal.dbName}
          action={maintainModal.action}
          isLoading={maintainModal.isLoading}
          rows={maintainModal.rows}
          duration={maintainModal.duration}
          error={maintainModal.error}
          onClose={() => setMaintainModal(null)}
        />
      )}
      {tree.confirm.confirmModalState && (
        <DeleteConfirmDialog
          isOpen={tree.confirm.confirmModalState.isOpen}
          title={tree.confirm.confirmModalState.title}
          itemName={tree.confirm.confirmModalState.itemName}
          itemType={tree.confirm.confirmModalState.itemType}
          confirmLabel={tree.confirm.confirmModalState.confirmLabel}
          description={tree.confirm.confirmModalState.description}
          isLoading={tree.confirm.confirmModalLoading}
          onConfirm={() => void tree.confirm.confirmPending()}
          onClose={() => tree.confirm.setConfirmModalState(null)}
        />
      )}
      {tree.tables.duplicate.modal && (
        <PasteTableDialog
          isOpen={tree.tables.duplicate.modal.isOpen}
          sourceTable={tree.tables.duplicate.modal.sourceTable}
          sourceDb={tree.tables.duplicate.modal.sourceDb}
          defaultNewName={tree.tables.duplicate.modal.defaultNewName}
          defaultWithData={tree.tables.duplicate.modal.defaultWithData}
          isLoading={tree.tables.duplicate.busy}
          error={tree.tables.duplicate.error}
          onConfirm={(n, w) => void tree.tables.duplicate.confirm(n, w)}
          onClose={() => tree.tables.duplicate.setModal(null)}
        />
      )}
      {tree.tables.rename.modal && (
        <RenameTableDialog
          isOpen={tree.tables.rename.modal.isOpen}
          currentName={tree.tables.rename.modal.table}
          database={tree.tables.rename.modal.db}
          isLoading={tree.tables.rename.busy}
          error={tree.tables.rename.error}
          onConfirm={(n) => void tree.tables.rename.confirm(n)}
          onClose={() => tree.tables.rename.setModal(null)}
        />
      )}
      {tree.tables.maintain.modal && (
        <MaintainResultsDialog
          isOpen={tree.tables.maintain.modal.isOpen}
          tableName={tree.tables.maintain.modal.tableName}
          database={tree.tables.maintain.modal.database}
          action={tree.tables.maintain.modal.action}
          isLoading={tree.tables.maintain.modal.isLoading}
          rows={tree.tables.maintain.modal.rows}
          duration={tree.tables.maintain.modal.duration}
          error={tree.tables.maintain.modal.error}
          onClose={() => tree.tables.maintain.setModal(null)}
        />
      )}
      {NamePromptDialog && groupModal && (
        <NamePromptDialog {...groupModal} isOpen onClose={() => setGroupModal?.(null)} />
      )}
    </>
  );
}
