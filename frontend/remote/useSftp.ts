// The model of one SFTP browser, one hook per concern: the folder shown with its listing and the deletion
// that relists it, and the one running transfer with its progress (uploads, downloads, cancel).
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  backendApi,
  isHostRuntime,
  pickSaveTarget,
  type ApiResult,
  type ConnectionProfile,
  type SftpFileEntry,
  type SftpTransferStatus,
  showConfirm,
  showToast,
} from './deps';
import { downloadTarget, localDisplayName, makeTransferId, pageUploadProgress, parentPath } from './sftpModel';

export interface ActiveTransfer {
  type: 'upload' | 'download';
  currentName: string;
  currentIndex: number;
  total: number;
  percent: number;
  transferredBytes: number;
  totalBytes?: number;
}

/** What the transfer box shows of a transfer's progress. */
type Measure = Pick<ActiveTransfer, 'percent' | 'transferredBytes' | 'totalBytes'>;

function isAbort(err: unknown): boolean {
  const e = err as { name?: string; message?: string } | null;
  return (
    e?.name === 'AbortError' ||
    String(e?.message ?? '')
      .toLowerCase()
      .includes('aborted')
  );
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The folder shown, its listing (only the reply to the latest request counts), going up, and deleting an entry. */
export function useSftpListing(connectionId: string | undefined) {
  const [currentPath, setCurrentPath] = useState('/');
  const [pathInput, setPathInput] = useState('/');
  const [files, setFiles] = useState<SftpFileEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const currentPathRef = useRef('/');

  // Each listing asked gets the next number; only the reply to the latest one is shown, so a slow reply to
  // an earlier request (the first listing of the home folder, say) never replaces a folder asked after it.
  const listSeqRef = useRef(0);
  const loadDirectory = useCallback(
    async (path: string) => {
      if (!connectionId) return;
      const seq = ++listSeqRef.current;
      const latest = () => seq === listSeqRef.current;
      setLoading(true);
      setError(null);
      try {
        const reply = await backendApi.sftpList(connectionId, path);
        if (!latest()) return;
        if (reply.success) {
          const shown = reply.currentPath ?? path;
          setCurrentPath(shown);
          currentPathRef.current = shown;
          setPathInput(shown);
          setFiles(reply.files ?? []);
        } else {
          setError(reply.error || 'Failed to list remote directory');
        }
      } catch (err) {
        if (latest()) setError(messageOf(err) || 'Error connecting to SFTP service');
      } finally {
        if (latest()) setLoading(false);
      }
    },
    [connectionId],
  );

  useEffect(() => {
    if (connectionId) void loadDirectory('.');
  }, [connectionId, loadDirectory]);

  const handleGoUp = useCallback(() => {
    const up = parentPath(currentPath);
    if (up !== null) void loadDirectory(up);
  }, [currentPath, loadDirectory]);

  const relistIfInside = useCallback(
    (remoteDir: string) => {
      if (currentPathRef.current === remoteDir || remoteDir === '.') void loadDirectory(currentPathRef.current);
    },
    [loadDirectory],
  );

  const handleDelete = useCallback(
    (entry: SftpFileEntry) => {
      const listed = currentPathRef.current;
      showConfirm({
        title: `Delete ${entry.isDir ? 'Folder' : 'File'}`,
        message: `Are you sure you want to permanently delete "${entry.name}" from the remote server?`,
        itemName: entry.path,
        confirmLabel: 'Delete Permanently',
        isDanger: true,
        onConfirm: async () => {
          if (!connectionId) return;
          try {
            const reply = await backendApi.sftpDelete(connectionId, entry.path, entry.isDir);
            if (reply.success) {
              showToast(`Deleted ${entry.name}`, 'success');
              void loadDirectory(listed);
            } else {
              showToast(reply.error || 'Failed to delete', 'error');
            }
          } catch (err) {
            showToast(messageOf(err), 'error');
          }
        },
      });
    },
    [connectionId, loadDirectory],
  );

  return {
    currentPath,
    pathInput,
    setPathInput,
    files,
    loading,
    error,
    loadDirectory,
    handleGoUp,
    relistIfInside,
    handleDelete,
  };
}

export type SftpListing = ReturnType<typeof useSftpListing>;

/**
 * The one transfer running at a time and its progress box: uploads of page files or host paths into a folder
 * (relisted through `relistIfInside` when it is the one shown), a download, and the cancel of either.
 */
export function useSftpTransfers(connectionId: string | undefined, relistIfInside: (remoteDir: string) => void) {
  const [activeTransfer, setActiveTransfer] = useState<ActiveTransfer | null>(null);
  const [isTransferMinimized, setIsTransferMinimized] = useState(false);
  const abortRef = useRef<AbortController | null>(null);
  // The service's id of the request running now, and the answer to a Cancel of it once asked.
  const transferIdRef = useRef<string | null>(null);
  const cancelRef = useRef<Promise<string | undefined> | null>(null);
  // The transfer whose poll replies may still be applied; any other reply is stale and dropped.
  const pollingIdRef = useRef<string | null>(null);

  /**
   * Polls the service every 250 ms for `id`; returns the stop function. `measure` turns the service's count
   * into what the box shows (by default: as the service counts).
   */
  const startPoll = useCallback((id: string, displayName: string, measure?: (p: SftpTransferStatus) => Measure) => {
    pollingIdRef.current = id;
    const timer = setInterval(() => {
      backendApi
        .getSftpTransferProgress(id)
        .then((p: SftpTransferStatus) => {
          if (pollingIdRef.current !== id || !p || p.status === 'not_found') return;
          const shown: Measure = measure
            ? measure(p)
            : {
                percent: p.percent as number,
                transferredBytes: p.transferredBytes as number,
                totalBytes: p.totalBytes,
              };
          setActiveTransfer((t) => t && { ...t, ...shown, currentName: p.currentFile || displayName });
        })
        .catch(() => {
          /* the next tick tries again */
        });
    }, 250);
    return () => {
      clearInterval(timer);
      if (pollingIdRef.current === id) pollingIdRef.current = null;
    };
  }, []);

  const endTransfer = () => {
    setActiveTransfer(null);
    abortRef.current = null;
    transferIdRef.current = null;
  };

  /**
   * Uploads `count` items into `remoteDir` one after another, each through `send` (which shows it in the
   * transfer box first), then says how many arrived (as `unit`) and lists the folder again when it is the
   * one shown. A cancel stops the run.
   */
  const runUploads = useCallback(
    async (
      count: number,
      remoteDir: string,
      unit: string,
      send: (index: number, signal: AbortSignal) => Promise<{ name: string; reply: ApiResult }>,
    ) => {
      const controller = new AbortController();
      abortRef.current = controller;
      let done = 0;
      try {
        for (let i = 0; i < count; i++) {
          const { name, reply } = await send(i, controller.signal);
          if (reply.success) {
            done++;
            setActiveTransfer((t) => t && { ...t, percent: 100 });
          } else {
            showToast(`Upload failed for ${name}: ${reply.error || 'Unknown error'}`, 'error');
          }
        }
        if (done > 0) {
          showToast(`Uploaded ${done} ${unit} to ${remoteDir}`, 'success');
          relistIfInside(remoteDir);
        }
      } catch (err) {
        if (isAbort(err)) {
          // Told once the service has stopped (and cleared its temporary file), or has finished already.
          const status = await cancelRef.current;
          if (status !== 'done') showToast('Upload cancelled by user', 'info');
          relistIfInside(remoteDir);
        } else {
          showToast(`Upload error: ${messageOf(err)}`, 'error');
        }
      } finally {
        endTransfer();
      }
    },
    [relistIfInside],
  );

  const uploadFileList = useCallback(
    async (list: File[] | FileList, remoteDir: string) => {
      const all = Array.from(list);
      if (all.length === 0 || !connectionId) return;
      await runUploads(all.length, remoteDir, 'file(s)', async (i, signal) => {
        const file = all[i];
        const id = makeTransferId('up');
        transferIdRef.current = id;
        setActiveTransfer({
          type: 'upload',
          currentName: file.name,
          currentIndex: i + 1,
          total: all.length,
          percent: 0,
          transferredBytes: 0,
          totalBytes: file.size,
        });
        // The bar counts both legs: the page handing the file to the service (the request's own progress),
        // then the service writing it to the host (polled).
        let handed = 0;
        let handedTotal = 0;
        let written = 0;
        const measure = () => pageUploadProgress(file.size, handed, handedTotal, written);
        const stop = startPoll(id, file.name, (p) => {
          written = Number(p.transferredBytes) || 0;
          return measure();
        });
        const onProgress = (_percent: number, loaded: number, total: number) => {
          handed = loaded;
          handedTotal = total;
          if (transferIdRef.current === id) setActiveTransfer((t) => t && { ...t, ...measure() });
        };
        try {
          const reply = await backendApi.sftpUpload(connectionId, remoteDir, file, signal, onProgress, id);
          return { name: file.name, reply };
        } finally {
          stop();
        }
      });
    },
    [connectionId, runUploads, startPoll],
  );

  const uploadNativePathList = useCallback(
    async (paths: string[], remoteDir: string) => {
      if (paths.length === 0 || !connectionId) return;
      await runUploads(paths.length, remoteDir, 'item(s)', async (i, signal) => {
        const name = localDisplayName(paths[i]);
        const id = makeTransferId('up');
        transferIdRef.current = id;
        setActiveTransfer({
          type: 'upload',
          currentName: name,
          currentIndex: i + 1,
          total: paths.length,
          percent: 0,
          transferredBytes: 0,
        });
        const stop = startPoll(id, name);
        try {
          return { name, reply: await backendApi.sftpUploadPath(connectionId, remoteDir, paths[i], signal, id) };
        } finally {
          stop();
        }
      });
    },
    [connectionId, runUploads, startPoll],
  );

  const handleDownload = useCallback(
    async (entry: SftpFileEntry) => {
      if (!connectionId) return;
      const { name, ext } = downloadTarget(entry);
      if (!isHostRuntime()) {
        let href: string;
        try {
          href = await backendApi.getSftpDownloadUrl(connectionId, entry.path);
        } catch (err) {
          showToast(`Download failed: ${(err as Error).message}`, 'error');
          return;
        }
        const link = document.createElement('a');
        link.href = href;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        showToast(`Downloading ${name}...`, 'info');
        return;
      }
      const target = await pickSaveTarget(name, ext, 'application/octet-stream');
      if (!target?.filePath) return;
      const id = makeTransferId('dl');
      transferIdRef.current = id;
      setActiveTransfer({
        type: 'download',
        currentName: entry.name,
        currentIndex: 1,
        total: 1,
        percent: 0,
        transferredBytes: 0,
        totalBytes: entry.size,
      });
      const controller = new AbortController();
      abortRef.current = controller;
      const stop = startPoll(id, entry.name);
      try {
        const reply = await backendApi.sftpDownloadToPath(
          connectionId,
          entry.path,
          target.filePath,
          controller.signal,
          id,
        );
        if (reply.success) {
          setActiveTransfer((t) => t && { ...t, percent: 100 });
          showToast(`Saved to ${target.filename}`, 'success');
        } else {
          showToast(`Download failed: ${reply.error || 'Unknown error'}`, 'error');
        }
      } catch (err) {
        if (isAbort(err)) {
          const status = await cancelRef.current;
          if (status !== 'done') showToast('Download cancelled by user', 'info');
        } else showToast(`Download error: ${messageOf(err)}`, 'error');
      } finally {
        stop();
        endTransfer();
      }
    },
    [connectionId, startPoll],
  );

  /**
   * Stops the request and asks the service to stop the transfer; the toast says how the transfer ended on
   * the service: cancelled, or finished before the Cancel reached it.
   */
  const handleCancelTransfer = useCallback(() => {
    const controller = abortRef.current;
    const id = transferIdRef.current;
    if (controller) {
      const asked = id
        ? backendApi.sftpCancelTransfer(id).then(
            (reply) => reply?.status,
            () => undefined,
          )
        : Promise.resolve(undefined);
      cancelRef.current = asked;
      controller.abort();
      void asked.then((status) => {
        if (status === 'done') showToast('The transfer had already finished before it could be cancelled', 'info');
        else showToast('Transfer cancelled', 'info');
      });
    }
    endTransfer();
  }, []);

  return {
    activeTransfer,
    isTransferMinimized,
    setIsTransferMinimized,
    uploadFileList,
    uploadNativePathList,
    handleDownload,
    handleCancelTransfer,
  };
}

export type SftpTransfers = ReturnType<typeof useSftpTransfers>;

/** The browser's two parts for one connection: the listing and the transfers that relist it. */
export function useSftp(connection: ConnectionProfile | undefined) {
  const listing = useSftpListing(connection?.id);
  const transfers = useSftpTransfers(connection?.id, listing.relistIfInside);
  return { listing, transfers };
}
