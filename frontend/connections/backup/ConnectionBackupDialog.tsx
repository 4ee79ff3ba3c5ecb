// The connections' backup and restore dialog: export chosen profiles (with or without their secrets) to a
// JSON file, or restore a file's profiles by merging them or replacing the saved list.
import { useState } from 'react';
import { X } from 'lucide-react';
import type { ConnectionProfile } from '../types';
import { DialogFrame } from '../deps';
import { BackupExportTab, BackupImportTab } from './BackupTabs';
import { useBackupExport, useBackupFile, useBackupRestore, useProfileChoice } from './useConnectionBackup';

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
  const [tab, setTab] = useState<'export' | 'import'>('export');
  const choice = useProfileChoice(connections);
  const exporter = useBackupExport(choice.chosen, onClose);
  const backup = useBackupFile();
  const restore = useBackupRestore({ parsed: backup.parsed, connections, onConnectionsUpdated, onClose });
  const parsed = backup.parsed;
  const selectedCount = choice.chosen.length;
  const busy = exporter.exporting || restore.restoring;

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
            includeSecrets={exporter.includeSecrets}
            setIncludeSecrets={exporter.setIncludeSecrets}
            search={choice.search}
            setSearch={choice.setSearch}
            visible={choice.visible}
            selected={choice.selected}
            setSelected={choice.setSelected}
            toggle={choice.toggle}
          />
        ) : (
          <BackupImportTab
            file={backup.file}
            fileInput={backup.fileInput}
            readFile={backup.readFile}
            parseError={backup.parseError}
            parsed={parsed}
            mode={restore.mode}
            setMode={restore.setMode}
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
            disabled={exporter.exporting || selectedCount === 0}
            onClick={() => void exporter.run()}
          >
            {exporter.exporting ? 'Exporting...' : `Export ${selectedCount} Profile(s)`}
          </button>
        ) : (
          <button
            type="button"
            className={restore.mode === 'replace' ? 'mac-button-danger' : 'btn-primary'}
            disabled={restore.restoring || parsed.length === 0}
            onClick={restore.run}
          >
            {restore.restoring ? 'Restoring...' : `Restore ${parsed.length} Profile(s)`}
          </button>
        )}
      </div>
    </DialogFrame>
  );
}
