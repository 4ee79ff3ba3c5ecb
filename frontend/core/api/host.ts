// The host members of the request object: thin wrappers over `invokeHost`. Outside the host each
// resolves null. The update check, the update install and the pop-out report host failures as
// rejections; so do the two file writes, so that a failed write is never taken for a saved file.
import type { OpenFilePayload, TrayConnectionItem, UpdateInfo } from '../types';
import { invokeHost } from '../hostShell';

const reporting = { reportErrors: true };

export const hostApi = {
  pickSaveFileNative: (defaultName: string) => invokeHost<string>('pick_save_file_native', { defaultName }),
  pickOpenFileNative: (filterExtensions: string[] = []) =>
    invokeHost<string>('pick_open_file_native', { filterExtensions }),
  readFileNative: (filePath: string) => invokeHost<string>('read_file_native', { filePath }),
  writeFileContentNative: (filePath: string, content: string) =>
    invokeHost<null>('write_file_content_native', { filePath, content }, reporting),
  saveFileNative: (filePath: string, base64Content: string) =>
    invokeHost<null>('save_file_native', { filePath, base64Content }, reporting),
  storeCredentialSecure: (connId: string, password: string) =>
    invokeHost<null>('store_credential_secure', { connId, password }),
  getCredentialSecure: (connId: string) => invokeHost<string>('get_credential_secure', { connId }),
  deleteCredentialSecure: (connId: string) => invokeHost<null>('delete_credential_secure', { connId }),
  sendNativeNotification: (title: string, body: string) =>
    invokeHost<null>('send_native_notification', { title, body }),
  openDetachedWindow: (label: string, title: string, url: string) =>
    invokeHost<null>('open_detached_window', { label, title, url }, reporting),
  takePendingOpenFile: () => invokeHost<OpenFilePayload>('take_pending_open_file', {}),
  checkForUpdate: () => invokeHost<UpdateInfo>('check_for_update', {}, reporting),
  installUpdate: () => invokeHost<null>('install_update', {}, reporting),
  setTaskbarProgress: (progress: number | null, status: string = 'normal') =>
    invokeHost<null>('set_taskbar_progress', {
      progress: progress === null || progress === undefined ? null : Math.round(progress),
      status,
    }),
  updateTrayConnections: (connections: TrayConnectionItem[]) =>
    invokeHost<null>('update_tray_connections', { connections }),
};
