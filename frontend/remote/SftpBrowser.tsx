// A file manager for the remote host of one saved connection: one folder at a time, create, rename, move,
// chmod, delete, upload and download (mostly by drag and drop), the remote editor, and a terminal beside
// the list in split view.
import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import {
  ArrowUp,
  Columns2,
  Download,
  FileCode,
  FilePlus,
  File as FileIcon,
  Folder,
  FolderOpen,
  FolderPlus,
  Loader2,
  RefreshCw,
  Upload,
} from 'lucide-react';
import {
  backendApi,
  getCurrentWindow,
  isHostRuntime,
  type ConnectionProfile,
  type SftpFileEntry,
  showToast,
} from './deps';
import { SshTerminal } from './SshTerminal';
import { childPath, entryIconKind, filterEntries, formatRemoteSize, splitWidthFor } from './sftpModel';
import { useSftp } from './useSftp';
import { useSftpItemDialog } from './useSftpItemDialog';
import { SftpContextMenu, SftpItemDialog, TransferProgress, type SftpColors } from './SftpOverlays';

export interface SftpBrowserProps {
  connection: ConnectionProfile;
  theme?: string;
  initialSplit?: boolean;
  onOpenFileInEditor?: (connection: ConnectionProfile, path: string) => void;
}

function EntryIcon({ entry }: { entry: SftpFileEntry }) {
  const kind = entryIconKind(entry);
  if (kind === 'folder') return <Folder size={14} color="#0969da" />;
  if (kind === 'code') return <FileCode size={14} color="#1a7f37" />;
  return <FileIcon size={14} />;
}

