// The three dialogs of the workspace's global services as they look: the confirmation, the error and the
// loader overlay. GlobalDialogHost holds their state and hands each what it shows and what it does.
import { AlertCircle, AlertTriangle, Loader2 } from 'lucide-react';
import { Layer } from './layers';
import { DialogCloseButton, DialogFrame } from './DialogFrame';
import type { ConfirmRequest, ErrorDetail, LoaderDetail } from './types';
import { clip } from './text';

const card = {
  background: 'var(--overlay-surface)',
  color: 'var(--overlay-text)',
  borderColor: 'var(--overlay-border)',
  boxShadow: 'var(--overlay-shadow)',
} as const;

export function ConfirmDialog({
  confirm,
  busy,
  cancelConfirm,
  runExtraAction,
  onConfirmClick,
}: {
  confirm: ConfirmRequest;
  busy: boolean;
  cancelConfirm: () => void;
  runExtraAction: () => void;
  onConfirmClick: () => void;
}) {
  const danger = confirm.isDanger !== false;
  const accent = danger ? 'var(--accent-danger)' : 'var(--accent-info)';
  return (
    <DialogFrame
      bare
      title={confirm.title || 'Confirmation'}
      labelledBy="zorva-confirm-title"
      onClose={cancelConfirm}
      onBackdrop={cancelConfirm}
      overlayClassName="fixed inset-0 flex items-center justify-center"
      overlayStyle={{ zIndex: Layer.confirm, background: 'var(--overlay-backdrop)' }}
      className="w-[440px] max-w-[92vw] rounded-lg border text-[13px]"
      style={card}
      initialFocus="[data-confirm-cancel]"
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <AlertTriangle
          size={16}
          aria-hidden
          style={{ color: danger ? 'var(--accent-danger)' : 'var(--accent-amber)' }}
        />
        <h2 id="zorva-confirm-title" className="flex-1 font-semibold">
          {confirm.title || 'Confirmation'}
        </h2>
        <DialogCloseButton onClick={cancelConfirm} disabled={busy} />
      </div>
      <div className="flex flex-col gap-2 px-4 py-3">
        <div className="max-h-[140px] overflow-auto break-words whitespace-pre-wrap" data-testid="confirm-message">
          {clip(confirm.message, 250)}
        </div>
        {confirm.itemName ? (
          <div
            className="max-h-[75px] overflow-auto rounded border px-2 py-1 font-mono break-all"
            style={{ color: accent, borderColor: 'var(--overlay-border)', background: 'var(--overlay-box)' }}
            data-testid="confirm-item"
          >
            {clip(confirm.itemName, 120)}
          </div>
        ) : null}
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <button
          type="button"
          disabled={busy}
          data-confirm-cancel
          onClick={cancelConfirm}
          className="rounded border px-3 py-1.5 disabled:opacity-50"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          {confirm.cancelLabel || 'Cancel'}
        </button>
        {confirm.extraAction ? (
          <button
            type="button"
            disabled={busy}
            onClick={runExtraAction}
            className="rounded border px-3 py-1.5 disabled:opacity-50"
            style={{ borderColor: 'var(--overlay-border)' }}
          >
            {confirm.extraAction.label}
          </button>
        ) : null}
        <button
          type="button"
          onClick={onConfirmClick}
          disabled={busy}
          className="flex items-center gap-1.5 rounded px-3 py-1.5 font-medium disabled:opacity-70"
          style={{ background: accent, color: 'var(--accent-on)' }}
        >
          {busy ? (
            <>
              <Loader2 size={14} className="zorva-spin" aria-hidden />
              Processing...
            </>
          ) : (
            confirm.confirmLabel || 'Confirm'
          )}
        </button>
      </div>
    </DialogFrame>
  );
}

export function ErrorDialog({
  error,
  copied,
  copyError,
  closeError,
}: {
  error: ErrorDetail;
  copied: boolean;
  copyError: () => Promise<void>;
  closeError: () => void;
}) {
  return (
    <DialogFrame
      bare
      role="alertdialog"
      title={error.title || 'Error'}
      labelledBy="zorva-error-title"
      onClose={closeError}
      onBackdrop={closeError}
      overlayClassName="fixed inset-0 flex items-center justify-center"
      overlayStyle={{ zIndex: Layer.error, background: 'var(--overlay-backdrop)' }}
      className="w-[480px] max-w-[92vw] rounded-lg border text-[13px]"
      style={card}
      initialFocus="[data-error-ok]"
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <AlertCircle size={16} aria-hidden style={{ color: 'var(--accent-danger)' }} />
        <h2 id="zorva-error-title" className="flex-1 font-semibold" style={{ color: 'var(--accent-danger)' }}>
          {error.title || 'Error'}
        </h2>
        <DialogCloseButton onClick={closeError} />
      </div>
      <div className="flex flex-col gap-2 px-4 py-3">
        <div className="break-words whitespace-pre-wrap" data-testid="error-message">
          {error.message}
        </div>
        {error.detail ? (
          <pre
            className="max-h-[140px] overflow-auto rounded border px-2 py-1 font-mono text-[11px] whitespace-pre-wrap"
            style={{ background: 'var(--overlay-box)', borderColor: 'var(--overlay-border)' }}
          >
            {error.detail}
          </pre>
        ) : null}
      </div>
      <div
        className="flex items-center justify-between border-t px-4 py-3"
        style={{ borderColor: 'var(--overlay-border)' }}
      >
        <button
          type="button"
          onClick={copyError}
          className="rounded border px-3 py-1.5"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          {copied ? 'Copied!' : 'Copy Error'}
        </button>
        <button
          type="button"
          data-error-ok
          onClick={closeError}
          className="rounded px-4 py-1.5 font-medium"
          style={{ background: 'var(--accent-info)', color: 'var(--accent-on)' }}
        >
          OK
        </button>
      </div>
    </DialogFrame>
  );
}

export function LoaderOverlay({ loader }: { loader: LoaderDetail }) {
  return (
    <div
      className="fixed inset-0 flex items-center justify-center backdrop-blur-sm"
      style={{ zIndex: Layer.loader, background: 'var(--overlay-backdrop)' }}
      data-testid="loader-overlay"
      data-dialog-exempt
      aria-busy="true"
    >
      <div
        className="flex min-w-[260px] flex-col items-center gap-2 rounded-lg border px-6 py-5 text-[13px]"
        style={card}
      >
        <Loader2 size={28} className="zorva-spin" style={{ color: 'var(--accent-info)' }} aria-hidden />
        <div className="font-semibold">{loader.title || 'Executing Action...'}</div>
        {loader.message ? <div style={{ color: 'var(--overlay-muted)' }}>{loader.message}</div> : null}
      </div>
    </div>
  );
}
