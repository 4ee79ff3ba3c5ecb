// The listing of the SFTP browser's folder: the loading, error and empty panels, or the table of entries
// with selection, the context menu, and each row's drag and drop.
import { useEffect, useId, useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { File as FileIcon, FileCode, Folder, FolderOpen, Loader2 } from 'lucide-react';
import { isListKey, movedRow, rowsPerPage, type SftpFileEntry } from './deps';
import { entryIconKind, formatRemoteSize } from './sftpModel';
import type { SftpColors } from './SftpOverlays';
import type { RowDrag } from './useSftpDrag';

function EntryIcon({ entry }: { entry: SftpFileEntry }) {
  const kind = entryIconKind(entry);
  if (kind === 'folder') return <Folder size={14} color="#0969da" />;
  if (kind === 'code') return <FileCode size={14} color="#1a7f37" />;
  return <FileIcon size={14} />;
}

export interface SftpFileListProps {
  loading: boolean;
  error: string | null;
  entries: SftpFileEntry[];
  split: boolean;
  isDark: boolean;
  colors: SftpColors;
  selectedPath: string | null;
  onSelect: (path: string) => void;
  onOpen: (entry: SftpFileEntry) => void;
  onMenu: (menu: { x: number; y: number; item: SftpFileEntry }) => void;
  drag: RowDrag;
}

export function SftpFileList({
  loading,
  error,
  entries,
  split,
  isDark,
  colors,
  selectedPath,
  onSelect,
  onOpen,
  onMenu,
  drag,
}: SftpFileListProps) {
  const listId = useId();
  const tableRef = useRef<HTMLTableElement>(null);
  const at = entries.findIndex((e) => e.path === selectedPath);
  // What is drawn in the list's place (the table, or the loading, error or empty panel).
  const shownRef = useRef<HTMLElement | null>(null);
  // Set when Enter opens a folder from the list: the focus follows the listing through its loading panel
  // to what replaces it, instead of falling to the page with the old table.
  const followLoad = useRef<'asked' | 'loading' | null>(null);

  useLayoutEffect(() => {
    if (!followLoad.current) return;
    const now = document.activeElement;
    if (!now || now === document.body) shownRef.current?.focus({ preventScroll: true });
    else if (!shownRef.current?.contains(now)) followLoad.current = null;
    if (loading) followLoad.current = 'loading';
    else if (followLoad.current === 'loading') followLoad.current = null;
  });

  // The selected row stays in view as the keys move it.
  useEffect(() => {
    if (at < 0) return;
    tableRef.current?.querySelector<HTMLElement>(`[data-entry-index="${at}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [at]);

  // One tab stop: Up/Down (Home/End, Page keys) move the selection, Enter opens, the menu key or
  // Shift+F10 opens the row's menu.
  const onKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (!isListKey(e) || entries.length === 0) return;
    const entry = at >= 0 ? entries[at] : undefined;
    const to = movedRow(e.key, at, entries.length, rowsPerPage(e.currentTarget));
    if (to !== null) onSelect(entries[to].path);
    else if (e.key === 'Enter') {
      if (entry?.isDir) followLoad.current = 'asked';
      if (entry) onOpen(entry);
    } else if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      if (!entry) return;
      const r = tableRef.current?.querySelector(`[data-entry-index="${at}"]`)?.getBoundingClientRect();
      onMenu({ x: r ? r.left + 24 : 0, y: r ? r.bottom : 0, item: entry });
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };

  if (loading) {
    return (
      <div
        ref={(el) => {
          shownRef.current = el;
        }}
        tabIndex={-1}
        role="status"
        className="flex h-full items-center justify-center gap-2 text-[12px] outline-none"
        style={{ color: colors.textSecondary }}
      >
        <Loader2 size={16} className="animate-spin" /> Loading remote directory...
      </div>
    );
  }
  if (error) {
    return (
      <div
        ref={(el) => {
          shownRef.current = el;
        }}
        tabIndex={-1}
        role="alert"
        className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center outline-none"
        data-testid="sftp-error"
      >
        <div className="text-[13px] font-semibold">Failed to Load Directory</div>
        <div className="max-w-[520px] rounded bg-[rgba(207,34,46,0.1)] px-3 py-2 text-[12px] text-[#cf222e]">
          {error}
        </div>
      </div>
    );
  }
  if (entries.length === 0) {
    return (
      <div
        ref={(el) => {
          shownRef.current = el;
        }}
        tabIndex={-1}
        className="flex h-full flex-col items-center justify-center gap-1 text-[12px] outline-none"
        style={{ color: colors.textSecondary }}
      >
        <FolderOpen size={26} />
        <div>Empty folder</div>
        <div>Drag files from your computer here to upload</div>
      </div>
    );
  }
  return (
    <table
      ref={(el) => {
        tableRef.current = el;
        shownRef.current = el;
      }}
      className="focus-ring-inset w-full table-fixed border-collapse text-[12px]"
      data-testid="sftp-table"
      role="grid"
      aria-label="Remote files"
      aria-readonly="true"
      tabIndex={0}
      aria-activedescendant={at >= 0 ? `${listId}-${at}` : undefined}
      onKeyDown={onKeyDown}
    >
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
        {entries.map((entry, index) => {
          const selected = entry.path === selectedPath;
          const target = entry.path === drag.dropTarget;
          return (
            <tr
              key={entry.path}
              data-testid="sftp-row"
              data-name={entry.name}
              data-entry-index={index}
              aria-selected={selected}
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
                opacity: drag.draggedItem?.path === entry.path ? 0.4 : 1,
              }}
              onClick={() => onSelect(entry.path)}
              onDoubleClick={() => onOpen(entry)}
              onContextMenu={(e) => {
                e.preventDefault();
                onSelect(entry.path);
                onMenu({ x: e.clientX, y: e.clientY, item: entry });
              }}
              onDragStart={(e) => drag.onRowDragStart(e, entry)}
              onDragOver={(e) => drag.onRowDragOver(e, entry)}
              onDragLeave={() => {
                if (drag.dropTarget === entry.path) drag.setDropTarget(null);
              }}
              onDrop={(e) => drag.onRowDrop(e, entry)}
              onDragEnd={drag.onRowDragEnd}
            >
              <td id={`${listId}-${index}`} className="truncate px-2 py-[3px]">
                <span className="flex items-center gap-2">
                  <EntryIcon entry={entry} />
                  <span className={`truncate ${entry.isDir ? 'font-semibold' : ''}`}>{entry.name}</span>
                  {target && <span className="rounded bg-[#0969da] px-1 text-[10px] text-white">Drop</span>}
                </span>
              </td>
              <td className="px-2 py-[3px] text-right font-mono">{entry.isDir ? '-' : formatRemoteSize(entry.size)}</td>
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