export function SftpBrowser({
  connection,
  theme = 'dark',
  initialSplit = false,
  onOpenFileInEditor,
}: SftpBrowserProps) {
  const isDark = theme === 'dark';
  const colors: SftpColors = isDark
    ? { bgMain: '#1e1e1e', bgSub: '#252526', borderCol: '#333333', textPrimary: '#e0e0e0', textSecondary: '#8e8e93' }
    : { bgMain: '#ffffff', bgSub: '#f8f9fa', borderCol: '#d0d7de', textPrimary: '#1f2328', textSecondary: '#57606a' };
  const sftp = useSftp(connection);
  const { currentPath, pathInput, setPathInput, files, loading, error, activeTransfer, loadDirectory } = sftp;
  const connectionId = connection?.id;
  const [searchFilter, setSearchFilter] = useState('');
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const [split, setSplit] = useState(initialSplit);
  const [splitWidth, setSplitWidth] = useState(330);
  const [resizing, setResizing] = useState(false);
  const [draggingFiles, setDraggingFiles] = useState(false);
  const [draggedItem, setDraggedItem] = useState<SftpFileEntry | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [overDownloadZone, setOverDownloadZone] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; item: SftpFileEntry } | null>(null);
  const enterCount = useRef(0);
  const panelRef = useRef<HTMLDivElement | null>(null);
  const fileInputRef = useRef<HTMLInputElement | null>(null);
  const filtered = useMemo(() => filterEntries(files, searchFilter), [files, searchFilter]);

  // The splitter: the window follows the pointer while it is held.
  useEffect(() => {
    if (!resizing) return;
    const move = (e: MouseEvent) => {
      const rect = panelRef.current?.getBoundingClientRect();
      if (rect) setSplitWidth(splitWidthFor(e.clientX, rect.left, rect.width));
    };
    const up = () => setResizing(false);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [resizing]);

  // Any click elsewhere closes the context menu.
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener('click', close);
    return () => window.removeEventListener('click', close);
  }, [menu]);

  // Files dropped on the desktop window: only the browser whose tab is shown takes them.
  const uploadNative = useRef(sftp.uploadNativePathList);
  uploadNative.current = sftp.uploadNativePathList;
  const pathRef = useRef(currentPath);
  pathRef.current = currentPath;
  useEffect(() => {
    if (!isHostRuntime()) return;
    let off: (() => void) | null = null;
    let gone = false;
    getCurrentWindow()
      .onDragDropEvent((e) => {
        const root = panelRef.current;
        if (e.type !== 'drop' || !root || root.closest('[hidden]') || e.paths.length === 0) return;
        void uploadNative.current(e.paths, pathRef.current);
      })
      .then((unlisten) => {
        if (gone) unlisten();
        else off = unlisten;
      })
      .catch((err) => console.warn('Window drop events are not available:', err));
    return () => {
      gone = true;
      off?.();
    };
  }, []);

  const { dialog, dialogValue, setDialogValue, openDialog, closeDialog, submitDialog } = useSftpItemDialog(
    connection,
    currentPath,
    loadDirectory,
    onOpenFileInEditor,
  );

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

  const onItemDoubleClick = (entry: SftpFileEntry) => {
    if (entry.isDir) void loadDirectory(entry.path);
    else onOpenFileInEditor?.(connection, entry.path);
  };

  // ---- drag and drop ----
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
    if (e.dataTransfer.files.length > 0) void sftp.uploadFileList(e.dataTransfer.files, target);
  };
  const onRowDragStart = (e: DragEvent, entry: SftpFileEntry) => {
    setDraggedItem(entry);
    let url = backendApi.getSftpDownloadUrl(connectionId ?? '', entry.path);
    if (!url.startsWith('http')) url = window.location.origin + url;
    e.dataTransfer.setData('text/plain', entry.path);
    e.dataTransfer.setData('application/json', JSON.stringify(entry));
    e.dataTransfer.setData(
      'DownloadURL',
      `application/octet-stream:${entry.isDir ? `${entry.name}.zip` : entry.name}:${url}`,
    );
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
    if (e.dataTransfer.files.length > 0) void sftp.uploadFileList(e.dataTransfer.files, entry.path);
  };
  const onRowDragEnd = () => {
    setDraggedItem(null);
    setDropTarget(null);
    setOverDownloadZone(false);
  };

  const selectedEntry = files.find((f) => f.path === selectedPath);
  const tb = `flex items-center gap-1 rounded px-2 py-1 text-[11px] hover:bg-[var(--bg-hover)] disabled:opacity-40`;
  const iconOnly = split;

  let list;
  if (loading) {
    list = (
      <div
        className="flex h-full items-center justify-center gap-2 text-[12px]"
        style={{ color: colors.textSecondary }}
      >
        <Loader2 size={16} className="animate-spin" /> Loading remote directory...
      </div>
    );
  } else if (error) {
    list = (
      <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center" data-testid="sftp-error">
        <div className="text-[13px] font-semibold">Failed to Load Directory</div>
        <div className="max-w-[520px] rounded bg-[rgba(207,34,46,0.1)] px-3 py-2 text-[12px] text-[#cf222e]">
          {error}
        </div>
      </div>
    );
  } else if (filtered.length === 0) {
    list = (
      <div
        className="flex h-full flex-col items-center justify-center gap-1 text-[12px]"
        style={{ color: colors.textSecondary }}
      >
        <FolderOpen size={26} />
        <div>Empty folder</div>
        <div>Drag files from your computer here to upload</div>
      </div>
    );
  } else {
    list = (
      <table className="w-full table-fixed border-collapse text-[12px]" data-testid="sftp-table">
        <thead className="sticky top-0 z-10" style={{ background: colors.bgSub }}>
          <tr className="text-left" style={{ color: colors.textSecondary }}>
            <th className="px-2 py-1 font-medium">Name</th>
            <th className="px-2 py-1 text-right font-medium" style={{ width: split ? 65 : 90 }}>
              Size
            </th>
            {!split && (
              <th className="px-2 py-1 font-medium" style={{ width: 100 }}>
                Permissions
              </th>
            )}
            {!split && (
              <th className="px-2 py-1 font-medium" style={{ width: 140 }}>
                Last Modified
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {filtered.map((entry) => {
            const selected = entry.path === selectedPath;
            const target = entry.path === dropTarget;
            return (
              <tr
                key={entry.path}
                data-testid="sftp-row"
                data-name={entry.name}
                draggable
                className="cursor-grab"
                style={{
                  background: target
                    ? isDark
                      ? '#1a365d'
                      : '#dbeafe'
                    : selected
                      ? isDark
                        ? '#1a365d'
                        : '#e8f0fe'
                      : undefined,
                  outline: target ? '2px dashed #0969da' : undefined,
                  opacity: draggedItem?.path === entry.path ? 0.4 : 1,
                }}
                onClick={() => setSelectedPath(entry.path)}
                onDoubleClick={() => onItemDoubleClick(entry)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setSelectedPath(entry.path);
                  setMenu({ x: e.clientX, y: e.clientY, item: entry });
                }}
                onDragStart={(e) => onRowDragStart(e, entry)}
                onDragOver={(e) => onRowDragOver(e, entry)}
                onDragLeave={() => {
                  if (dropTarget === entry.path) setDropTarget(null);
                }}
                onDrop={(e) => onRowDrop(e, entry)}
                onDragEnd={onRowDragEnd}
              >
                <td className="truncate px-2 py-[3px]">
                  <span className="flex items-center gap-2">
                    <EntryIcon entry={entry} />
                    <span className={`truncate ${entry.isDir ? 'font-semibold' : ''}`}>{entry.name}</span>
                    {target && <span className="rounded bg-[#0969da] px-1 text-[10px] text-white">Drop</span>}
                  </span>
                </td>
                <td className="px-2 py-[3px] text-right font-mono">
                  {entry.isDir ? '-' : formatRemoteSize(entry.size)}
                </td>
                {!split && <td className="px-2 py-[3px] font-mono">{entry.permissions}</td>}
                {!split && (
                  <td className="truncate px-2 py-[3px]">
                    {entry.modTime ? new Date(entry.modTime).toLocaleString() : ''}
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    );
  }

  return (
    <div
      ref={panelRef}
      className={`relative flex h-full min-h-0 ${resizing ? 'select-none' : ''}`}
      style={{ background: colors.bgMain, color: colors.textPrimary }}
      data-testid="sftp-browser"
    >
      <div className="flex min-h-0 flex-col" style={{ width: split ? splitWidth : '100%' }}>
        <div
          className="flex h-[38px] shrink-0 items-center gap-1 border-b px-2"
          style={{ borderColor: colors.borderCol, background: colors.bgSub }}
        >
          <button
            className={tb}
            title="Go to parent directory (Up)"
            disabled={!currentPath || currentPath === '/'}
            onClick={sftp.handleGoUp}
          >
            <ArrowUp size={13} />
            {!iconOnly && ' Up'}
          </button>
          <button className={tb} title="Refresh current directory" onClick={() => void loadDirectory(currentPath)}>
            <RefreshCw size={13} className={loading ? 'animate-spin' : ''} />
            {!iconOnly && ' Refresh'}
          </button>
          <button className={tb} title="Create New Folder" onClick={() => openDialog('newFolder')}>
            <FolderPlus size={13} />
            {!iconOnly && ' New Folder'}
          </button>
          <button className={tb} title="Create New File" onClick={() => openDialog('newFile')}>
            <FilePlus size={13} />
            {!iconOnly && ' New File'}
          </button>
          <button className={tb} title="Upload files from computer" onClick={() => fileInputRef.current?.click()}>
            <Upload size={13} />
            {!iconOnly && ' Upload'}
          </button>
          <input
            ref={fileInputRef}
            type="file"
            multiple
            hidden
            data-testid="sftp-upload-input"
            onChange={(e) => {
              const picked = Array.from(e.target.files ?? []);
              e.target.value = '';
              void sftp.uploadFileList(picked, currentPath);
            }}
          />
          <button
            className={tb}
            disabled={!selectedPath}
            title={selectedPath ? 'Download selected item to computer' : 'Select an item to download'}
            onClick={() => {
              if (selectedEntry) void sftp.handleDownload(selectedEntry);
            }}
          >
            <Download size={13} />
            {!iconOnly && ' Download'}
          </button>
          <button
            className={tb}
            title={split ? 'Switch to Single View (Full Width)' : 'Split Side-by-Side with Terminal'}
            style={split ? { color: '#0969da', fontWeight: 700 } : undefined}
            onClick={() => setSplit((s) => !s)}
          >
            <Columns2 size={13} />
            {!iconOnly && ' Side-by-Side'}
          </button>
          <input
            className="ml-auto rounded border bg-transparent px-2 py-[2px] text-[11px] outline-none transition-[width]"
            style={{ borderColor: colors.borderCol, width: split ? undefined : 150 }}
            placeholder="Search..."
            value={searchFilter}
            onChange={(e) => setSearchFilter(e.target.value)}
            aria-label="Search"
          />
        </div>
        <form
          className="flex h-[30px] shrink-0 items-center gap-2 border-b px-2 text-[11px]"
          style={{ borderColor: colors.borderCol }}
          onSubmit={(e) => {
            e.preventDefault();
            void loadDirectory(pathInput);
          }}
        >
          <Folder size={13} color="#0969da" />
          <span style={{ color: colors.textSecondary }}>Remote:</span>
          <input
            className="min-w-0 flex-1 bg-transparent font-mono outline-none"
            value={pathInput}
            aria-label="Remote path"
            onChange={(e) => setPathInput(e.target.value)}
            data-testid="sftp-path"
          />
        </form>
        <div
          className="relative min-h-0 flex-1 overflow-auto"
          data-testid="sftp-list"
          onDragEnter={onContainerDragEnter}
          onDragLeave={onContainerDragLeave}
          onDragOver={onContainerDragOver}
          onDrop={onContainerDrop}
        >
          {list}
          {draggingFiles && (
            <div className="pointer-events-none absolute inset-2 flex flex-col items-center justify-center gap-1 rounded border-2 border-dashed border-[#0969da] bg-[rgba(9,105,218,0.08)] text-[12px]">
              <Upload size={22} color="#0969da" />
              <div>{`Drop files here to upload to ${dropTarget ?? currentPath}`}</div>
              <div style={{ color: colors.textSecondary }}>Release mouse to upload immediately</div>
            </div>
          )}
          {draggedItem && (
            <div
              className="sticky bottom-0 m-2 rounded border-2 border-dashed border-[#0969da] p-3 text-center text-[12px]"
              style={overDownloadZone ? { background: '#0969da', color: '#fff' } : { background: colors.bgSub }}
              onDragOver={(e) => {
                e.preventDefault();
                setOverDownloadZone(true);
              }}
              onDragLeave={() => setOverDownloadZone(false)}
              onDrop={(e) => {
                e.preventDefault();
                const item = draggedItem;
                setDraggedItem(null);
                setOverDownloadZone(false);
                void sftp.handleDownload(item);
              }}
            >
              {overDownloadZone
                ? `Release to Download "${draggedItem.name}" to Computer!`
                : `Drop "${draggedItem.name}" here to Download to Computer`}
            </div>
          )}
        </div>
        <div
          className="flex h-[24px] shrink-0 items-center gap-3 border-t px-2 text-[11px]"
          style={{ borderColor: colors.borderCol, color: colors.textSecondary }}
        >
          <span data-testid="sftp-count">{`${filtered.length} items`}</span>
          {!split && (
            <span className="ml-auto">
              Double-click a folder to open it, a file to edit it; drag files here to upload
            </span>
          )}
        </div>
      </div>
      {split && (
        <>
          <div
            className="w-[4px] shrink-0 cursor-col-resize hover:bg-[#0969da]"
            title="Drag to resize SFTP / Terminal"
            style={resizing ? { background: '#0969da' } : { background: colors.borderCol }}
            onMouseDown={() => setResizing(true)}
          />
          <div className="min-w-0 flex-1">
            <SshTerminal connection={connection} theme={theme} isActive />
          </div>
        </>
      )}
      {menu && (
        <SftpContextMenu
          menu={menu}
          colors={colors}
          onClose={() => setMenu(null)}
          onOpenInEditor={(path) => onOpenFileInEditor?.(connection, path)}
          onDownload={sftp.handleDownload}
          onDelete={sftp.handleDelete}
          openDialog={openDialog}
        />
      )}
      {dialog && (
        <SftpItemDialog
          dialog={dialog}
          value={dialogValue}
          colors={colors}
          onChange={setDialogValue}
          onClose={closeDialog}
          onSubmit={() => void submitDialog()}
        />
      )}
      {activeTransfer && (
        <TransferProgress
          transfer={activeTransfer}
          minimized={sftp.isTransferMinimized}
          setMinimized={sftp.setIsTransferMinimized}
          onCancel={sftp.handleCancelTransfer}
        />
      )}
    </div>
  );
}

export default SftpBrowser;
