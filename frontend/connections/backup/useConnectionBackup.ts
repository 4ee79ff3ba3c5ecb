// The backup dialog's concerns, one hook each: the profiles chosen for export (all of them whenever the
// list changes), the export run, the backup file read for a restore, and the restore run with its toasts.
import { useEffect, useMemo, useRef, useState } from 'react';
import { backendApi, showConfirm, showToast, pickSaveTarget } from '../deps';
import { profileKey } from '../profile';
import type { ConnectionProfile } from '../types';
import { buildBackupFile, filterBackupProfiles, parseBackupText } from './backupFile';

export type RestoreMode = 'merge' | 'replace';

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** The profiles ticked for export, and the search that narrows the list shown. */
export function useProfileChoice(connections: ConnectionProfile[]) {
  const [selected, setSelected] = useState<Set<string>>(() => new Set(connections.map(profileKey)));
  const [search, setSearch] = useState('');

  useEffect(() => {
    setSelected(new Set(connections.map(profileKey)));
  }, [connections]);

  const visible = useMemo(() => filterBackupProfiles(connections, search), [connections, search]);
  const chosen = connections.filter((p) => selected.has(profileKey(p)));
  const toggle = (key: string) =>
    setSelected((set) => {
      const next = new Set(set);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return { selected, setSelected, toggle, search, setSearch, visible, chosen };
}

/** Writes the chosen profiles to a backup file the user picks; closes the dialog when done. */
export function useBackupExport(chosen: ConnectionProfile[], onClose: () => void) {
  const [includeSecrets, setIncludeSecrets] = useState(false);
  const [exporting, setExporting] = useState(false);

  const run = async () => {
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

  return { includeSecrets, setIncludeSecrets, exporting, run };
}

/** The backup file picked for a restore and the profiles read from it (or why it could not be read). */
export function useBackupFile() {
  const [file, setFile] = useState<{ name: string; text: string } | null>(null);
  const [parsed, setParsed] = useState<ConnectionProfile[]>([]);
  const [parseError, setParseError] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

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

  return { file, parsed, parseError, fileInput, readFile };
}

export interface RestoreInput {
  parsed: ConnectionProfile[];
  connections: ConnectionProfile[];
  onConnectionsUpdated: (connections: ConnectionProfile[]) => void;
  onClose: () => void;
}

/** The names of the profiles a restore took the saved secrets from (the service's `secretsDropped`). */
export function droppedSecretNames(dropped: unknown): string[] {
  if (!Array.isArray(dropped)) return [];
  return dropped
    .map((d) =>
      d && typeof d === 'object'
        ? String((d as { name?: unknown; id?: unknown }).name || (d as { id?: unknown }).id || '')
        : '',
    )
    .filter((name) => name !== '');
}

/** Sends the read profiles to the service, merged with the saved ones or replacing them. */
export function useBackupRestore({ parsed, connections, onConnectionsUpdated, onClose }: RestoreInput) {
  const [mode, setMode] = useState<RestoreMode>('merge');
  const [restoring, setRestoring] = useState(false);

  const send = async () => {
    setRestoring(true);
    try {
      const reply = await backendApi.restoreConnections(parsed, mode);
      if (!reply || !reply.success || !Array.isArray(reply.connections)) {
        throw new Error(reply?.error || 'Failed to restore connections to server.');
      }
      onConnectionsUpdated(reply.connections);
      showToast(`Successfully restored ${parsed.length} connections!`, 'success');
      const dropped = droppedSecretNames(reply.secretsDropped);
      if (dropped.length > 0) {
        showToast(
          `Saved passwords were not kept for ${dropped.join(', ')}: the backup points them at another server or login. Enter them again.`,
          'warning',
        );
      }
      onClose();
    } catch (err) {
      console.error('Failed restoring connections:', message(err));
      showToast(`Import failed: ${message(err)}`, 'error');
    } finally {
      setRestoring(false);
    }
  };

  const run = () => {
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
        onConfirm: send,
      });
      return;
    }
    void send();
  };

  return { mode, setMode, restoring, run };
}
