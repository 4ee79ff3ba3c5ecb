// Dialogs of the REST mode: save request, import cURL, collection, request and environment.
import type { ReactNode } from 'react';
import { Trash2, X } from 'lucide-react';
import { DialogFrame } from './deps';
import { HTTP_METHODS } from './model';
import type { ApiCollectionsModel } from './useApiCollections';
import type { ApiRunner } from './useApiRunner';
import type { WorkingRequest } from './runner';

const field = 'w-full rounded border border-[var(--border)] bg-transparent px-2 py-1';

function Dialog({
  title,
  onClose,
  children,
  confirm,
  onConfirm,
  disabled,
  testId,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  confirm: string;
  onConfirm: () => void;
  disabled?: boolean;
  testId: string;
}) {
  return (
    <DialogFrame
      bare
      title={title}
      onClose={onClose}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      overlayTestId={testId}
      className="w-[480px] rounded-lg border border-[var(--border)] bg-[var(--bg-window)] p-4 text-sm text-[var(--text-main)] shadow-xl"
    >
      <div className="mb-3 flex items-center">
        <strong>{title}</strong>
        <button type="button" className="ml-auto" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="flex flex-col gap-2">{children}</div>
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" className="rounded border border-[var(--border)] px-3 py-1" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="rounded bg-[var(--blue)] px-3 py-1 text-white disabled:opacity-50"
          disabled={disabled}
          onClick={onConfirm}
        >
          {confirm}
        </button>
      </div>
    </DialogFrame>
  );
}

const enterSaves = (save: () => void) => (e: React.KeyboardEvent) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    save();
  }
};

