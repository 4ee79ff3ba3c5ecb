import type { ApiResult, SftpFileEntry, SftpTransferStatus } from '../types';
import { withHostKeyTrust } from '../hostKeyTrust';
import { API_BASE_URL, acceptHostKey, serviceAuthHeaders, ticketLink, ticketLinkNow } from '../transport';
import { enc, get, post } from './request';

export interface SftpListReply extends ApiResult {
  currentPath?: string;
  files?: SftpFileEntry[];
}
export interface SftpReadReply extends ApiResult {
  content?: string;
}

function sftpDownloadTarget(connectionId: string, path: string): string {
  return `/sftp/download?connectionId=${enc(connectionId)}&path=${enc(path)}`;
}

export type UploadProgress = (percent: number, loaded: number, total: number) => void;

function abortError(): Error {
  try {
    return new DOMException('Aborted', 'AbortError');
  } catch {
    const err = new Error('Aborted');
    err.name = 'AbortError';
    return err;
  }
}

/**
 * Multipart upload with progress. Resolves with the service's reply whatever the status; rejects only
 * when aborted through the signal. A host whose key is not known yet is asked about, then sent the file.
 */
export function sftpUpload(
  connectionId: string,
  remoteDir: string,
  file: Blob,
  signal?: AbortSignal,
  onProgress?: UploadProgress,
  transferId?: string,
): Promise<ApiResult> {
  return withHostKeyTrust(
    () => sendUpload(connectionId, remoteDir, file, signal, onProgress, transferId),
    acceptHostKey,
  );
}

function sendUpload(
  connectionId: string,
  remoteDir: string,
  file: Blob,
  signal?: AbortSignal,
  onProgress?: UploadProgress,
  transferId?: string,
): Promise<ApiResult> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    let auth: Record<string, string>;
    try {
      auth = serviceAuthHeaders();
    } catch (err) {
      resolve({ success: false, error: (err as Error).message });
      return;
    }
    const xhr = new XMLHttpRequest();
    const onAbort = () => xhr.abort();
    const finish = () => signal?.removeEventListener('abort', onAbort);
    xhr.open('POST', `${API_BASE_URL}/sftp/upload`);
    for (const [name, value] of Object.entries(auth)) xhr.setRequestHeader(name, value);
    if (onProgress) {
      xhr.upload.onprogress = (e) => {
        if (e.lengthComputable && e.total > 0) {
          onProgress(Math.min(100, Math.round((e.loaded / e.total) * 100)), e.loaded, e.total);
        }
      };
    }
    xhr.onload = () => {
      finish();
      const text = xhr.responseText ?? '';
      try {
        resolve(JSON.parse(text) as ApiResult);
      } catch {
        resolve({ success: false, error: text || 'Upload failed' });
      }
    };
    xhr.onerror = () => {
      finish();
      resolve({ success: false, error: 'Network error during upload' });
    };
    xhr.onabort = () => {
      finish();
      reject(abortError());
    };
    signal?.addEventListener('abort', onAbort);
    const form = new FormData();
    form.append('connectionId', connectionId);
    form.append('remoteDir', remoteDir);
    if (transferId) form.append('transferId', transferId);
    form.append('file', file, (file as File).name ?? 'upload');
    xhr.send(form);
  });
}

export const remoteApi = {
  sftpList: (connectionId: string, path: string) => post<SftpListReply>('/sftp/list', { connectionId, path }),
  sftpRead: (connectionId: string, path: string) => post<SftpReadReply>('/sftp/read', { connectionId, path }),
  sftpWrite: (connectionId: string, path: string, content: string) =>
    post<ApiResult>('/sftp/write', { connectionId, path, content }),
  sftpCreateDir: (connectionId: string, path: string) => post<ApiResult>('/sftp/mkdir', { connectionId, path }),
  sftpRename: (connectionId: string, oldPath: string, newPath: string) =>
    post<ApiResult>('/sftp/rename', { connectionId, oldPath, newPath }),
  sftpDelete: (connectionId: string, path: string, isDir: boolean) =>
    post<ApiResult>('/sftp/delete', { connectionId, path, isDir }),
  sftpChmod: (connectionId: string, path: string, mode: string) =>
    post<ApiResult>('/sftp/chmod', { connectionId, path, mode }),
  sftpUpload,
  sftpUploadPath: (
    connectionId: string,
    remoteDir: string,
    localPath: string,
    signal?: AbortSignal,
    transferId?: string,
  ) => post<ApiResult>('/sftp/upload-path', { connectionId, remoteDir, localPath, transferId }, signal),
  sftpDownloadToPath: (
    connectionId: string,
    remotePath: string,
    localPath: string,
    signal?: AbortSignal,
    transferId?: string,
  ) => post<ApiResult>('/sftp/download-to-path', { connectionId, remotePath, localPath, transferId }, signal),
  /** Stops a running transfer on the service; `status` is how it really ended ("cancelled", or "done"). */
  sftpCancelTransfer: (transferId: string) =>
    post<ApiResult & { status?: string }>('/sftp/transfer-cancel', { transferId }),
  getSftpTransferProgress: (id: string) => get<SftpTransferStatus>(`/sftp/transfer-progress?id=${enc(id)}`),
  /** A download link of a remote file (with a ticket for it). */
  getSftpDownloadUrl: (connectionId: string, path: string) => ticketLink(sftpDownloadTarget(connectionId, path)),
  /** The same at once, for a drag start. */
  getSftpDownloadUrlNow: (connectionId: string, path: string) => ticketLinkNow(sftpDownloadTarget(connectionId, path)),
  /**
   * The terminal's WebSocket address (with a ticket for it). The host's key is settled first, where the
   * user can be asked about it: a WebSocket can only print a refusal.
   */
  getTerminalWsUrl: async (connectionId: string, cols: number = 100, rows: number = 30) => {
    const check = await post<ApiResult>('/ssh/host-key', { connectionId });
    if (!check.success) throw new Error(check.error || 'The SSH host key could not be checked');
    return ticketLink(`/ssh/terminal/ws?connectionId=${enc(connectionId)}&cols=${cols}&rows=${rows}`, true);
  },
};
