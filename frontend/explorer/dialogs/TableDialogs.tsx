// Paste / duplicate, rename and maintenance results: they only collect input and
// show results; the caller runs the SQL and passes busy state and errors back in.

import { useEffect, useRef, useState } from 'react';
import { AlertTriangle, Check, CircleAlert, Copy, Loader2, Pen, Wrench, X } from 'lucide-react';
import { DialogFrame } from '../deps';
import { explorerDialogLook, fieldStyle, primaryButton, secondaryButton } from './dialogLook';
import {
  MAINTENANCE_STATUS_TEXT,
  maintenanceStatus,
  messageLooksOk,
  readMaintenanceRow,
  type MaintenanceRow,
} from '../sql/maintenance';

function useCloseKeys(isOpen: boolean, onClose: () => void, alsoEnter: boolean) {
  const ref = useRef(onClose);
  ref.current = onClose;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' || (alsoEnter && e.key === 'Enter')) {
        e.preventDefault();
        ref.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, alsoEnter]);
}

function ErrorBox({ error }: { error?: string | null }) {
  if (!error) return null;
  return (
    <div
      role="alert"
      className="mb-3 flex items-start gap-2 rounded px-3 py-2 text-[12px]"
      style={{ background: '#fee2e2', color: '#b91c1c', border: '1px solid #fca5a5' }}
    >
      <CircleAlert size={14} className="mt-0.5 shrink-0" />
      <span>{error}</span>
    </div>
  );
}

function Header({
  icon,
  title,
  onClose,
  disabled,
}: {
  icon: React.ReactNode;
  title: string;
  onClose: () => void;
  disabled?: boolean;
}) {
  return (
    <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
      {icon}
      <span className="flex-1 font-semibold">{title}</span>
      <button type="button" aria-label="Close" title="Close" data-dialog-close disabled={disabled} onClick={onClose}>
        <X size={14} />
      </button>
    </div>
  );
}

export interface PasteTableDialogProps {
  isOpen: boolean;
  sourceTable: string;
  sourceDb?: string;
  defaultNewName: string;
  defaultWithData?: boolean;
  isLoading?: boolean;
  error?: string | null;
  onConfirm: (newName: string, withData: boolean) => void;
  onClose: () => void;
}

export function PasteTableDialog({
  isOpen,
  sourceTable,
  sourceDb,
  defaultNewName,
  defaultWithData = true,
  isLoading = false,
  error,
  onConfirm,
  onClose,
}: PasteTableDialogProps) {
  const [name, setName] = useState(defaultNewName);
  const [withData, setWithData] = useState(defaultWithData);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isOpen) return;
    setName(defaultNewName);
    setWithData(defaultWithData);
  }, [isOpen, defaultNewName, defaultWithData]);
  useEffect(() => {
    if (isOpen) input.current?.focus();
  }, [isOpen]);
  useCloseKeys(isOpen, onClose, false);
  if (!isOpen) return null;
  const trimmed = name.trim();
  const radio = (value: boolean, label: string) => (
    <label className="flex items-center gap-2 py-0.5" style={{ fontWeight: withData === value ? 600 : 400 }}>
      <input type="radio" name="paste-content" checked={withData === value} onChange={() => setWithData(value)} />
      {label}
    </label>
  );
  return (
    <DialogFrame
      {...explorerDialogLook(440, 9000)}
      title="Paste / Duplicate Table"
      onClose={onClose}
      onBackdrop={onClose}
      testId="paste-table-dialog"
    >
      <Header icon={<Copy size={14} />} title="Paste / Duplicate Table" onClose={onClose} disabled={isLoading} />
      <div className="px-4 py-3">
        <ErrorBox error={error} />
        <div className="mb-1 text-[12px]" style={{ color: 'var(--text-muted)' }}>
          Source Table:
        </div>
        <div className="mb-3 rounded px-2 py-1.5 font-mono" style={{ ...fieldStyle, background: 'var(--bg-subbar)' }}>
          {sourceTable}
          {sourceDb ? ` (${sourceDb})` : ''}
        </div>
        <div className="mb-1 text-[12px]" style={{ color: 'var(--text-muted)' }}>
          Target Table Name:
        </div>
        <input
          ref={input}
          data-testid="paste-table-name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          placeholder="e.g. table_copy"
          className="mb-3 w-full rounded px-2 py-1.5 font-mono"
          style={fieldStyle}
        />
        <div className="mb-1 text-[12px]" style={{ color: 'var(--text-muted)' }}>
          Duplicate Content:
        </div>
        {radio(true, 'Structure and Data (Clone table and copy all records)')}
        {radio(false, 'Structure Only (Empty clone)')}
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button type="button" className={secondaryButton} style={fieldStyle} disabled={isLoading} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className={`${primaryButton} flex items-center gap-1`}
          style={{ background: '#0969da' }}
          disabled={isLoading || trimmed === ''}
          onClick={() => onConfirm(trimmed, withData)}
        >
          <Check size={13} />
          {isLoading ? 'Processing...' : 'Confirm'}
        </button>
      </div>
    </DialogFrame>
  );
}

export interface RenameTableDialogProps {
  isOpen: boolean;
  currentName: string;
  database?: string;
  isLoading?: boolean;
  error?: string | null;
  onConfirm: (newName: string) => void;
  onClose: () => void;
}

