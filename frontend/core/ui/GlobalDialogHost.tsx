import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertCircle, AlertTriangle, Loader2 } from 'lucide-react';
import { listen } from '../events/names';
import { isPinProtectionActive, requirePin } from '../pin/store';
import { PinVerificationModal } from '../pin/PinVerificationModal';
import { Layer } from './layers';
import { DialogCloseButton, DialogFrame } from './DialogFrame';
import type { ConfirmRequest, ErrorDetail, LoaderDetail } from './types';

import { clip } from './text';

/** The action description shown in the PIN dialog for a confirmation. */
export function confirmActionDescription(req: ConfirmRequest): string {
  const what = req.itemName || req.message;
  return req.title ? `${req.title}: ${what}` : what;
}

/** Whether confirming this request needs the PIN first (red look alone does not). */
export function confirmNeedsPin(req: ConfirmRequest): boolean {
  return (req.isDanger === true || req.isDestructive === true) && isPinProtectionActive();
}

const card = {
  background: 'var(--overlay-surface)',
  color: 'var(--overlay-text)',
  borderColor: 'var(--overlay-border)',
  boxShadow: 'var(--overlay-shadow)',
} as const;

/**
 * Answers "zorva-loader", "zorva-confirm" and "zorva-error" (one of each at a time, the latest winning)
 * and hosts the PIN dialog.
 */
export function GlobalDialogHost() {
  const [loader, setLoader] = useState<LoaderDetail>({ open: false });
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<ErrorDetail | null>(null);
  const [copied, setCopied] = useState(false);
  const confirmRef = useRef<ConfirmRequest | null>(null);
  const errorRef = useRef<ErrorDetail | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pinOpenRef = useRef(false);

  const showConfirm = (req: ConfirmRequest | null) => {
    confirmRef.current = req;
    setConfirm(req);
  };
  const showErrorDialog = (detail: ErrorDetail | null) => {
    errorRef.current = detail;
    setError(detail);
  };

  useEffect(() => {
    const offs = [
      listen('zorva-loader', (d) => {
        if (d) setLoader(d);
      }),
      listen('zorva-confirm', (d) => {
        if (!d) return;
        showConfirm(d);
        setBusy(false);
      }),
      listen('zorva-error', (d) => {
        if (!d) return;
        showErrorDialog(d);
        setCopied(false);
      }),
    ];
    return () => {
      offs.forEach((off) => off());
      clearTimeout(copiedTimer.current);
    };
  }, []);

  const closeError = useCallback(() => {
    const current = errorRef.current;
    showErrorDialog(null);
    clearTimeout(copiedTimer.current);
    setCopied(false);
    current?.onClose?.();
  }, []);

  const cancelConfirm = useCallback(() => {
    const current = confirmRef.current;
    if (!current) return;
    showConfirm(null);
    setBusy(false);
    current.onCancel?.();
  }, []);

  const runExtraAction = () => {
    const current = confirmRef.current;
    if (!current?.extraAction || busy) return;
    showConfirm(null);
    current.extraAction.onClick();
  };

  const runConfirmStep = async (req: ConfirmRequest) => {
    if (confirmRef.current !== req) return; // cancelled or replaced meanwhile
    setBusy(true);
    try {
      await req.onConfirm();
      if (confirmRef.current === req) showConfirm(null);
    } catch (err) {
      if (confirmRef.current === req) showConfirm(null);
      const e = err instanceof Error ? err : null;
      showErrorDialog({
        title: 'Operation Failed',
        message: e?.message || (typeof err === 'string' && err) || 'An unexpected error occurred during execution.',
        detail: e?.stack,
      });
      setCopied(false);
    } finally {
      if (confirmRef.current === req || confirmRef.current === null) setBusy(false);
    }
  };

  const onConfirmClick = () => {
    const req = confirmRef.current;
    if (!req || busy) return;
    if (confirmNeedsPin(req)) {
      requirePin({
        title: 'Authorize High-Risk Action',
        actionDescription: confirmActionDescription(req),
        onVerified: () => runConfirmStep(req),
      });
      return;
    }
    void runConfirmStep(req);
  };

  // Escape: the error first, else the confirmation. The PIN dialog is never closed by Escape, and
  // nothing beneath it reacts while it is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || pinOpenRef.current) return;
      if (errorRef.current) {
        e.preventDefault();
        closeError();
      } else if (confirmRef.current) {
        e.preventDefault();
        cancelConfirm();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeError, cancelConfirm]);

  const copyError = async () => {
    if (!error) return;
    const text = [error.title, error.message, error.detail].filter((p) => p).join('\n\n');
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), 2000);
    } catch {
      /* a clipboard failure is ignored */
    }
  };

  const danger = confirm ? confirm.isDanger !== false : true;
  const accent = danger ? 'var(--accent-danger)' : 'var(--accent-info)';

  return (
    <>
      {confirm ? (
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
      ) : null}

      {error ? (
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
      ) : null}

      {loader.open ? (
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
      ) : null}

      <PinVerificationModal
        onOpenChange={(open) => {
          pinOpenRef.current = open;
        }}
      />
    </>
  );
}
