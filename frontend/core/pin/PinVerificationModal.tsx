import { useCallback, useEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { KeyRound, Lock, ShieldAlert } from 'lucide-react';
import { listen } from '../events/names';
import { backendApi } from '../api';
import { Layer } from '../ui/layers';
import { DialogCloseButton, DialogFrame } from '../ui/DialogFrame';
import { loadUserProfile, verifyPin } from './store';
import type { PinRequest } from './types';

const DEFAULT_TITLE = 'Security PIN Verification';
const DEFAULT_WARNING = 'This action is destructive and irreversible.';

/** Fire-and-forget: the guard never waits for the service and works with it down. */
function audit(record: Parameters<typeof backendApi.recordAuditLog>[0]): void {
  try {
    void backendApi.recordAuditLog(record).catch(() => {});
  } catch {
    /* ignored */
  }
}

/**
 * While the dialog is open, Escape neither closes it nor reaches anything beneath (confirmations, delete
 * dialogs, tab panels listening on the window); the field takes the focus shortly after each opening.
 */
function useModalFocus(request: PinRequest | null, inputRef: RefObject<HTMLInputElement | null>) {
  const isOpen = request !== null;
  useEffect(() => {
    if (!isOpen) return;
    const swallow = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', swallow, true);
    return () => window.removeEventListener('keydown', swallow, true);
  }, [isOpen]);

  useEffect(() => {
    if (!request) return;
    const t = setTimeout(() => inputRef.current?.focus(), 50);
    return () => clearTimeout(t);
  }, [request, inputRef]);
}

/** A refused PIN shakes the dialog for 500 ms, then the field takes the focus again. */
function useShake(inputRef: RefObject<HTMLInputElement | null>) {
  const [shakeKey, setShakeKey] = useState(0);
  const [shaking, setShaking] = useState(false);
  useEffect(() => {
    if (shakeKey === 0) return;
    setShaking(true);
    const t = setTimeout(() => {
      setShaking(false);
      inputRef.current?.focus();
    }, 500);
    return () => clearTimeout(t);
  }, [shakeKey, inputRef]);
  const shake = useCallback(() => setShakeKey((k) => k + 1), []);
  const resetShake = useCallback(() => {
    setShakeKey(0);
    setShaking(false);
  }, []);
  return { shaking, shake, resetShake };
}

/** What the PIN is asked for, the warning, the field and its error. */
function PinPrompt({
  request,
  inputRef,
  pin,
  error,
  onPin,
  onEmptyEnter,
}: {
  request: PinRequest;
  inputRef: RefObject<HTMLInputElement | null>;
  pin: string;
  error: string;
  onPin: (pin: string) => void;
  onEmptyEnter: () => void;
}) {
  return (
    <>
      <div>
        <div style={{ color: 'var(--overlay-muted)' }}>Action requiring authorization:</div>
        <div
          className="mt-1 max-h-[75px] overflow-auto rounded border px-2 py-1 break-all whitespace-pre-wrap"
          style={{ background: 'var(--overlay-box)', borderColor: 'var(--overlay-border)' }}
          data-testid="pin-action"
        >
          {request.actionDescription}
        </div>
      </div>
      <div className="flex items-center gap-2" style={{ color: 'var(--accent-danger)' }}>
        <ShieldAlert size={14} aria-hidden />
        <span>{request.warningText || DEFAULT_WARNING}</span>
      </div>
      <label className="flex flex-col gap-1">
        <span className="font-medium">Enter Security PIN</span>
        <span className="relative flex items-center">
          <KeyRound size={14} className="absolute left-2" style={{ color: 'var(--overlay-muted)' }} aria-hidden />
          <input
            ref={inputRef}
            type="password"
            inputMode="numeric"
            autoComplete="off"
            maxLength={8}
            placeholder="••••"
            value={pin}
            onChange={(e) => onPin(e.target.value)}
            onKeyDown={(e) => {
              // Enter on an empty field explains itself (the disabled button would swallow it).
              if (e.key === 'Enter' && pin === '') {
                e.preventDefault();
                onEmptyEnter();
              }
            }}
            className="w-full rounded border py-1.5 pr-2 pl-7 tracking-widest"
            style={{ background: 'var(--overlay-surface)', borderColor: 'var(--overlay-border)', color: 'inherit' }}
            aria-invalid={error !== ''}
          />
        </span>
      </label>
      {error ? (
        <div role="alert" style={{ color: 'var(--accent-danger)' }}>
          {error}
        </div>
      ) : null}
    </>
  );
}

/** Records an attempt: a refused PIN as blocked, an accepted one as the protected action itself. */
function auditAttempt(request: PinRequest, user: string, verified: boolean): void {
  const what = request.actionDescription;
  audit(
    verified
      ? {
          category: 'DANGER',
          action: what,
          target: what,
          user,
          status: 'SUCCESS',
          details: request.warningText || 'Protected action verified with security PIN',
        }
      : {
          category: 'SECURITY',
          action: 'PIN VERIFICATION FAILED',
          target: what,
          user,
          status: 'BLOCKED',
          details: `Incorrect PIN entered for action: ${what}`,
        },
  );
}

export interface PinVerificationModalProps {
  /** Told whenever the dialog opens or closes (the dialog host keeps Escape away from what lies beneath). */
  onOpenChange?: (open: boolean) => void;
}

/** Answers "zorva-request-pin": asks for the PIN, records each attempt, then runs the action. */
export function PinVerificationModal({ onOpenChange }: PinVerificationModalProps) {
  const [request, setRequest] = useState<PinRequest | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [checking, setChecking] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const { shaking, shake, resetShake } = useShake(inputRef);
  const requestRef = useRef<PinRequest | null>(null);
  const openChange = useRef(onOpenChange);
  useEffect(() => {
    openChange.current = onOpenChange;
  });

  const show = (next: PinRequest | null) => {
    requestRef.current = next;
    setRequest(next);
    openChange.current?.(next !== null);
  };

  useEffect(
    () =>
      listen('zorva-request-pin', (detail) => {
        if (!detail) return;
        show(detail);
        setPin('');
        setError('');
        setChecking(false);
        resetShake();
      }),
    [resetShake],
  );

  useModalFocus(request, inputRef);

  if (!request) return null;

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (checking) return;
    const current = request;
    if (pin === '') {
      setError('Please enter your security PIN');
      shake();
      return;
    }
    setChecking(true);
    let ok: boolean;
    try {
      ok = await verifyPin(pin);
    } finally {
      setChecking(false);
    }
    // A newer request replaced this one while the PIN was being checked: it starts afresh.
    if (requestRef.current !== current) return;
    const user = loadUserProfile().name || 'User';
    if (!ok) {
      setError('Incorrect security PIN. Please try again.');
      setPin('');
      shake();
      auditAttempt(current, user, false);
      return;
    }
    setPin('');
    setError('');
    show(null);
    auditAttempt(current, user, true);
    try {
      await current.onVerified();
    } catch (err) {
      console.error('Error executing verified action:', err);
    }
  };

  const cancel = () => {
    const current = request;
    setPin('');
    setError('');
    show(null);
    current.onCancel?.();
  };

  return (
    <DialogFrame
      bare
      title={request.title || DEFAULT_TITLE}
      labelledBy="zorva-pin-title"
      onClose={cancel}
      onEscape={false}
      onBackdrop={cancel}
      onSubmit={() => void submit()}
      overlayClassName="fixed inset-0 flex items-center justify-center"
      overlayStyle={{ zIndex: Layer.pin, background: 'var(--overlay-backdrop)' }}
      initialFocus="input"
      className={`w-[400px] max-w-[92vw] rounded-lg border text-[13px] ${shaking ? 'zorva-shake' : ''}`}
      style={{
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
        borderColor: 'var(--overlay-border)',
        boxShadow: 'var(--overlay-shadow)',
      }}
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <Lock size={16} style={{ color: 'var(--accent-danger)' }} aria-hidden />
        <h2 id="zorva-pin-title" className="flex-1 font-semibold">
          {request.title || DEFAULT_TITLE}
        </h2>
        <DialogCloseButton onClick={cancel} />
      </div>
      <div className="flex flex-col gap-3 px-4 py-3">
        <PinPrompt
          request={request}
          inputRef={inputRef}
          pin={pin}
          error={error}
          onPin={(value) => {
            setPin(value);
            setError('');
          }}
          onEmptyEnter={() => void submit()}
        />
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <button
          type="button"
          onClick={cancel}
          className="rounded border px-3 py-1.5"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          Cancel
        </button>
        <button
          type="submit"
          disabled={checking || pin === ''}
          className="rounded px-3 py-1.5 font-medium disabled:opacity-50"
          style={{ background: 'var(--accent-danger)', color: 'var(--accent-on)' }}
        >
          {checking ? 'Verifying...' : 'Authorize Action'}
        </button>
      </div>
    </DialogFrame>
  );
}
