// The audit log viewer's concerns, one hook each: the records and files the service reports with the chosen
// category and search, the tab and chosen record, log downloads, the log folder, and the statement copy;
// clearing the in-memory view behind the PIN is a plain action that reloads after.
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

/** The records and files the service reports for the chosen category; all four start afresh on each opening. */
export function useAuditRecords(isOpen: boolean) {
  const [category, setCategory] = useState('ALL');
  const [search, setSearch] = useState('');
  const [logs, setLogs] = useState<AuditRecord[]>([]);
  const [files, setFiles] = useState<AuditLogFile[]>([]);
  const [folder, setFolder] = useState('');
  const [os, setOs] = useState('');
  const [loading, setLoading] = useState(false);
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
    setCategory('ALL');
    categoryRef.current = 'ALL';
    setSearch('');
    searchRef.current = '';
    setLogs([]);
    setFiles([]);
    setFolder('');
    setOs('');
    void load();
  }, [isOpen, load]);

  const shown = useMemo(() => filterAuditRecords(logs, search), [logs, search]);

  const chooseCategory = (next: string) => {
    if (next === category) return;
    setCategory(next);
    categoryRef.current = next;
    void load();
  };

  return { category, chooseCategory, search, setSearch, shown, files, folder, os, loading, load };
}

export type AuditRecords = ReturnType<typeof useAuditRecords>;

/** The tab shown and the record whose details are open; each opening shows the entries with none chosen. */
export function useAuditView(isOpen: boolean) {
  const [tab, setTab] = useState<AuditTab>('entries');
  const [selected, setSelected] = useState<AuditRecord | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    setTab('entries');
    setSelected(null);
  }, [isOpen]);

  return { tab, setTab, selected, setSelected };
}

export type AuditView = ReturnType<typeof useAuditView>;

/** Saves today's log (no file given) or a rotated file where the user picks; names the one being saved. */
export function useLogDownload(isOpen: boolean) {
  const [savingName, setSavingName] = useState<string | null>(null);

  useEffect(() => {
    if (isOpen) setSavingName(null);
  }, [isOpen]);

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

  return { savingName, download };
}

/** The log folder revealed in the system's file manager, or its path copied. */
export function useLogFolder(folder: string) {
  const [pathCopied, markPathCopied] = useCopiedMark();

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

  return { pathCopied, openFolder, copyPath };
}

/** Copies a record's statement, with a mark that it was copied. */
export function useSqlCopy() {
  const [sqlCopied, markSqlCopied] = useCopiedMark();

  const copySql = async (sql: string) => {
    try {
      await navigator.clipboard.writeText(sql);
      markSqlCopied();
    } catch (err) {
      console.error('Failed to copy the statement:', err);
    }
  };

  return { sqlCopied, copySql };
}

export type SqlCopy = ReturnType<typeof useSqlCopy>;

/** Clears the service's in-memory view once the PIN is given (the rotated files stay), then reloads. */
export function clearAuditView(load: () => Promise<void>) {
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
}
