// The backup dialog's state: the profiles chosen for export (all of them whenever the list changes), the
// backup file read for a restore, and the export and restore runs with their toasts.
import { useEffect, useMemo, useRef, useState } from 'react';
import { backendApi, showConfirm, showToast, pickSaveTarget } from '../deps';
import { profileKey } from '../profile';
import type { ConnectionProfile } from '../types';
import { buildBackupFile, filterBackupProfiles, parseBackupText } from './backupFile';

export type RestoreMode = 'merge' | 'replace';

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export interface ConnectionBackupInput {
  onClose: () => void;
  connections: ConnectionProfile[];
  onConnectionsUpdated: (connections: ConnectionProfile[]) => void;
}

export function useConnectionBackup({ onClose, connections, onConnectionsUpdated }: ConnectionBackupInput) {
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

  return {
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
  };
}
