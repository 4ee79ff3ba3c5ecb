// Confirmation before a text with modifying statements runs; the PIN for destructive ones.
import { useEffect } from 'react';
import { AlertTriangle, X } from 'lucide-react';
import { DialogFrame, destructiveHits, type ModifyingOp, isPinProtectionActive, requirePin } from '../deps';

interface Props {
  isOpen: boolean;
  ops: ModifyingOp[];
  targetQuery: string;
  database?: string;
  isDark?: boolean;
  isProduction?: boolean;
  connectionName?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

const CHIP: Record<ModifyingOp, string> = {
  DELETE: 'bg-red-600',
  TRUNCATE: 'bg-red-600',
  DROP: 'bg-red-600',
  ALTER: 'bg-purple-600',
  UPDATE: 'bg-amber-500',
  INSERT: 'bg-blue-600',
  REPLACE: 'bg-red-600',
  RENAME: 'bg-red-600',
  'LOAD DATA': 'bg-red-600',
  PREPARE: 'bg-red-600',
  EXECUTE: 'bg-red-600',
  'VACUUM INTO': 'bg-red-600',
  ATTACH: 'bg-red-600',
};

export function pinActionDescription(ops: readonly string[], database?: string): string {
  return `Execute ${ops.join(', ')} query on database "${database || 'current database'}"`;
}

export default function ConfirmQueryModal({
  isOpen,
  ops,
  targetQuery,
  database,
  isProduction,
  connectionName,
  onConfirm,
  onCancel,
}: Props) {
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onCancel();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onCancel]);
  if (!isOpen) return null;

  const execute = () => {
    if (destructiveHits(ops).length > 0 && isPinProtectionActive()) {
      requirePin({
        title: 'Authorize Destructive Query Execution',
        actionDescription: pinActionDescription(ops, database),
        onVerified: onConfirm,
      });
      return;
    }
    onConfirm();
  };
  const preview = targetQuery.length > 250 ? `${targetQuery.slice(0, 250)}...` : targetQuery;
  return (
    <DialogFrame
      bare
      role="alertdialog"
      title="Confirm Query Execution"
      onClose={onCancel}
      onBackdrop={onCancel}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      overlayTestId="confirm-query-modal"
      className="w-[560px] rounded-lg border border-[var(--border)] bg-[var(--bg-window)] p-4 text-sm text-[var(--text-main)] shadow-xl"
    >
      <div className="mb-3 flex items-center gap-2">
        <AlertTriangle className="text-amber-500" size={18} />
        <strong>Confirm Query Execution</strong>
        <button className="ml-auto" onClick={onCancel} aria-label="Close" title="Close" data-dialog-close>
          <X size={14} />
        </button>
      </div>
      {isProduction && (
        <div className="mb-3 rounded border border-red-600 bg-red-600/10 p-2 text-red-600">
          <div className="font-bold">⚠️ PRODUCTION ENVIRONMENT DETECTED</div>
          <div>
            Connected to {connectionName || 'Production'}. This database contains live user data. Any modification,
            truncation, or drop cannot be undone!
          </div>
        </div>
      )}
      <p className="mb-2">
        You are about to execute a statement containing modifying operations on{' '}
        <strong>{database || 'current database'}</strong>:
      </p>
      <div className="mb-2 flex gap-1">
        {ops.map((op) => (
          <span key={op} className={`rounded px-2 py-0.5 text-xs font-semibold text-white ${CHIP[op]}`}>
            {op}
          </span>
        ))}
      </div>
      <pre className="mb-2 max-h-40 overflow-auto whitespace-pre-wrap rounded bg-[var(--bg-card)] p-2 font-mono text-xs">
        {preview}
      </pre>
      <p className="mb-3 text-xs text-[var(--text-muted)]">
        This action may permanently modify or remove records. Please verify before executing.
      </p>
      <div className="flex justify-end gap-2">
        <button className="rounded border border-[var(--border)] px-3 py-1" onClick={onCancel}>
          Cancel (Esc)
        </button>
        <button className="rounded bg-red-600 px-3 py-1 text-white" onClick={execute}>
          Execute Statement
        </button>
      </div>
    </DialogFrame>
  );
}
