// Drag and drop in the SFTP browser, one hook per concern: files from the computer dropped on the list or on
// a folder row are uploaded there; a row dropped on a folder row moves into it, and a row dropped on the
// download zone is downloaded; in the desktop host, files dropped on the window go to the folder shown.
import { useRef, useState, type DragEvent, type RefObject } from 'react';
import { backendApi, type ConnectionProfile, type SftpFileEntry, showToast, useWindowDragDrop } from './deps';
import { childPath } from './sftpModel';
import type { SftpListing, SftpTransfers } from './useSftp';

/** Files from the computer dragged over the list, and the folder row they would go into (else the folder shown). */
export function useFileDrag(currentPath: string, uploadFileList: SftpTransfers['uploadFileList']) {
  const [draggingFiles, setDraggingFiles] = useState(false);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const enterCount = useRef(0);

  const resetFileDrag = () => {
    enterCount.current = 0;
    setDraggingFiles(false);
    setDropTarget(null);
  };
  const onContainerDragEnter = (e: DragEvent) => {
    enterCount.current++;
    if (Array.from(e.dataTransfer.types).includes('Files')) setDraggingFiles(true);
  };
  const onContainerDragLeave = () => {
    enterCount.current--;
    if (enterCount.current <= 0) resetFileDrag();
  };
  const onContainerDragOver = (e: DragEvent) => {
    e.preventDefault();
    if (Array.from(e.dataTransfer.types).includes('Files')) e.dataTransfer.dropEffect = 'copy';
  };
  const onContainerDrop = (e: DragEvent) => {
    e.preventDefault();
    const target = dropTarget ?? currentPath;
    resetFileDrag();
    if (e.dataTransfer.files.length > 0) void uploadFileList(e.dataTransfer.files, target);
  };

  return {
    draggingFiles,
    dropTarget,
    setDropTarget,
    resetFileDrag,
    onContainerDragEnter,
    onContainerDragLeave,
    onContainerDragOver,
    onContainerDrop,
  };
}

export type FileDrag = ReturnType<typeof useFileDrag>;

/**
 * A row dragged: onto a folder row it moves there, onto the download zone it is downloaded, out of the window
 * it is fetched through a download link. Folder rows also take the computer's files (`fileDrag`), whose drop
 * target the rows show.
 */
export function useRowDrag(
  connection: ConnectionProfile,
  { currentPath, loadDirectory }: Pick<SftpListing, 'currentPath' | 'loadDirectory'>,
  { uploadFileList, handleDownload }: Pick<SftpTransfers, 'uploadFileList' | 'handleDownload'>,
  fileDrag: FileDrag,
) {
  const connectionId = connection?.id;
  const { draggingFiles, dropTarget, setDropTarget, resetFileDrag } = fileDrag;
  const [draggedItem, setDraggedItem] = useState<SftpFileEntry | null>(null);
  const [overDownloadZone, setOverDownloadZone] = useState(false);

  const moveInto = async (item: SftpFileEntry, folder: SftpFileEntry) => {
    if (!connectionId) return;
    showToast(`Moving ${item.name} to ${folder.name}...`, 'info');
    try {
      const r = await backendApi.sftpRename(connectionId, item.path, childPath(folder.path, item.name));
      if (r.success) {
        showToast(`Moved ${item.name} into ${folder.name}`, 'success');
        void loadDirectory(currentPath);
      } else showToast(r.error || 'Failed to move item', 'error');
    } catch (err) {
      showToast((err as Error).message, 'error');
    }
  };

  const onRowDragStart = (e: DragEvent, entry: SftpFileEntry) => {
    setDraggedItem(entry);
    e.dataTransfer.setData('text/plain', entry.path);
    e.dataTransfer.setData('application/json', JSON.stringify(entry));
    // A file dragged out of the window is fetched from a link with a ticket made now, for this file alone.
    try {
      let url = backendApi.getSftpDownloadUrlNow(connectionId ?? '', entry.path);
      if (!url.startsWith('http')) url = window.location.origin + url;
      e.dataTransfer.setData(
        'DownloadURL',
        `application/octet-stream:${entry.isDir ? `${entry.name}.zip` : entry.name}:${url}`,
      );
    } catch {
      // No ticket: the row still moves within the browser and drops on the download zone.
    }
    e.dataTransfer.effectAllowed = 'copyMove';
  };
  const onRowDragOver = (e: DragEvent, entry: SftpFileEntry) => {
    if (!entry.isDir) return;
    if (draggedItem && draggedItem.path !== entry.path) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      setDropTarget(entry.path);
    } else if (draggingFiles && !draggedItem) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
      setDropTarget(entry.path);
    }
  };
  const onRowDrop = (e: DragEvent, entry: SftpFileEntry) => {
    if (!entry.isDir) return;
    e.preventDefault();
    e.stopPropagation();
    setDropTarget(null);
    if (draggedItem) {
      if (draggedItem.path !== entry.path) void moveInto(draggedItem, entry);
      setDraggedItem(null);
      return;
    }
    resetFileDrag();
    if (e.dataTransfer.files.length > 0) void uploadFileList(e.dataTransfer.files, entry.path);
  };
  const onRowDragEnd = () => {
    setDraggedItem(null);
    setDropTarget(null);
    setOverDownloadZone(false);
  };

  const onDownloadZoneDrop = (e: DragEvent) => {
    e.preventDefault();
    const item = draggedItem;
    setDraggedItem(null);
    setOverDownloadZone(false);
    if (item) void handleDownload(item);
  };

  return {
    draggedItem,
    dropTarget,
    setDropTarget,
    overDownloadZone,
    setOverDownloadZone,
    onRowDragStart,
    onRowDragOver,
    onRowDrop,
    onRowDragEnd,
    onDownloadZoneDrop,
  };
}

export type RowDrag = ReturnType<typeof useRowDrag>;

/** Files dropped on the desktop window: only the browser whose tab is shown takes them, into the folder shown. */
export function useWindowFileDrop(
  panelRef: RefObject<HTMLDivElement | null>,
  currentPath: string,
  uploadNativePathList: SftpTransfers['uploadNativePathList'],
) {
  useWindowDragDrop((e) => {
    const root = panelRef.current;
    if (e.type !== 'drop' || !root || root.closest('[hidden]') || e.paths.length === 0) return;
    void uploadNativePathList(e.paths, currentPath);
  });
}
