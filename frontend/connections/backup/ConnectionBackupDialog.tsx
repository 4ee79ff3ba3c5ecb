import { Check, Database, Server, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { backendApi, showConfirm, showToast, pickSaveTarget } from '../deps';
import { engineLabel, profileKey } from '../profile';
import type { ConnectionProfile } from '../types';
import {
  backupAddressLine,
  buildBackupFile,
  filterBackupProfiles,
  isBackupSshEntry,
  parseBackupText,
} from './backupFile';
import { closeOnEscape } from '../escape';

export interface ConnectionBackupDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections: ConnectionProfile[];
  onConnectionsUpdated: (connections: ConnectionProfile[]) => void;
}

type RestoreMode = 'merge' | 'replace';

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** Kept mounted by the root: its state outlives closing, so it reopens where the user left it. */
export function ConnectionBackupDialog({
  isOpen,
  onClose,
  connections,
  onConnectionsUpdated,
}: ConnectionBackupDialogProps) {
  const [tab, setTab] = useState<'export' | 'import'>('export');
  const [selected, setSelected] = useState<Set<string>>(() => new Set(connections.map(profileKey)));
  const [includeSecrets, setIncludeSecrets] = useState(false);
  const [search, setSearch] = useState('');
  const [file, setFile] = useState<{ name: string; text: string } | null>(null);
  const [parsed, setParsed] = useState<ConnectionProfile[]>([]);
  const [mode, setMode] = useState<RestoreMode>('merge');
  const [parseError, setParseError] = useState('');
  const [exporting, setExporting] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setSelected(new Set(connections.map(profileKey)));
  }, [connections]);

  const visible = useMemo(() => filterBackupProfiles(connections, search), [connections, search]);
  const selectedCount = connections.filter((p) => selected.has(profileKey(p))).length;
  const busy = exporting || restoring;

  if (!isOpen) return null;

  const toggle = (key: string) =>
    setSelected((set) => {
      const next = new Set(set);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const doExport = async () => {
    const chosen = connections.filter((p) => selected.has(profileKey(p)));
    if (chosen.length === 0) {
      showToast('Please select at least one connection to export', 'error');
      return;
    }
    setExporting(true);
    try {
      const built = buildBackupFile(chosen, includeSecrets, new Date());
      const target = await pickSaveTarget(built.fileName, 'json', 'application/json');
      if (!target) return;
      await target.writeText(built.text);
      showToast(`Exported ${chosen.length} connections successfully!`, 'success');
      onClose();
    } catch (err) {
      console.error('Failed exporting connections:', message(err));
      showToast(`Export failed: ${message(err)}`, 'error');
    } finally {
      setExporting(false);
    }
  };

  const readFile = async (chosen: File) => {
    setParseError('');
    setParsed([]);
    try {
      const text = await chosen.text();
      const profiles = parseBackupText(text, Date.now());
      setFile({ name: chosen.name, text });
      setParsed(profiles);
    } catch (err) {
      setParseError(message(err) || 'Failed to parse backup file');
    }
  };

  const runRestore = async () => {
    setRestoring(true);
    try {
      const reply = await backendApi.restoreConnections(parsed, mode);
      if (!reply || !reply.success || !Array.isArray(reply.connections)) {
        throw new Error(reply?.error || 'Failed to restore connections to server.');
      }
      onConnectionsUpdated(reply.connections);
      showToast(`Successfully restored ${parsed.length} connections!`, 'success');
      onClose();
    } catch (err) {
      console.error('Failed restoring connections:', message(err));
      showToast(`Import failed: ${message(err)}`, 'error');
    } finally {
      setRestoring(false);
    }
  };

  const doRestore = () => {
    if (parsed.length === 0) {
      showToast('No connections ready to import', 'error');
      return;
    }
    if (mode === 'replace') {
      // A replace wipes the saved list: it asks first, and the PIN when protection is on.
      showConfirm({
        title: 'Replace All Connections',
        message: `Replace all ${connections.length} saved connection(s) with the ${parsed.length} profile(s) of this backup?`,
        confirmLabel: 'Replace All',
        isDanger: true,
        onConfirm: runRestore,
      });
      return;
    }
    void runRestore();
  };

  return (
    <div className="modal-overlay" role="presentation">
      <div
        className="mac-dialog flex flex-col"
        style={{ width: 640, maxHeight: '85vh' }}
        role="dialog"
        aria-modal="true"
        aria-label="Backup & Restore Connections"
        onKeyDown={closeOnEscape(onClose)}
      >
        <div className="dialog-header flex items-start gap-2">
          <div className="flex-1">
            <div className="dialog-title">Backup &amp; Restore Connections</div>
            <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
              Export your database and server profiles or restore from a JSON file
            </div>
          </div>
          <button type="button" aria-label="Close" onClick={onClose}>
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
            <>
              <div
                className="flex cursor-pointer items-center gap-3 rounded-md p-3"
                style={{ border: '1px solid var(--border-light)', background: 'var(--bg-card)' }}
                onClick={() => setIncludeSecrets((v) => !v)}
              >
                <div className="flex-1">
                  <div className="text-[12px] font-semibold">Include Saved Passwords &amp; Private Keys</div>
                  <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
                    Recommended for personal backups. Turn off if sharing this file with others.
                  </div>
                </div>
                <span
                  role="switch"
                  aria-checked={includeSecrets}
                  aria-label="Include Saved Passwords & Private Keys"
                  className="relative inline-block h-5 w-9 shrink-0 rounded-full"
                  style={{ background: includeSecrets ? 'var(--blue)' : 'var(--border)' }}
                >
                  <span
                    className="absolute top-0.5 h-4 w-4 rounded-full"
                    style={{ left: includeSecrets ? 18 : 2, background: 'var(--bg-window)' }}
                  />
                </span>
              </div>
              <div className="flex gap-2">
                <input
                  className="form-input flex-1"
                  placeholder="Search connection profiles..."
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
                <button
                  type="button"
                  className="btn-secondary"
                  onClick={() => setSelected(new Set(visible.map(profileKey)))}
                >
                  Select All
                </button>
                <button type="button" className="btn-secondary" onClick={() => setSelected(new Set())}>
                  Clear
                </button>
              </div>
              <div className="flex flex-col gap-1" data-testid="backup-list">
                {visible.length === 0 && (
                  <div className="p-3 text-center text-[12px]" style={{ color: 'var(--text-muted)' }}>
                    No connections matched your filter
                  </div>
                )}
                {visible.map((p) => {
                  const key = profileKey(p);
                  const on = selected.has(key);
                  const ssh = isBackupSshEntry(p);
                  return (
                    <button
                      key={key}
                      type="button"
                      role="checkbox"
                      aria-checked={on}
                      className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left"
                      style={{
                        border: '1px solid var(--border-light)',
                        background: on ? 'var(--blue-bg)' : 'transparent',
                      }}
                      onClick={() => toggle(key)}
                    >
                      <span
                        className="inline-flex h-4 w-4 items-center justify-center rounded"
                        style={{ border: '1px solid var(--border)' }}
                      >
                        {on && <Check size={12} />}
                      </span>
                      {ssh ? <Server size={14} /> : <Database size={14} />}
                      <span className="text-[12px] font-medium">{p.name}</span>
                      {p.group && (
                        <span className="rounded px-1 text-[10px]" style={{ background: 'var(--bg-hover)' }}>
                          {p.group}
                        </span>
                      )}
                      <span className="flex-1 truncate text-[11px]" style={{ color: 'var(--text-muted)' }}>
                        {backupAddressLine(p)}
                      </span>
                      <span className="rounded px-1.5 text-[10px]" style={{ background: 'var(--bg-hover)' }}>
                        {ssh ? 'SSH / SFTP' : (engineLabel(p.type) ?? 'MySQL')}
                      </span>
                    </button>
                  );
                })}
              </div>
            </>
          ) : (
            <>
              <div className="flex items-center gap-3 rounded-md p-3" style={{ border: '1px dashed var(--border)' }}>
                <div className="flex-1">
                  <div className="text-[12px] font-semibold">{file ? file.name : 'Select a JSON Backup File'}</div>
                  <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
                    {file
                      ? 'Backup file verified and ready to restore'
                      : 'Choose a file exported previously from ZorvaSQL Studio'}
                  </div>
                </div>
                <button type="button" className="btn-secondary" onClick={() => fileInput.current?.click()}>
                  Browse Backup File...
                </button>
                <input
                  ref={fileInput}
                  type="file"
                  accept=".json"
                  hidden
                  data-testid="backup-file-input"
                  onChange={(e) => {
                    const chosen = e.target.files?.[0];
                    e.target.value = '';
                    if (chosen) void readFile(chosen);
                  }}
                />
              </div>
              {parseError && (
                <div
                  role="alert"
                  className="rounded-md px-3 py-2 text-[12px]"
                  style={{ color: 'var(--red)', border: '1px solid var(--red)' }}
                >
                  {parseError}
                </div>
              )}
              {parsed.length > 0 && (
                <div>
                  <div className="text-[12px] font-semibold">
                    Verified Backup: {parsed.length} Connection Profile(s) Found
                  </div>
                  <div className="mt-1 flex flex-wrap gap-1">
                    {parsed.map((p, i) => (
                      <span
                        key={`${p.id}-${i}`}
                        className="rounded px-1.5 text-[11px]"
                        style={{ background: 'var(--bg-hover)' }}
                      >
                        {p.name}
                      </span>
                    ))}
                  </div>
                </div>
              )}
              <fieldset className="flex flex-col gap-2">
                <legend className="text-[12px] font-semibold">Restore Mode:</legend>
                <label className="flex items-start gap-2 text-[12px]">
                  <input
                    type="radio"
                    name="restore-mode"
                    checked={mode === 'merge'}
                    onChange={() => setMode('merge')}
                  />
                  <span>
                    Merge with Existing (Recommended)
                    <span className="block text-[11px]" style={{ color: 'var(--text-muted)' }}>
                      Preserves all current connections, appending new ones and updating any that match existing IDs.
                    </span>
                  </span>
                </label>
                <label className="flex items-start gap-2 text-[12px]">
                  <input
                    type="radio"
                    name="restore-mode"
                    checked={mode === 'replace'}
                    onChange={() => setMode('replace')}
                  />
                  <span>
                    Replace All Connections
                    <span className="block text-[11px]" style={{ color: 'var(--text-muted)' }}>
                      Overwrites current connections with the ones from this backup.
                    </span>
                  </span>
                </label>
              </fieldset>
            </>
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
      </div>
    </div>
  );
}
