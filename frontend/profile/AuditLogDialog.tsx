// The audit log viewer: the service's recent audit records with category chips, search and details,
// the rotated log files with downloads, the log folder, and clearing the in-memory view behind the PIN.
import { Check, Copy, Download, FolderOpen, Loader2, ScrollText } from 'lucide-react';
import { DialogFrame, DialogTabs, ListRow, ListTable } from './deps';
import { folderLabels, formatLogSize } from './auditView';
import { AuditEntries } from './AuditEntries';
import { useAuditRecords, useAuditView, useLogDownload, useLogFolder, useSqlCopy } from './useAuditLog';

export interface AuditLogDialogProps {
  isOpen: boolean;
  onClose: () => void;
  theme?: string;
}

export function AuditLogDialog({ isOpen, onClose, theme = 'light' }: AuditLogDialogProps) {
  const records = useAuditRecords(isOpen);
  const view = useAuditView(isOpen);
  const { savingName, download } = useLogDownload(isOpen);
  const { pathCopied, openFolder, copyPath } = useLogFolder(records.folder);
  const sqlCopy = useSqlCopy();
  const { shown, files, folder, os } = records;
  const { tab, setTab } = view;

  if (!isOpen) return null;

  const labels = folderLabels(os);
  const dark = theme === 'dark';
  const spinner = <Loader2 size={12} className="animate-spin" aria-hidden />;
  const muted = { color: 'var(--text-muted)' };

  return (
    <DialogFrame
      title="Audit Trail & Activity Logging"
      icon={<ScrollText size={14} aria-hidden />}
      onClose={onClose}
      style={{ width: 980, maxWidth: '95vw', height: '82vh' }}
      testId="audit-log-dialog"
      footer={
        <>
          <span />
          <button type="button" className="mac-btn mac-button-secondary" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      <div className="flex items-center gap-2 border-b px-4 py-2 text-[12px]" style={{ borderColor: 'var(--border)' }}>
        <span className="shrink-0 font-semibold">{`Folder (${labels.label}):`}</span>
        <span className="min-w-0 flex-1 truncate font-mono" title={folder} data-testid="audit-folder">
          {folder}
        </span>
        <button
          type="button"
          className="mac-btn mac-button-secondary flex items-center gap-1"
          title="Reveal folder in OS file manager"
          onClick={() => void openFolder()}
        >
          <FolderOpen size={12} aria-hidden /> {labels.openButton}
        </button>
        <button
          type="button"
          className="mac-btn mac-button-secondary flex items-center gap-1"
          title="Copy folder path to clipboard"
          onClick={() => void copyPath()}
        >
          {pathCopied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}{' '}
          {pathCopied ? 'Copied' : 'Copy Path'}
        </button>
        <button
          type="button"
          className="mac-btn primary mac-button-primary flex items-center gap-1"
          disabled={savingName !== null}
          onClick={() => void download()}
        >
          {savingName !== null ? spinner : <Download size={12} aria-hidden />}
          {savingName !== null ? 'Saving...' : "Download Today's Log"}
        </button>
      </div>

      <DialogTabs
        tabs={[
          { id: 'entries', label: `Activity Trail (${shown.length})` },
          { id: 'files', label: `Rotated Files (${files.length})` },
        ]}
        active={tab}
        onSelect={setTab}
      />

      <div className="dialog-body min-h-0 flex-1 overflow-hidden">
        {tab === 'entries' ? (
          <AuditEntries records={records} view={view} sqlCopy={sqlCopy} dark={dark} />
        ) : (
          <div className="min-h-0 flex-1 overflow-auto" role="region" aria-label="Rotated log files" tabIndex={0}>
            <div className="mb-2" style={muted}>
              Files rotate automatically when exceeding 10MB or on a daily basis:
            </div>
            <ListTable
              className="text-[12px]"
              testId="audit-files"
              columns={[
                { label: 'File Name' },
                { label: 'Size' },
                { label: 'Last Modified' },
                { label: 'Download', className: 'text-right' },
              ]}
            >
              {files.map((f) => (
                <ListRow key={f.name} testId="audit-file-row">
                  <td className="px-2 py-1.5 font-mono font-bold">{f.name}</td>
                  <td className="px-2 py-1.5">{formatLogSize(f.size)}</td>
                  <td className="px-2 py-1.5">{f.modifiedAt ? new Date(f.modifiedAt).toLocaleString() : ''}</td>
                  <td className="px-2 py-1.5 text-right">
                    <button
                      type="button"
                      className="mac-btn mac-button-secondary inline-flex items-center gap-1"
                      disabled={savingName === f.name}
                      onClick={() => void download(f)}
                    >
                      {savingName === f.name ? spinner : <Download size={12} aria-hidden />}
                      {savingName === f.name ? 'Saving...' : 'Download'}
                    </button>
                  </td>
                </ListRow>
              ))}
            </ListTable>
          </div>
        )}
      </div>
    </DialogFrame>
  );
}

export default AuditLogDialog;
