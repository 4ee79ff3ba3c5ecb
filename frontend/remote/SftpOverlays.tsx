// What the file manager shows over its list: the context menu of an item, the item form and the progress of a
// transfer.
import { useRef } from 'react';
import { X } from 'lucide-react';
import { DialogFrame, type SftpFileEntry, showToast, useMenuKeys } from './deps';
import { formatRemoteSize } from './sftpModel';
import type { ActiveTransfer } from './useSftp';
import type { DialogState, DialogType } from './useSftpItemDialog';

/** The file manager's colours for the current theme. */
export interface SftpColors {
  bgMain: string;
  bgSub: string;
  borderCol: string;
  textPrimary: string;
  textSecondary: string;
}

const DIALOG_TITLES: Record<DialogType, string> = {
  newFolder: 'Create New Folder',
  newFile: 'Create New File',
  rename: 'Rename Item',
  chmod: 'Change Permissions (chmod)',
};

export function SftpContextMenu({
  menu,
  colors,
  onClose,
  onOpenInEditor,
  onDownload,
  onDelete,
  openDialog,
}: {
  menu: { x: number; y: number; item: SftpFileEntry };
  colors: SftpColors;
  onClose: () => void;
  onOpenInEditor: (path: string) => void;
  onDownload: (item: SftpFileEntry) => unknown;
  onDelete: (item: SftpFileEntry) => unknown;
  openDialog: (type: DialogType, item?: SftpFileEntry, value?: string) => void;
}) {
  const item = menu.item;
  const box = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(box, onClose);
  return (
    <div
      ref={box}
      onKeyDown={onKeyDown}
      className="fixed z-50 min-w-[180px] rounded-md border py-1 text-[12px] shadow-lg"
      role="menu"
      aria-label="File actions"
      data-testid="sftp-menu"
      style={{ left: menu.x, top: menu.y, background: colors.bgSub, borderColor: colors.borderCol }}
      onClick={(e) => e.stopPropagation()}
    >
      {(() => {
        const run = (fn: () => void) => () => {
          fn();
          onClose();
        };
        const cls = 'block w-full px-3 py-1 text-left hover:bg-[var(--bg-hover)]';
        return (
          <>
            {!item.isDir && (
              <button className={cls} role="menuitem" tabIndex={-1} onClick={run(() => onOpenInEditor(item.path))}>
                Open in Editor
              </button>
            )}
            <button className={cls} role="menuitem" tabIndex={-1} onClick={run(() => void onDownload(item))}>
              {item.isDir ? 'Download as ZIP' : 'Download File'}
            </button>
            <button
              className={cls}
              role="menuitem"
              tabIndex={-1}
              onClick={run(() => {
                void navigator.clipboard
                  ?.writeText(item.path)
                  .then(() => showToast('Path copied to clipboard', 'success'));
              })}
            >
              Copy Path
            </button>
            <div className="my-1 border-t" style={{ borderColor: colors.borderCol }} />
            <button
              className={cls}
              role="menuitem"
              tabIndex={-1}
              onClick={run(() => openDialog('rename', item, item.name))}
            >
              Rename
            </button>
            <button
              className={cls}
              role="menuitem"
              tabIndex={-1}
              onClick={run(() => openDialog('chmod', item, item.octalPerm || '0644'))}
            >
              Permissions (chmod)
            </button>
            <div className="my-1 border-t" style={{ borderColor: colors.borderCol }} />
            <button
              className={`${cls} text-[#cf222e]`}
              role="menuitem"
              tabIndex={-1}
              onClick={run(() => onDelete(item))}
            >
              Delete
            </button>
          </>
        );
      })()}
    </div>
  );
}

export function SftpItemDialog({
  dialog,
  value,
  colors,
  onChange,
  onClose,
  onSubmit,
}: {
  dialog: DialogState;
  value: string;
  colors: SftpColors;
  onChange: (value: string) => void;
  onClose: () => void;
  onSubmit: () => void;
}) {
  return (
    <DialogFrame
      bare
      title={DIALOG_TITLES[dialog.type]}
      onClose={onClose}
      onBackdrop={onClose}
      onSubmit={onSubmit}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      className="w-[360px] rounded-md border p-4 text-[12px] shadow-xl"
      style={{ background: colors.bgMain, borderColor: colors.borderCol }}
    >
      <div className="mb-2 text-[13px] font-semibold">{DIALOG_TITLES[dialog.type]}</div>
      <input
        autoFocus
        className="w-full rounded border bg-transparent px-2 py-1"
        style={{ borderColor: colors.borderCol }}
        placeholder={dialog.type === 'chmod' ? 'e.g. 755 or 644' : 'Enter name...'}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        data-testid="sftp-dialog-input"
      />
      <div className="mt-3 flex justify-end gap-2">
        <button type="button" className="rounded px-3 py-1 hover:bg-[var(--bg-hover)]" onClick={() => onClose()}>
          Cancel
        </button>
        <button type="submit" className="rounded bg-[#0969da] px-3 py-1 text-white">
          Confirm
        </button>
      </div>
    </DialogFrame>
  );
}

export function TransferProgress({
  transfer,
  minimized,
  setMinimized,
  onCancel,
}: {
  transfer: ActiveTransfer;
  minimized: boolean;
  setMinimized: (v: boolean) => void;
  onCancel: () => void;
}) {
  const label = `${transfer.type === 'upload' ? 'Uploading' : 'Downloading'} ${transfer.currentName}`;
  if (minimized) {
    return (
      <button
        className="absolute bottom-3 right-3 z-20 rounded-full bg-[#0969da] px-3 py-1 text-[11px] text-white shadow"
        onClick={() => setMinimized(false)}
        data-testid="transfer-pill"
      >{`${transfer.percent ?? 0}% · ${transfer.currentName}`}</button>
    );
  }
  return (
    <div
      className="absolute bottom-3 right-3 z-20 w-[300px] rounded-md border border-[var(--border)] bg-[var(--bg-panel)] p-3 text-[12px] shadow-lg"
      data-testid="transfer-progress"
    >
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-semibold">{label}</span>
        <button title="Minimize" onClick={() => setMinimized(true)}>
          –
        </button>
      </div>
      <div className="mt-1 text-[11px] text-[var(--text-muted)]">
        {`File ${transfer.currentIndex} of ${transfer.total} · ${formatRemoteSize(transfer.transferredBytes)}` +
          (transfer.totalBytes ? ` / ${formatRemoteSize(transfer.totalBytes)}` : '')}
      </div>
      <div className="mt-2 h-[6px] overflow-hidden rounded bg-[var(--bg-hover)]">
        <div className="h-full bg-[#0969da]" style={{ width: `${transfer.percent ?? 0}%` }} />
      </div>
      <button className="mt-2 flex items-center gap-1 text-[11px] text-[#cf222e]" onClick={onCancel}>
        <X size={12} /> Cancel
      </button>
    </div>
  );
}
