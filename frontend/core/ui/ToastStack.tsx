import { useEffect, useRef, useState } from 'react';
import { AlertCircle, AlertTriangle, CheckCircle2, Info, X } from 'lucide-react';
import { listen } from '../events/names';
import { Layer } from './layers';
import type { ToastDetail } from './types';

export const DEFAULT_TOAST_MS = 3500;

interface Shown {
  key: number;
  toast: ToastDetail;
}

const LOOK: Record<string, { colour: string; Icon: typeof Info }> = {
  success: { colour: 'var(--accent-success)', Icon: CheckCircle2 },
  error: { colour: 'var(--accent-danger)', Icon: AlertCircle },
  warning: { colour: 'var(--accent-warning)', Icon: AlertTriangle },
  info: { colour: 'var(--accent-info)', Icon: Info },
};

/** Answers "zorva-toast": a column of toasts at the top right, each removed after its duration, in a live
 *  region that a screen reader hears as the toasts arrive. */
export function ToastStack() {
  const [toasts, setToasts] = useState<Shown[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());
  const nextKey = useRef(1);

  useEffect(() => {
    const pending = timers.current;
    const off = listen('zorva-toast', (toast) => {
      if (!toast) return;
      const key = nextKey.current++;
      setToasts((list) => [...list, { key, toast }]);
      const life = toast.duration && toast.duration > 0 ? toast.duration : DEFAULT_TOAST_MS;
      pending.set(
        key,
        setTimeout(() => {
          pending.delete(key);
          setToasts((list) => list.filter((t) => t.key !== key));
        }, life),
      );
    });
    return () => {
      off();
      pending.forEach((t) => clearTimeout(t));
      pending.clear();
    };
  }, []);

  const dismiss = (key: number) => {
    const t = timers.current.get(key);
    if (t) clearTimeout(t);
    timers.current.delete(key);
    setToasts((list) => list.filter((s) => s.key !== key));
  };

  // The live region stays mounted while empty: a reader that ignores text arriving together with its
  // region would miss the first toast otherwise.
  return (
    <div
      className="pointer-events-none fixed top-4 right-4 flex flex-col gap-2"
      style={{ zIndex: Layer.toast }}
      aria-live="polite"
      data-testid="toast-stack"
      data-dialog-exempt
    >
      {toasts.map(({ key, toast }) => {
        const { colour, Icon } = LOOK[toast.type] ?? LOOK.info;
        return (
          <div
            key={key}
            role="status"
            data-toast-type={toast.type}
            className="pointer-events-auto flex max-w-[380px] min-w-[260px] items-start gap-2 rounded-md border px-3 py-2 text-[13px]"
            style={{
              background: 'var(--overlay-surface)',
              color: 'var(--overlay-text)',
              borderColor: 'var(--overlay-border)',
              borderLeft: `4px solid ${colour}`,
              boxShadow: 'var(--overlay-shadow)',
            }}
          >
            <Icon size={16} style={{ color: colour, flexShrink: 0, marginTop: 2 }} aria-hidden />
            <div className="min-w-0 flex-1 break-words whitespace-pre-wrap">
              {toast.title ? <div className="font-semibold">{toast.title}</div> : null}
              <div>{toast.message}</div>
            </div>
            <button
              type="button"
              aria-label="Close"
              onClick={() => dismiss(key)}
              className="shrink-0 rounded p-0.5 opacity-60 hover:opacity-100"
            >
              <X size={14} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
