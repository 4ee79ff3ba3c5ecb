// The audit log viewer's state: the records and files the service reports, the chosen category and search,
// and the actions on them (downloads, the log folder, copies, clearing behind the PIN).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { backendApi, pickSaveTarget, requirePin, type AuditLogFile, type AuditRecord } from './deps';
import { filterAuditRecords, todayLogName } from './auditView';

const COPIED_MS = 1500;
const CLEAR_WARNING = 'The in-memory audit log view will be cleared. Physical rotated files on disk will be preserved.';

export type AuditTab = 'entries' | 'files';

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** A mark that reads true for a moment after `mark()`; the timer is cleared on unmount. */
function useCopiedMark(): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const mark = useCallback(() => {
    setOn(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setOn(false), COPIED_MS);
  }, []);
  return [on, mark];
}

export function useAuditLog(isOpen: boolean) {
  const [tab, setTab] = useState<AuditTab>('entries');
  const [category, setCategory] = useState('ALL');
  const [search, setSearch] = useState('');
  const [logs, setLogs] = useState<AuditRecord[]>([]);
  const [files, setFiles] = useState<AuditLogFile[]>([]);
  const [folder, setFolder] = useState('');
  const [os, setOs] = useState('');
  const [loading, setLoading] = useState(false);
  const [pathCopied, markPathCopied] = useCopiedMark();
  const [sqlCopied, markSqlCopied] = useCopiedMark();
  const [savingName, setSavingName] = useState<string | null>(null);
  const [selected, setSelected] = useState<AuditRecord | null>(null);
  // The search text reaches the service with the next load, not on every key.
  const searchRef = useRef('');
  searchRef.current = search;
  const categoryRef = useRef('ALL');
  categoryRef.current = category;

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const chosen = categoryRef.current;
      const text = searchRef.current;
      const [logsReply, filesReply] = await Promise.all([
        backendApi.getAuditLogs(chosen === 'ALL' ? undefined : chosen, text === '' ? undefined : text),
        backendApi.getAuditLogFiles(),
      ]);
      if (logsReply?.success) {
        setLogs(Array.isArray(logsReply.logs) ? logsReply.logs : []);
        setFolder(logsReply.folder ?? '');
        setOs(logsReply.os ?? '');
      }
      if (filesReply?.success) setFiles(Array.isArray(filesReply.files) ? filesReply.files : []);
    } catch (err) {
      console.error('Failed fetching audit logs:', err);
    } finally {
      setLoading(false);
    }
  }, []);

  // Every opening starts afresh.
  useEffect(() => {
    if (!isOpen) return;
    setTab('entries');
    setCategory('ALL');
    categoryRef.current = 'ALL';
    setSearch('');
    searchRef.current = '';
    setLogs([]);
    setFiles([]);
    setFolder('');
    setOs('');
    setSavingName(null);
    setSelected(null);
    void load();
  }, [isOpen, load]);

  const shown = useMemo(() => filterAuditRecords(logs, search), [logs, search]);

  const chooseCategory = (next: string) => {
    if (next === category) return;
    setCategory(next);
    categoryRef.current = next;
    void load();
  };

  const download = async (file?: AuditLogFile) => {
    const saveName = file ? file.name : todayLogName(new Date());
    setSavingName(saveName);
    try {
      const text = await backendApi.downloadAuditLogText(file?.name);
      const target = await pickSaveTarget(saveName, 'log', 'text/plain');
      if (!target) return;
      await target.writeText(text);
    } catch (err) {
      console.error('Failed downloading log file:', err);
      window.alert(`Gagal mendownload log file: ${messageOf(err)}`);
    } finally {
      setSavingName(null);
    }
  };

  const openFolder = async () => {
    try {
      await backendApi.openAuditFolder();
    } catch (err) {
      window.alert(`Gagal membuka folder di sistem operasi: ${messageOf(err)}`);
    }
  };

  const copyPath = async () => {
    if (!folder) return;
    try {
      await navigator.clipboard.writeText(folder);
      markPathCopied();
    } catch (err) {
      console.error('Failed to copy the folder path:', err);
    }
  };

  const copySql = async (sql: string) => {
    try {
      await navigator.clipboard.writeText(sql);
      markSqlCopied();
    } catch (err) {
      console.error('Failed to copy the statement:', err);
    }
  };

  const clear = () =>
    requirePin({
      title: 'Clear In-Memory Audit Logs',
      actionDescription: 'Reset in-memory audit trail',
      warningText: CLEAR_WARNING,
      onVerified: async () => {
        try {
          await backendApi.clearAuditLogs();
          await load();
        } catch (err) {
          window.alert(`Failed to clear logs: ${messageOf(err)}`);
        }
      },
    });

  return {
    tab,
    setTab,
    category,
    chooseCategory,
    search,
    setSearch,
    shown,
    files,
    folder,
    os,
    loading,
    pathCopied,
    sqlCopied,
    savingName,
    selected,
    setSelected,
    load,
    download,
    openFolder,
    copyPath,
    copySql,
    clear,
  };
}

export type AuditLogState = ReturnType<typeof useAuditLog>;