export function RenameTableDialog({
  isOpen,
  currentName,
  database,
  isLoading = false,
  error,
  onConfirm,
  onClose,
}: RenameTableDialogProps) {
  const [name, setName] = useState(currentName);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (isOpen) setName(currentName);
  }, [isOpen, currentName]);
  useEffect(() => {
    if (isOpen) input.current?.focus();
  }, [isOpen]);
  useCloseKeys(isOpen, onClose, false);
  if (!isOpen) return null;
  const trimmed = name.trim();
  return (
    <DialogFrame
      {...explorerDialogLook(420, 9000)}
      title="Rename Table"
      onClose={onClose}
      onBackdrop={onClose}
      testId="rename-table-dialog"
    >
      <Header icon={<Pen size={14} />} title="Rename Table" onClose={onClose} disabled={isLoading} />
      <div className="px-4 py-3">
        <ErrorBox error={error} />
        <div className="mb-1 text-[12px]" style={{ color: 'var(--text-muted)' }}>
          Current Table Name:
        </div>
        <div className="mb-3 rounded px-2 py-1.5 font-mono" style={{ ...fieldStyle, background: 'var(--bg-subbar)' }}>
          {currentName}
          {database ? ` (${database})` : ''}
        </div>
        <div className="mb-1 text-[12px]" style={{ color: 'var(--text-muted)' }}>
          New Table Name:
        </div>
        <input
          ref={input}
          data-testid="rename-table-name"
          value={name}
          onChange={(e) => setName(e.target.value)}
          placeholder="Enter new table name"
          className="w-full rounded px-2 py-1.5"
          style={fieldStyle}
        />
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button type="button" className={secondaryButton} style={fieldStyle} disabled={isLoading} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className={primaryButton}
          style={{ background: '#0969da' }}
          disabled={isLoading || trimmed === '' || trimmed === currentName}
          onClick={() => onConfirm(trimmed)}
        >
          {isLoading ? 'Renaming...' : 'Rename'}
        </button>
      </div>
    </DialogFrame>
  );
}

export interface MaintainResultsDialogProps {
  isOpen: boolean;
  tableName: string;
  database: string;
  action: string;
  isLoading?: boolean;
  rows?: MaintenanceRow[];
  duration?: number;
  error?: string | null;
  onClose: () => void;
}

const STATUS_LOOK = {
  success: { color: '#1a7f37', Icon: Check },
  warning: { color: '#b45309', Icon: AlertTriangle },
  failure: { color: '#cf222e', Icon: CircleAlert },
} as const;

export function MaintainResultsDialog({
  isOpen,
  tableName,
  database,
  action,
  isLoading = false,
  rows = [],
  duration,
  error,
  onClose,
}: MaintainResultsDialogProps) {
  useCloseKeys(isOpen, onClose, true);
  if (!isOpen) return null;
  const status = maintenanceStatus(rows);
  const look = STATUS_LOOK[status];
  return (
    <DialogFrame
      {...explorerDialogLook(640, 9000)}
      title={`${action} TABLE Results`}
      onClose={onClose}
      onBackdrop={onClose}
      testId="maintain-results-dialog"
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <Wrench size={14} />
        <div className="flex-1">
          <div className="font-semibold">{action} TABLE Results</div>
          <div className="font-mono text-[11px]" style={{ color: 'var(--text-muted)' }}>
            {database}.{tableName}
          </div>
        </div>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="max-h-[60vh] overflow-auto px-4 py-3">
        {isLoading ? (
          <div className="flex items-center gap-2">
            <Loader2 size={14} className="animate-spin" />
            Running {action} TABLE `{tableName}`...
          </div>
        ) : error ? (
          <div role="alert" className="rounded px-3 py-2" style={{ background: '#fee2e2', color: '#b91c1c' }}>
            <div className="font-semibold">Operation Failed</div>
            <div>{error}</div>
          </div>
        ) : (
          <>
            <div className="mb-2 flex items-center gap-2" data-testid="maintain-status" style={{ color: look.color }}>
              <look.Icon size={14} />
              <span className="font-semibold">{MAINTENANCE_STATUS_TEXT[status]}</span>
              {duration !== undefined && (
                <span className="ml-auto text-[11px]" style={{ color: 'var(--text-muted)' }}>
                  {duration} ms
                </span>
              )}
            </div>
            <table className="w-full text-[12px]">
              <thead>
                <tr style={{ color: 'var(--text-muted)' }}>
                  {['Table', 'Op', 'Msg Type', 'Msg Text'].map((h) => (
                    <th key={h} className="px-2 py-1 text-left">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.length === 0 ? (
                  <tr>
                    <td colSpan={4} className="px-2 py-1">
                      Command completed without message output.
                    </td>
                  </tr>
                ) : (
                  rows.map((r, i) => {
                    const row = readMaintenanceRow(r);
                    const type = row.msgType ?? 'status';
                    const text = row.msgText ?? 'OK';
                    return (
                      <tr key={i} data-testid="maintain-row">
                        <td className="px-2 py-1 font-mono">{row.table ?? `${database}.${tableName}`}</td>
                        <td className="px-2 py-1">{row.op ?? action.toLowerCase()}</td>
                        <td className="px-2 py-1">
                          <span
                            className="rounded-full px-2 text-[10px]"
                            style={
                              type.toLowerCase() === 'status'
                                ? { background: '#dcfce7', color: '#166534' }
                                : { background: 'var(--bg-subbar)', color: 'var(--text-muted)' }
                            }
                          >
                            {type}
                          </span>
                        </td>
                        <td className="px-2 py-1" style={{ color: messageLooksOk(text) ? '#1a7f37' : '#cf222e' }}>
                          {text}
                        </td>
                      </tr>
                    );
                  })
                )}
              </tbody>
            </table>
          </>
        )}
      </div>
      <div className="flex justify-end border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button type="button" className={secondaryButton} style={fieldStyle} onClick={onClose}>
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