export function ApiModals({
  m,
  runner,
  working,
  setWorking,
}: {
  m: ApiCollectionsModel;
  runner: ApiRunner;
  working: WorkingRequest;
  setWorking: (update: (w: WorkingRequest) => WorkingRequest) => void;
}) {
  return (
    <>
      {m.saving.isSaveModalOpen && (
        <Dialog
          title="Save Request"
          testId="api-save-modal"
          confirm="Save"
          onConfirm={m.saving.handleSaveToCollection}
          onClose={() => m.saving.setIsSaveModalOpen(false)}
        >
          <label>
            Request Name:
            <input
              className={field}
              aria-label="Request Name:"
              value={working.name}
              onChange={(e) => setWorking((w) => ({ ...w, name: e.target.value }))}
            />
          </label>
          <label>
            Select Collection:
            <select
              className={field}
              aria-label="Select Collection:"
              value={m.saving.selectedColIdForSave}
              onChange={(e) => m.saving.setSelectedColIdForSave(e.target.value)}
            >
              {m.store.collections.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
        </Dialog>
      )}
      {runner.curl.isCurlModalOpen && (
        <Dialog
          title="Import from cURL"
          testId="api-curl-modal"
          confirm="Import"
          disabled={!runner.curl.curlInputText.trim()}
          onConfirm={runner.curl.handleImportCurl}
          onClose={() => runner.curl.setIsCurlModalOpen(false)}
        >
          <p className="text-xs">
            Paste your full cURL command below to automatically extract URL, HTTP method, headers, and body:
          </p>
          <textarea
            className={`${field} h-40 font-mono text-xs`}
            aria-label="cURL command"
            value={runner.curl.curlInputText}
            onChange={(e) => runner.curl.setCurlInputText(e.target.value)}
            placeholder={`curl -X POST https://api.example.com/users \\\n  -H 'Authorization: Bearer <token>' \\\n  -d '{"name": "Ada"}'`}
          />
        </Dialog>
      )}
      {m.collectionDialog.colModal.isOpen && (
        <Dialog
          title={m.collectionDialog.colModal.mode === 'create' ? 'Create New Collection' : 'Edit Collection'}
          testId="api-collection-modal"
          confirm={m.collectionDialog.colModal.mode === 'create' ? 'Create Collection' : 'Save Changes'}
          onConfirm={m.collectionDialog.handleSaveCollectionModal}
          onClose={() => m.collectionDialog.setColModal((s) => ({ ...s, isOpen: false }))}
        >
          <label>
            Collection Name:
            <input
              autoFocus
              className={field}
              aria-label="Collection Name:"
              placeholder="e.g. Authentication Services, Payment API..."
              value={m.collectionDialog.colModal.name}
              onKeyDown={enterSaves(m.collectionDialog.handleSaveCollectionModal)}
              onChange={(e) => m.collectionDialog.setColModal((s) => ({ ...s, name: e.target.value }))}
            />
          </label>
          <label>
            Description (Optional):
            <textarea
              className={field}
              aria-label="Description (Optional):"
              placeholder="Collection purpose, base URLs, or documentation notes..."
              value={m.collectionDialog.colModal.description}
              onChange={(e) => m.collectionDialog.setColModal((s) => ({ ...s, description: e.target.value }))}
            />
          </label>
        </Dialog>
      )}
      {m.requestDialog.reqModal.isOpen && (
        <Dialog
          title={m.requestDialog.reqModal.mode === 'create' ? 'Add New Request' : 'Edit Request Details'}
          testId="api-request-modal"
          confirm={m.requestDialog.reqModal.mode === 'create' ? 'Add Request' : 'Save Changes'}
          onConfirm={m.requestDialog.handleSaveRequestModal}
          onClose={() => m.requestDialog.setReqModal((s) => ({ ...s, isOpen: false }))}
        >
          <label>
            Target Collection:
            <select
              className={field}
              aria-label="Target Collection:"
              value={m.requestDialog.reqModal.colId}
              onChange={(e) => m.requestDialog.setReqModal((s) => ({ ...s, colId: e.target.value }))}
            >
              {m.store.collections.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Request Name:
            <input
              autoFocus
              className={field}
              aria-label="Request Name:"
              placeholder="e.g. Get User Profile"
              value={m.requestDialog.reqModal.name}
              onKeyDown={enterSaves(m.requestDialog.handleSaveRequestModal)}
              onChange={(e) => m.requestDialog.setReqModal((s) => ({ ...s, name: e.target.value }))}
            />
          </label>
          <label>
            Method:
            <select
              className={field}
              aria-label="Method:"
              value={m.requestDialog.reqModal.method}
              onChange={(e) => m.requestDialog.setReqModal((s) => ({ ...s, method: e.target.value }))}
            >
              {HTTP_METHODS.map((x) => (
                <option key={x} value={x}>
                  {x}
                </option>
              ))}
            </select>
          </label>
          <label>
            Endpoint URL:
            <input
              className={`${field} font-mono`}
              aria-label="Endpoint URL:"
              placeholder="https://api.example.com/v1/users/1"
              value={m.requestDialog.reqModal.url}
              onChange={(e) => m.requestDialog.setReqModal((s) => ({ ...s, url: e.target.value }))}
            />
          </label>
        </Dialog>
      )}
      {m.environments.editor.envEditorModal.isOpen && (
        <Dialog
          title={m.environments.editor.envEditorModal.mode === 'create' ? 'Add Environment' : 'Edit Environment'}
          testId="api-environment-modal"
          confirm={m.environments.editor.envEditorModal.mode === 'create' ? 'Add Environment' : 'Save Changes'}
          onConfirm={m.environments.editor.handleSaveEnvironmentModal}
          onClose={() => m.environments.editor.setEnvEditorModal((s) => ({ ...s, isOpen: false }))}
        >
          <label>
            Environment Name:
            <input
              autoFocus
              className={field}
              aria-label="Environment Name:"
              placeholder="e.g. Production, Staging, Local Dev"
              value={m.environments.editor.envEditorModal.name}
              onChange={(e) => m.environments.editor.setEnvEditorModal((s) => ({ ...s, name: e.target.value }))}
            />
          </label>
          <div className="flex items-center">
            Environment Variables ({'{{variable}}'}):
            <button type="button" className="ml-auto text-blue-600" onClick={m.environments.editor.handleAddEnvVarRow}>
              Add Variable
            </button>
          </div>
          {m.environments.editor.envEditorModal.variables.length === 0 && (
            <div className="text-xs text-[var(--text-muted)]">No variables. Click "Add Variable" above.</div>
          )}
          {m.environments.editor.envEditorModal.variables.map((v) => (
            <div key={v.id} className="flex gap-1">
              <input
                className={field}
                aria-label="Variable Key"
                placeholder="Variable Key (e.g. baseUrl)"
                value={v.key}
                onChange={(e) => m.environments.editor.handleUpdateEnvVarRow(v.id, 'key', e.target.value)}
              />
              <input
                className={`${field} font-mono`}
                aria-label="Variable Value"
                placeholder="Initial Value"
                value={v.value}
                onChange={(e) => m.environments.editor.handleUpdateEnvVarRow(v.id, 'value', e.target.value)}
              />
              <button
                type="button"
                title="Remove Variable"
                onClick={() => m.environments.editor.handleDeleteEnvVarRow(v.id)}
              >
                <Trash2 size={12} />
              </button>
            </div>
          ))}
        </Dialog>
      )}
    </>
  );
}
