// The backup dialog's two tabs: choosing the profiles to export, and reading a backup file to restore with
// its mode.
import type { RefObject } from 'react';
import { Check, Database, Server } from 'lucide-react';
import { engineLabel, profileKey } from '../profile';
import type { ConnectionProfile } from '../types';
import { backupAddressLine, isBackupSshEntry } from './backupFile';
import type { RestoreMode } from './useConnectionBackup';

interface ExportTabProps {
  includeSecrets: boolean;
  setIncludeSecrets: (fn: (v: boolean) => boolean) => void;
  search: string;
  setSearch: (text: string) => void;
  visible: ConnectionProfile[];
  selected: Set<string>;
  setSelected: (keys: Set<string>) => void;
  toggle: (key: string) => void;
}

export function BackupExportTab({
  includeSecrets,
  setIncludeSecrets,
  search,
  setSearch,
  visible,
  selected,
  setSelected,
  toggle,
}: ExportTabProps) {
  return (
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
        <button type="button" className="btn-secondary" onClick={() => setSelected(new Set(visible.map(profileKey)))}>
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
  );
}

interface ImportTabProps {
  file: { name: string; text: string } | null;
  fileInput: RefObject<HTMLInputElement | null>;
  readFile: (chosen: File) => Promise<void>;
  parseError: string;
  parsed: ConnectionProfile[];
  mode: RestoreMode;
  setMode: (mode: RestoreMode) => void;
}

export function BackupImportTab({ file, fileInput, readFile, parseError, parsed, mode, setMode }: ImportTabProps) {
  return (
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
          <div className="text-[12px] font-semibold">Verified Backup: {parsed.length} Connection Profile(s) Found</div>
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
          <input type="radio" name="restore-mode" checked={mode === 'merge'} onChange={() => setMode('merge')} />
          <span>
            Merge with Existing (Recommended)
            <span className="block text-[11px]" style={{ color: 'var(--text-muted)' }}>
              Preserves all current connections, appending new ones and updating any that match existing IDs.
            </span>
          </span>
        </label>
        <label className="flex items-start gap-2 text-[12px]">
          <input type="radio" name="restore-mode" checked={mode === 'replace'} onChange={() => setMode('replace')} />
          <span>
            Replace All Connections
            <span className="block text-[11px]" style={{ color: 'var(--text-muted)' }}>
              Overwrites current connections with the ones from this backup.
            </span>
          </span>
        </label>
      </fieldset>
    </>
  );
}
