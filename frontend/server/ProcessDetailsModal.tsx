// The details of one server process: its fields, the full query with a copy button, and killing it.
import { useEffect, useState } from 'react';
import { Check, Copy, Skull, X } from 'lucide-react';
import { DialogFrame, type ServerProcess, showToast } from './deps';
import { isLongRunning } from './monitorModel';
import { GREEN, RED, copyText, type Palette } from './monitorPalette';

export function ProcessDetailsModal({
  process,
  killing,
  onClose,
  onKill,
  isDark,
  borderCol,
  textPrimary,
  textSecondary,
}: Palette & {
  process: ServerProcess;
  killing: boolean;
  onClose: () => void;
  onKill: (id: string | number) => void;
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  const info = process.info ? String(process.info) : '';
  const long = isLongRunning(process);
  const copy = async () => {
    if (await copyText(info)) {
      showToast('SQL statement copied to clipboard', 'success');
      setCopied(true);
    } else showToast('Failed to copy SQL statement', 'error');
  };
  const copyButton = (
    <button
      type="button"
      title="Copy full SQL query"
      onClick={() => void copy()}
      className="flex items-center gap-1 rounded border px-2 py-0.5 text-[12px]"
      style={{ borderColor: borderCol }}
    >
      {copied ? <Check size={12} color={GREEN} /> : <Copy size={12} />} {copied ? 'Copied!' : 'Copy Query'}
    </button>
  );
  const box = (label: string, value: string, red = false) => (
    <div className="flex-1 rounded border px-3 py-2" style={{ borderColor: borderCol }}>
      <div className="text-[11px]" style={{ color: textSecondary }}>
        {label}
      </div>
      <div className="truncate font-semibold" style={{ color: red ? RED : textPrimary }}>
        {value}
      </div>
    </div>
  );
  return (
    <DialogFrame
      bare
      title={`Process Details #${process.id}`}
      onClose={onClose}
      overlayClassName="fixed inset-0 z-[60] flex items-center justify-center"
      overlayStyle={{ background: 'var(--overlay-backdrop, rgba(0,0,0,0.4))' }}
      className="flex max-h-[80vh] w-[720px] flex-col rounded-lg border shadow-xl"
      style={{ borderColor: borderCol, background: isDark ? '#0d1117' : '#ffffff', color: textPrimary }}
    >
      <div className="flex items-center border-b px-4 py-2" style={{ borderColor: borderCol }}>
        <h2 className="flex-1 font-semibold">{`Process Details #${process.id}`}</h2>
        <button type="button" aria-label="Close details" title="Close details" data-dialog-close onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="flex min-h-0 flex-col gap-3 overflow-auto p-4">
        <div className="flex gap-3">
          {box('User', String(process.user ?? ''))}
          {box('Database', process.db ? String(process.db) : '-')}
          {box('Execution Time', `${String(process.time ?? 0)}s`, long)}
        </div>
        <div className="flex items-center">
          <span className="flex-1 font-semibold">Current SQL Statement</span>
          {info ? copyButton : null}
        </div>
        <pre
          className="max-h-[300px] select-text overflow-auto whitespace-pre-wrap rounded border p-3 font-mono text-[12px]"
          style={{ borderColor: borderCol }}
        >
          {info || '/* Idle connection - no statement active */'}
        </pre>
      </div>
      <div className="flex items-center gap-2 border-t px-4 py-2" style={{ borderColor: borderCol }}>
        {info ? copyButton : null}
        <span className="flex-1" />
        <button
          type="button"
          disabled={killing}
          onClick={() => onKill(process.id)}
          className="flex items-center gap-1 rounded px-3 py-1 text-white disabled:opacity-50"
          style={{ background: RED }}
        >
          <Skull size={13} /> Kill This Process
        </button>
        <button type="button" onClick={onClose} className="rounded border px-3 py-1" style={{ borderColor: borderCol }}>
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
