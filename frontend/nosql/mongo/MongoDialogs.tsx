// The MongoDB collection browser's dialogs: the document editor (insert or edit, as JSON) and the index
// list.
import { Loader2 } from 'lucide-react';
import { DialogFrame } from '../deps';
import type { MongoCollectionState } from './useMongoCollection';

export const MONGO_BUTTON =
  'mac-btn inline-flex items-center gap-1 rounded border border-[var(--border)] px-2 py-1 text-[12px] hover:bg-[var(--bg-subtle,rgba(127,127,127,0.12))] disabled:opacity-50';
const button = MONGO_BUTTON;

export function MongoDocumentEditor({ state }: { state: MongoCollectionState }) {
  const { editor, setEditor, beautify, save } = state.edits;
  return (
    <>
      {editor.open && (
        <DialogFrame
          bare
          title={editor.isNew ? 'Insert New MongoDB Document' : 'Edit MongoDB Document'}
          onClose={() => setEditor((d) => ({ ...d, open: false }))}
          overlayClassName="modal-overlay fixed inset-0 z-50 flex items-center justify-center bg-black/40"
          className="mac-dialog w-[560px] rounded bg-[var(--bg-card)] p-3 shadow-xl"
          initialFocus="textarea"
        >
          <div className="dialog-header mb-2 flex items-center justify-between">
            <span className="dialog-title font-semibold">
              {editor.isNew ? 'Insert New MongoDB Document' : 'Edit MongoDB Document'}
            </span>
            <button type="button" className={button} onClick={beautify}>
              Beautify JSON
            </button>
          </div>
          <textarea
            className="form-input h-[280px] w-full resize-none font-mono text-[12px]"
            spellCheck={false}
            aria-label="Document JSON"
            value={editor.text}
            onChange={(e) => setEditor((d) => ({ ...d, text: e.target.value }))}
          />
          <div className="dialog-footer mt-2 flex justify-end gap-2">
            <button type="button" className={button} onClick={() => setEditor((d) => ({ ...d, open: false }))}>
              Cancel
            </button>
            <button type="button" className={`${button} primary`} disabled={editor.saving} onClick={() => void save()}>
              {editor.saving && <Loader2 size={12} className="animate-spin" />} Save
            </button>
          </div>
        </DialogFrame>
      )}
    </>
  );
}

export function MongoIndexList({ state, collection }: { state: MongoCollectionState; collection: string }) {
  const { indexDialog, setIndexDialog } = state.indexes;
  return (
    <>
      {indexDialog.open && (
        <DialogFrame
          bare
          title="Indexes"
          onClose={() => setIndexDialog((d) => ({ ...d, open: false }))}
          overlayClassName="modal-overlay fixed inset-0 z-50 flex items-center justify-center bg-black/40"
          className="mac-dialog w-[480px] rounded bg-[var(--bg-card)] p-3 shadow-xl"
        >
          <div className="dialog-title mb-2 font-semibold">Indexes for &quot;{collection}&quot;</div>
          {indexDialog.loading ? (
            <div className="flex justify-center p-4">
              <Loader2 size={16} className="animate-spin" />
            </div>
          ) : indexDialog.list.length === 0 ? (
            <div className="p-4 text-center text-[var(--text-muted)]">No indexes found</div>
          ) : (
            <table className="w-full border-collapse text-[12px]" data-testid="mongo-index-table">
              <thead>
                <tr>
                  <th className="px-2 py-1 text-left">Index Name</th>
                  <th className="px-2 py-1 text-left">Keys</th>
                  <th className="px-2 py-1 text-left">Unique</th>
                </tr>
              </thead>
              <tbody>
                {indexDialog.list.map((ix) => (
                  <tr key={ix.name} className="border-t border-[var(--border)]">
                    <td className="px-2 py-1">{ix.name}</td>
                    <td className="px-2 py-1 font-mono">{JSON.stringify(ix.key)}</td>
                    <td className="px-2 py-1">{ix.unique ? 'Yes' : 'No'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div className="dialog-footer mt-2 flex justify-end">
            <button type="button" className={button} onClick={() => setIndexDialog((d) => ({ ...d, open: false }))}>
              Close
            </button>
          </div>
        </DialogFrame>
      )}
    </>
  );
}
