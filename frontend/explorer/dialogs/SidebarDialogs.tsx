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
  const exec = tree.executeSqlModal;
  return (
    <>
      <NewDatabaseDialog
        isOpen={tree.newDbModalOpen}
        onClose={() => tree.setNewDbModalOpen(false)}
        newDbName={tree.newDbName}
        setNewDbName={tree.setNewDbName}
        newDbCharset={tree.newDbCharset}
        setNewDbCharset={tree.setNewDbCharset}
        newDbCollation={tree.newDbCollation}
        setNewDbCollation={tree.setNewDbCollation}
        onCreate={() => void tree.handleCreateDatabase()}
      />
      <EditDatabaseDialog
        modalState={tree.editDbModal}
        onClose={() => tree.setEditDbModal(null)}
        onSave={() => void tree.handleAlterDatabase()}
        onChange={tree.setEditDbModal}
      />
      {exec &&
        (ExecuteSqlFileDialog ? (
          <ExecuteSqlFileDialog
            isOpen
            onClose={() => tree.setExecuteSqlModal(null)}
            connection={exec.conn ?? null}
            database={exec.db ?? ''}
            onSuccess={() => void tree.refreshDbObjects(exec.conn, exec.db)}
          />
        ) : (
          <NotBuiltNotice label="Execute SQL File" onClose={() => tree.setExecuteSqlModal(null)} />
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
      {tree.confirmModalState && (
        <DeleteConfirmDialog
          isOpen={tree.confirmModalState.isOpen}
          title={tree.confirmModalState.title}
          itemName={tree.confirmModalState.itemName}
          itemType={tree.confirmModalState.itemType}
          confirmLabel={tree.confirmModalState.confirmLabel}
          description={tree.confirmModalState.description}
          isLoading={tree.confirmModalLoading}
          onConfirm={() => void tree.confirmPending()}
          onClose={() => tree.setConfirmModalState(null)}
        />
      )}
      {tree.duplicateModal && (
        <PasteTableDialog
          isOpen={tree.duplicateModal.isOpen}
          sourceTable={tree.duplicateModal.sourceTable}
          sourceDb={tree.duplicateModal.sourceDb}
          defaultNewName={tree.duplicateModal.defaultNewName}
          defaultWithData={tree.duplicateModal.defaultWithData}
          isLoading={tree.duplicateModalLoading}
          error={tree.duplicateModalError}
          onConfirm={(n, w) => void tree.handleConfirmDuplicateTable(n, w)}
          onClose={() => tree.setDuplicateModal(null)}
        />
      )}
      {tree.renameModal && (
        <RenameTableDialog
          isOpen={tree.renameModal.isOpen}
          currentName={tree.renameModal.table}
          database={tree.renameModal.db}
          isLoading={tree.renameModalLoading}
          error={tree.renameModalError}
          onConfirm={(n) => void tree.handleConfirmRenameTable(n)}
          onClose={() => tree.setRenameModal(null)}
        />
      )}
      {tree.maintainModal && (
        <MaintainResultsDialog
          isOpen={tree.maintainModal.isOpen}
          tableName={tree.maintainModal.tableName}
          database={tree.maintainModal.database}
          action={tree.maintainModal.action}
          isLoading={tree.maintainModal.isLoading}
          rows={tree.maintainModal.rows}
          duration={tree.maintainModal.duration}
          error={tree.maintainModal.error}
          onClose={() => tree.setMaintainModal(null)}
        />
      )}
      {NamePromptDialog && groupModal && (
        <NamePromptDialog {...groupModal} isOpen onClose={() => setGroupModal?.(null)} />
      )}
    </>
  );
}
