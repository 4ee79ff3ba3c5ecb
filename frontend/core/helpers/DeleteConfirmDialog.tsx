import { useEffect, useRef } from 'react';
import { AlertTriangle, Loader2, Trash2 } from 'lucide-react';
import { isPinProtectionActive, requirePin } from '../pin/store';
import { Layer } from '../ui/layers';
import { DialogCloseButton, DialogFrame } from '../ui/DialogFrame';
import { clip } from '../ui/text';

export interface DeleteConfirmDialogProps {
  isOpen: boolean;
  title: string;
  itemName: string;
  itemType?: string;
  description?: string;
  confirmLabel?: string;
  isLoading?: boolean;
  onConfirm: () => unknown;
  onClose: () => void;
}

const DEFAULT_DESCRIPTION =
  'This profile and all associated local metadata will be removed. This action cannot be undone.';

/** The shared red delete confirmation, PIN-guarded. Its owner closes it. */
export function DeleteConfirmDialog({
  isOpen,
  title,
  itemName,
  itemType = 'connection',
  description,
  confirmLabel = 'Delete',
  isLoading = false,
  onConfirm,
  onClose,
}: DeleteConfirmDialogProps) {
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen]);

  if (!isOpen) return null;

  const confirm = () => {
    if (isLoading) return;
    if (isPinProtectionActive()) {
      requirePin({
        title: `Authorize: ${title}`,
        actionDescription: `${title} on ${itemType} "${itemName}"`,
        onVerified: onConfirm,
      });
    } else {
      void onConfirm();
    }
  };

  return (
    <DialogFrame
      bare
      title={title}
      labelledBy="zorva-delete-title"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 flex items-center justify-center"
      overlayStyle={{ zIndex: Layer.modal, background: 'var(--overlay-backdrop)' }}
      initialFocus="[data-delete-cancel]"
      className="w-[440px] max-w-[92vw] rounded-lg border text-[13px]"
      style={{
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
        borderColor: 'var(--overlay-border)',
        boxShadow: 'var(--overlay-shadow)',
      }}
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <span
          className="flex h-7 w-7 items-center justify-center rounded-full"
          style={{ background: 'var(--accent-danger)' }}
        >
          <AlertTriangle size={14} style={{ color: 'var(--accent-on)' }} aria-hidden />
        </span>
        <h2 id="zorva-delete-title" className="flex-1 font-semibold">
          {title}
        </h2>
        <DialogCloseButton onClick={onClose} disabled={isLoading} />
      </div>
      <div className="flex flex-col gap-2 px-4 py-3">
        <div>Are you sure you want to permanently delete the {itemType}:</div>
        <div
          className="max-h-[75px] overflow-auto rounded border px-2 py-1 font-mono break-all"
          style={{
            color: 'var(--accent-danger)',
            borderColor: 'var(--accent-danger)',
            background: 'var(--overlay-box)',
          }}
          data-testid="delete-item"
        >
          {clip(itemName, 120)}
        </div>
        <div style={{ color: 'var(--overlay-muted)' }}>{description || DEFAULT_DESCRIPTION}</div>
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <button
          type="button"
          disabled={isLoading}
          data-delete-cancel
          onClick={onClose}
          className="rounded border px-3 py-1.5 disabled:opacity-50"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          Cancel
        </button>
        <button
          type="button"
          disabled={isLoading}
          onClick={confirm}
          className="flex items-center gap-1.5 rounded px-3 py-1.5 font-medium disabled:opacity-70"
          style={{ background: 'var(--accent-danger)', color: 'var(--accent-on)' }}
        >
          {isLoading ? <Loader2 size={14} className="zorva-spin" aria-hidden /> : <Trash2 size={14} aria-hidden />}
          {isLoading ? 'Deleting...' : confirmLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
