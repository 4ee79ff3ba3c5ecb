// The connections' backup and restore dialog: export chosen profiles (with or without their secrets) to a
// JSON file, or restore a file's profiles by merging them or replacing the saved list.
import { X } from 'lucide-react';
import type { ConnectionProfile } from '../types';
import { DialogFrame } from '../deps';
import { BackupExportTab, BackupImportTab } from './BackupTabs';
import { useConnectionBackup } from './useConnectionBackup';

export interface ConnectionBackupDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections: ConnectionProfile[];
  onConnectionsUpdated: (connections: ConnectionProfile[]) => void;
}

/** Kept mounted by the root: its state outlives closing, so it reopens where the user left it. */
export function ConnectionBackupDialog({
  isOpen,
  onClose,
  connections,
  onConnectionsUpdated,
}: ConnectionBackupDialogProps) {
  const {
    tab,
    setTab,
    selected,
    setSelected,
    includeSecrets,
    setIncludeSecrets,
    search,
    setSearch,
    file,
    parsed,
    mode,
    setMode,
    parseError,
    exporting,
    restoring,
    fileInput,
    visible,
    selectedCount,
    busy,
    toggle,
    doExport,
    readFile,
    doRestore,
  } = useConnectionBackup({ onClose, connections, onConnectionsUpdated });

  if (!isOpen) return null;

  return (
    <DialogFrame
      bare
      title="Backup & Restore Connections"
      onClose={onClose}
      className="mac-dialog flex flex-col"
      style={{ width: 640, maxHeight: '85vh' }}
    >
      <div className="dialog-header flex items-start gap-2">
        <div className="flex-1">
          <div className="dialog-title">Backup &amp; Restore Connections</div>
          <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
            Export your database and server profiles or restore from a JSON file
          </div>
        </div>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="dialog-tabs flex" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'export'}
          className={`dialog-tab-btn${tab === 'export' ? ' active' : ''}`}
          onClick={() => setTab('export')}
        >
          Export Backup
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'import'}
          className={`dialog-tab-btn${tab === 'import' ? ' active' : ''}`}
          onClick={() => setTab('import')}
        >
          Import / Restore
        </button>
      </div>
      <div className="dialog-body flex min-h-0 flex-1 flex-col gap-3 overflow-auto">
        {tab === 'export' ? (
          <BackupExportTab
            includeSecrets={includeSecrets}
            setIncludeSecrets={setIncludeSecrets}
            search={search}
            setSearch={setSearch}
            visible={visible}
            selected={selected}
            setSelected={setSelected}
            toggle={toggle}
          />
        ) : (
          <BackupImportTab
            file={file}
            fileInput={fileInput}
            readFile={readFile}
            parseError={parseError}
            parsed={parsed}
            mode={mode}
            setMode={setMode}
          />
        )}
      </div>
      <div className="dialog-footer flex items-center gap-2">
        <span className="flex-1 text-[11px]" style={{ color: 'var(--text-muted)' }}>
          {tab === 'export'
            ? `${selectedCount} of ${connections.length} profile(s) selected`
            : parsed.length > 0
              ? `${parsed.length} profile(s) ready`
              : 'No file loaded'}
        </span>
        <button type="button" className="btn-secondary" disabled={busy} onClick={onClose}>
          Cancel
        </button>
        {tab === 'export' ? (
          <button
            type="button"
            className="btn-primary"
            disabled={exporting || selectedCount === 0}
            onClick={() => void doExport()}
          >
            {exporting ? 'Exporting...' : `Export ${selectedCount} Profile(s)`}
          </button>
        ) : (
          <button
            type="button"
            className={mode === 'replace' ? 'mac-button-danger' : 'btn-primary'}
            disabled={restoring || parsed.length === 0}
            onClick={doRestore}
          >
            {restoring ? 'Restoring...' : `Restore ${parsed.length} Profile(s)`}
          </button>
        )}
      </div>
    </DialogFrame>
  );
}
