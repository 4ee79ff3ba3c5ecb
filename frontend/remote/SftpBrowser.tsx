// A file manager for the remote host of one saved connection: one folder at a time, create, rename, move,
// chmod, delete, upload and download (mostly by drag and drop), the remote editor, and a terminal beside
// the list in split view.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ArrowUp, Columns2, Download, FilePlus, Folder, FolderPlus, RefreshCw, Upload } from 'lucide-react';
import { WINDOW_DROP_OWNER_ATTRIBUTE, type ConnectionProfile, type SftpFileEntry } from './deps';
import { SshTerminal } from './SshTerminal';
import { filterEntries, splitWidthFor } from './sftpModel';
import { useSftp } from './useSftp';
import { useFileDrag, useRowDrag, useWindowFileDrop } from './useSftpDrag';
import { useSftpItemDialog } from './useSftpItemDialog';
import { SftpContextMenu, SftpItemDialog, TransferProgress, type SftpColors } from './SftpOverlays';
import { SftpFileList } from './SftpFileList';

export interface SftpBrowserProps {
  connection: ConnectionProfile;
  theme?: string;
  initialSplit?: boolean;
  onOpenFileInEditor?: (connection: ConnectionProfile, path: string) => void;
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
  const { listing, transfers } = useSftp(connection);
  const { currentPath, pathInput, setPathInput, files, loading, error, loadDirectory } = listing;
  const { activeTransfer } = transfers;
  const [searchFilter, setSearchFilter] = useState('');
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const [split, setSplit] = useState(initialSplit);
  const [splitWidth, setSplitWidth] = useState(330);
  const [resizing, setResizing] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; item: SftpFileEntry } | null>(null);
  const panelRef = useRef<HTMLDivElement | null>(null);
  const fileInputRef = useRef<HTMLInputElement | null>(null);
  const filtered = useMemo(() => filterEntries(files, searchFilter), [files, searchFilter]);
  const fileDrag = useFileDrag(currentPath, transfers.uploadFileList);
  const drag = useRowDrag(connection, listing, transfers, fileDrag);
  useWindowFileDrop(panelRef, currentPath, transfers.uploadNativePathList);
  const { draggingFiles } = fileDrag;
  const { draggedItem, dropTarget, overDownloadZone, setOverDownloadZone } = drag;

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

  const { dialog, dialogValue, setDialogValue, openDialog, closeDialog, submitDialog } = useSftpItemDialog(
    connection,
    currentPath,
    loadDirectory,
    onOpenFileInEditor,
  );

  const onItemDoubleClick = (entry: SftpFileEntry) => {
    if (entry.isDir) void loadDirectory(entry.path);
    else onOpenFileInEditor?.(connection, entry.path);
  };

  const selectedEntry = files.find((f) => f.path === selectedPath);
  const tb = `flex items-center gap-1 rounded px-2 py-1 text-[11px] hover:bg-[var(--bg-hover)] disabled:opacity-40`;
  const iconOnly = split;

  return (
    <div
      ref={panelRef}
      className={`relative flex h-full min-h-0 ${resizing ? 'select-none' : ''}`}
      style={{ background: colors.bgMain, color: colors.textPrimary }}
      data-testid="sftp-browser"
      {...{ [WINDOW_DROP_OWNER_ATTRIBUTE]: '' }}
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
            onClick={listing.handleGoUp}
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
              void transfers.uploadFileList(picked, currentPath);
            }}
          />
          <button
            className={tb}
            disabled={!selectedPath}
            title={selectedPath ? 'Download selected item to computer' : 'Select an item to download'}
            onClick={() => {
              if (selectedEntry) void transfers.handleDownload(selectedEntry);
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
          onDragEnter={fileDrag.onContainerDragEnter}
          onDragLeave={fileDrag.onContainerDragLeave}
          onDragOver={fileDrag.onContainerDragOver}
          onDrop={fileDrag.onContainerDrop}
        >
          <SftpFileList
            loading={loading}
            error={error}
            entries={filtered}
            split={split}
            isDark={isDark}
            colors={colors}
            selectedPath={selectedPath}
            onSelect={setSelectedPath}
            onOpen={onItemDoubleClick}
            onMenu={setMenu}
            drag={drag}
          />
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
              onDrop={drag.onDownloadZoneDrop}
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
          <span data-testid="sftp-count">{`${filtered.length} item(s)`}</span>
          {!split && <span className="ml-auto">Drag local files here to upload • Drag remote items to download</span>}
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
          onDownload={transfers.handleDownload}
          onDelete={listing.handleDelete}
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
          minimized={transfers.isTransferMinimized}
          setMinimized={transfers.setIsTransferMinimized}
          onCancel={transfers.handleCancelTransfer}
        />
      )}
    </div>
  );
}

export default SftpBrowser;
