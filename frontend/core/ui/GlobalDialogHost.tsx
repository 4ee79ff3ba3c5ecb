// The workspace's global dialogs: a confirmation, an error and a loader, each opened by its window event,
// and the PIN dialog. The state and the order of Escape live here; GlobalDialogs draws them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen } from '../events/names';
import { isPinProtectionActive, requirePin } from '../pin/store';
import { PinVerificationModal } from '../pin/PinVerificationModal';
import { ConfirmDialog, ErrorDialog, LoaderOverlay } from './GlobalDialogs';
import type { ConfirmRequest, ErrorDetail, LoaderDetail } from './types';

/** The action description shown in the PIN dialog for a confirmation. */
export function confirmActionDescription(req: ConfirmRequest): string {
  const what = req.itemName || req.message;
  return req.title ? `${req.title}: ${what}` : what;
}

/** Whether confirming this request needs the PIN first (red look alone does not). */
export function confirmNeedsPin(req: ConfirmRequest): boolean {
  return (req.isDanger === true || req.isDestructive === true) && isPinProtectionActive();
}

/** The error dialog's content, and its Copy Error button's short-lived "Copied!". */
function useErrorDialog() {
  const [error, setError] = useState<ErrorDetail | null>(null);
  const [copied, setCopied] = useState(false);
  const errorRef = useRef<ErrorDetail | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const showError = useCallback((detail: ErrorDetail) => {
    errorRef.current = detail;
    setError(detail);
    setCopied(false);
  }, []);

  const closeError = useCallback(() => {
    const current = errorRef.current;
    errorRef.current = null;
    setError(null);
    clearTimeout(copiedTimer.current);
    setCopied(false);
    current?.onClose?.();
  }, []);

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

  return { error, errorRef, copied, showError, closeError, copyError };
}

/**
 * The confirmation: its request, whether its action is running, and its buttons. A dangerous action asks
 * for the PIN first when PIN protection is on; an action that throws ends in the error dialog.
 */
function useConfirmDialog(showError: (detail: ErrorDetail) => void) {
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [busy, setBusy] = useState(false);
  const confirmRef = useRef<ConfirmRequest | null>(null);

  const showConfirm = useCallback((req: ConfirmRequest | null) => {
    confirmRef.current = req;
    setConfirm(req);
  }, []);

  const askConfirm = useCallback(
    (req: ConfirmRequest) => {
      showConfirm(req);
      setBusy(false);
    },
    [showConfirm],
  );

  const cancelConfirm = useCallback(() => {
    const current = confirmRef.current;
    if (!current) return;
    showConfirm(null);
    setBusy(false);
    current.onCancel?.();
  }, [showConfirm]);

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
      showError({
        title: 'Operation Failed',
        message: e?.message || (typeof err === 'string' && err) || 'An unexpected error occurred during execution.',
        detail: e?.stack,
      });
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

  return { confirm, confirmRef, busy, askConfirm, cancelConfirm, runExtraAction, onConfirmClick };
}

/**
 * Answers "zorva-loader", "zorva-confirm" and "zorva-error" (one of each at a time, the latest winning)
 * and hosts the PIN dialog.
 */
export function GlobalDialogHost() {
  const [loader, setLoader] = useState<LoaderDetail>({ open: false });
  const pinOpenRef = useRef(false);
  const { error, errorRef, copied, showError, closeError, copyError } = useErrorDialog();
  const { confirm, confirmRef, busy, askConfirm, cancelConfirm, runExtraAction, onConfirmClick } =
    useConfirmDialog(showError);

  useEffect(() => {
    const offs = [
      listen('zorva-loader', (d) => {
        if (d) setLoader(d);
      }),
      listen('zorva-confirm', (d) => {
        if (d) askConfirm(d);
      }),
      listen('zorva-error', (d) => {
        if (d) showError(d);
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [askConfirm, showError]);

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
  }, [closeError, cancelConfirm, errorRef, confirmRef]);

  return (
    <>
      {confirm ? (
        <ConfirmDialog
          confirm={confirm}
          busy={busy}
          cancelConfirm={cancelConfirm}
          runExtraAction={runExtraAction}
          onConfirmClick={onConfirmClick}
        />
      ) : null}
      {error ? <ErrorDialog error={error} copied={copied} copyError={copyError} closeError={closeError} /> : null}
      {loader.open ? <LoaderOverlay loader={loader} /> : null}
      <PinVerificationModal
        onOpenChange={(open) => {
          pinOpenRef.current = open;
        }}
      />
    </>
  );
}
