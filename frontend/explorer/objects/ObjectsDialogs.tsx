// The dialogs the Objects tab's operations open: delete/empty/truncate confirmation, paste, rename, the
// maintenance results, and the SQL dump of one table.
import { NotBuiltNotice, DeleteConfirmDialog } from '../deps';
import { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from '../dialogs/TableDialogs';
import type { ObjectsViewProps } from './objectsViewProps';
import type { ObjectsTableDialogs } from './useObjectsTableOperations';

export function ObjectsDialogs({
  dialogs,
  connection,
  database,
  dump,
  setDump,
  DumpSqlDialog,
}: {
  dialogs: ObjectsTableDialogs;
  connection: ObjectsViewProps['connection'];
  database: string;
  dump: { table: string; withData: boolean } | null;
  setDump: (dump: null) => void;
  DumpSqlDialog: ObjectsViewProps['DumpSqlDialog'];
}) {
  const asked = dialogs.confirm.confirmModalState;
  return (
    <>
      <DeleteConfirmDialog
        isOpen={!!asked}
        title={asked?.title ?? ''}
        itemName={asked?.itemName ?? ''}
        itemType={asked?.itemType}
        confirmLabel={asked?.confirmLabel}
        description={asked?.description}
        isLoading={dialogs.confirm.confirmModalLoading}
        onConfirm={() => void dialogs.confirm.confirmPending()}
        onClose={() => dialogs.confirm.setConfirmModalState(null)}
      />
      <PasteTableDialog
        isOpen={!!dialogs.paste.modal}
        sourceTable={dialogs.paste.modal?.sourceTable ?? ''}
        sourceDb={dialogs.paste.modal?.sourceDb}
        defaultNewName={dialogs.paste.modal?.defaultNewName ?? ''}
        defaultWithData={dialogs.paste.modal?.defaultWithData ?? true}
        isLoading={dialogs.paste.busy}
        error={dialogs.paste.error}
        onConfirm={(nm, w) => void dialogs.paste.confirm(nm, w)}
        onClose={() => dialogs.paste.setModal(null)}
      />
      <RenameTableDialog
        isOpen={!!dialogs.rename.modal}
        currentName={dialogs.rename.modal?.table ?? ''}
        database={database}
        isLoading={dialogs.rename.busy}
        error={dialogs.rename.error}
        onConfirm={(nm) => void dialogs.rename.confirm(nm)}
        onClose={() => dialogs.rename.setModal(null)}
      />
      <MaintainResultsDialog
        isOpen={!!dialogs.maintain.modal}
        tableName={dialogs.maintain.modal?.tableName ?? ''}
        database={database}
        action={dialogs.maintain.modal?.action ?? ''}
        isLoading={dialogs.maintain.modal?.isLoading}
        rows={dialogs.maintain.modal?.rows}
        duration={dialogs.maintain.modal?.duration}
        error={dialogs.maintain.modal?.error}
        onClose={() => dialogs.maintain.setModal(null)}
      />
      {dump &&
        (DumpSqlDialog ? (
          <DumpSqlDialog
            isOpen
            onClose={() => setDump(null)}
            connection={connection ?? null}
            database={database}
            table={dump.table}
            initialWithData={dump.withData}
          />
        ) : (
          <NotBuiltNotice label="Dump SQL File" onClose={() => setDump(null)} />
        ))}
    </>
  );
}
