// What the file manager shows over its list: the context menu of an item, the item form and the progress of a
// transfer.
import { useRef } from 'react';
import { Download, Loader2, Maximize2, Minimize2, Upload, X } from 'lucide-react';
import { DialogFrame, type SftpFileEntry, showToast, useMenuKeys } from './deps';
import { formatTransferBytes, transferProgressLook } from './sftpModel';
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
      // The frame puts the focus in the field once it has noted the opener: a field taking it first, while
      // the menu it was chosen from goes, would leave the focus nowhere to come back to.
      initialFocus='[data-testid="sftp-dialog-input"]'
    >
      <div className="mb-2 text-[13px] font-semibold">{DIALOG_TITLES[dialog.type]}</div>
      <input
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
  const look = transferProgressLook(transfer);
  const Icon = transfer.type === 'upload' ? Upload : Download;
  const place = { bottom: 22, right: 24 } as const;
  if (minimized) {
    return (
      <div
        className="fixed z-40 flex cursor-pointer items-center gap-2 rounded-full bg-[#0969da] px-3 py-1 text-[11px] text-white shadow"
        style={place}
        title="Click to expand transfer details"
        onClick={() => setMinimized(false)}
        data-testid="transfer-pill"
      >
        <Icon size={12} />
        <span className="truncate" style={{ maxWidth: 160 }}>
          {transfer.currentName}
        </span>
        <span>{look.pill}</span>
        <button
          title="Expand Details"
          onClick={(e) => {
            e.stopPropagation();
            setMinimized(false);
          }}
        >
          <Maximize2 size={11} />
        </button>
        <button
          title="Cancel Transfer"
          className="rounded-full bg-[#cf222e] p-[2px]"
          onClick={(e) => {
            e.stopPropagation();
            onCancel();
          }}
        >
          <X size={11} />
        </button>
      </div>
    );
  }
  return (
    <div
      className="fixed z-40 rounded-md border border-[var(--border)] bg-[var(--bg-panel)] p-3 text-[12px] shadow-lg"
      style={{ ...place, width: 380 }}
      data-testid="transfer-progress"
    >
      <div className="flex items-center gap-2">
        <Icon size={14} color="#0969da" />
        <span className="font-semibold">
          {transfer.type === 'upload' ? 'Background Upload' : 'Background Download'}
        </span>
        <span className="rounded bg-[var(--bg-hover)] px-1 text-[10px]">{`${transfer.currentIndex}/${transfer.total}`}</span>
        <span className="flex-1" />
        <button title="Minimize to Pill Badge" onClick={() => setMinimized(true)}>
          <Minimize2 size={12} />
        </button>
        <button title="Cancel Transfer" className="text-[#cf222e]" onClick={onCancel}>
          <X size={12} />
        </button>
      </div>
      <div className="mt-1 flex items-center gap-2 text-[11px]">
        <span className="truncate font-mono" style={{ maxWidth: 220 }} title={transfer.currentName}>
          {transfer.currentName}
        </span>
        <span className="flex-1" />
        {(transfer.totalBytes ?? 0) > 0 && (
          <span className="text-[var(--text-muted)]" data-testid="transfer-bytes">
            {`${formatTransferBytes(transfer.transferredBytes)} / ${formatTransferBytes(transfer.totalBytes)}`}
          </span>
        )}
        <span>{look.card}</span>
      </div>
      <div className="mt-2 h-[6px] overflow-hidden rounded bg-[var(--bg-hover)]">
        <div
          className={`h-full bg-[#0969da]${look.pulse ? ' animate-pulse' : ''}`}
          data-testid="transfer-bar"
          style={{
            width: `${look.width}%`,
            transition: look.pulse ? undefined : 'width 0.25s ease-out',
            animationDuration: look.pulse ? '1.5s' : undefined,
          }}
        />
      </div>
      <div className="mt-2 flex items-center gap-2 text-[11px] text-[var(--text-muted)]">
        <Loader2 size={12} className="animate-spin" />
        <span className="flex-1">Running in background • Free to work</span>
        <button className="text-[#cf222e]" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
