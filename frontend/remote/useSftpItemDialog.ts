// The small form of the file manager that names a new folder or file, renames an item or changes its
// permissions: which form is open, its text, and what Confirm does with it.
import { useState } from 'react';
import { backendApi, type ConnectionProfile, type SftpFileEntry, showToast } from './deps';
import { childPath } from './sftpModel';

export type DialogType = 'newFolder' | 'newFile' | 'rename' | 'chmod';
export interface DialogState {
  type: DialogType;
  item?: SftpFileEntry;
}

export function useSftpItemDialog(
  connection: ConnectionProfile,
  currentPath: string,
  loadDirectory: (path: string) => unknown,
  onOpenFileInEditor?: (connection: ConnectionProfile, path: string) => void,
) {
  const connectionId = connection?.id;
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const [dialogValue, setDialogValue] = useState('');

  const openDialog = (type: DialogType, item?: SftpFileEntry, value = '') => {
    setDialog({ type, item });
    setDialogValue(value);
  };

  const submitDialog = async () => {
    if (!dialog || !connectionId) return;
    const name = dialogValue.trim();
    if (!name) return;
    try {
      if (dialog.type === 'newFolder') {
        const r = await backendApi.sftpCreateDir(connectionId, childPath(currentPath, name));
        if (r.success) {
          showToast(`Folder "${name}" created`, 'success');
          void loadDirectory(currentPath);
        } else showToast(r.error || 'Failed to create folder', 'error');
      } else if (dialog.type === 'newFile') {
        const path = childPath(currentPath, name);
        const r = await backendApi.sftpWrite(connectionId, path, '');
        if (r.success) {
          showToast(`File "${name}" created`, 'success');
          void loadDirectory(currentPath);
          onOpenFileInEditor?.(connection, path);
        } else showToast(r.error || 'Failed to create file', 'error');
      } else if (dialog.type === 'rename' && dialog.item) {
        const r = await backendApi.sftpRename(connectionId, dialog.item.path, childPath(currentPath, name));
        if (r.success) {
          showToast(`Renamed to "${name}"`, 'success');
          void loadDirectory(currentPath);
        } else showToast(r.error || 'Failed to rename', 'error');
      } else if (dialog.type === 'chmod' && dialog.item) {
        const r = await backendApi.sftpChmod(connectionId, dialog.item.path, name);
        if (r.success) {
          showToast(`Permissions updated to ${name}`, 'success');
          void loadDirectory(currentPath);
        } else showToast(r.error || 'Failed to chmod', 'error');
      }
    } catch (err) {
      showToast((err as Error).message, 'error');
    }
    setDialog(null);
  };

  return { dialog, dialogValue, setDialogValue, openDialog, closeDialog: () => setDialog(null), submitDialog };
}
