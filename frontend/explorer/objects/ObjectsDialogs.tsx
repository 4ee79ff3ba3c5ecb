// The dialogs the Objects tab's operations open: delete/empty/truncate confirmation, paste, rename, the
// maintenance results, and the SQL dump of one table.
import { NotBuiltNotice, DeleteConfirmDialog } from '../deps';
import { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from '../dialogs/TableDialogs';
import type { ObjectsViewProps } from './objectsViewProps';
import type { useObjectsTableOperations } from './useObjectsTableOperations';

export function ObjectsDialogs({
  ops,
  connection,
  database,
  dump,
  setDump,
  DumpSqlDialog,
}: {
  ops: ReturnType<typeof useObjectsTableOperations>;
  connection: ObjectsViewProps['connection'];
  database: string;
  dump: { table: string; withData: boolean } | null;
  setDump: (dump: null) => void;
  DumpSqlDialog: ObjectsViewProps['DumpSqlDialog'];
}) {
  return (
    <>
      <DeleteConfirmDialog
        isOpen={!!ops.confirm}
        title={ops.confirm?.title ?? ''}
        itemName={ops.confirm?.itemName ?? ''}
        itemType={ops.confirm?.itemType}
        confirmLabel={ops.confirm?.confirmLabel}
        description={ops.confirm?.description}
        isLoading={ops.confirmBusy}
        onConfirm={() => void ops.confirmPending()}
        onClose={() => ops.setConfirm(null)}
      />
      <PasteTableDialog
        isOpen={!!ops.paste}
        sourceTable={ops.paste?.sourceTable ?? ''}
        sourceDb={ops.paste?.sourceDb}
        defaultNewName={ops.paste?.defaultNewName ?? ''}
        defaultWithData={ops.paste?.defaultWithData ?? true}
        isLoading={ops.pasteBusy}
        error={ops.pasteError}
        onConfirm={(nm, w) => void ops.confirmPaste(nm, w)}
        onClose={() => ops.setPaste(null)}
      />
      <RenameTableDialog
        isOpen={!!ops.rename}
        currentName={ops.rename?.table ?? ''}
        database={database}
        isLoading={ops.renameBusy}
        error={ops.renameError}
        onConfirm={(nm) => void ops.confirmRename(nm)}
        onClose={() => ops.setRename(null)}
      />
      <MaintainResultsDialog
        isOpen={!!ops.maintain}
        tableName={ops.maintain?.tableName ?? ''}
        database={database}
        action={ops.maintain?.action ?? ''}
        isLoading={ops.maintain?.isLoading}
        rows={ops.maintain?.rows}
        duration={ops.maintain?.duration}
        error={ops.maintain?.error}
        onClose={() => ops.setMaintain(null)}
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
