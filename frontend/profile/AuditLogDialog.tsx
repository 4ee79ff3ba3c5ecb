// The audit log viewer: the service's recent audit records with category chips, search and details,
// the rotated log files with downloads, the log folder, and clearing the in-memory view behind the PIN.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  Check,
  Copy,
  Database,
  Download,
  FolderOpen,
  Loader2,
  RefreshCw,
  ScrollText,
  Search,
  Trash2,
  X,
} from 'lucide-react';
import {
  backendApi,
  DialogFrame,
  DialogTabs,
  ListRow,
  ListTable,
  pickSaveTarget,
  requirePin,
  type AuditLogFile,
  type AuditRecord,
} from './deps';
import {
  AUDIT_CATEGORIES,
  categoryColours,
  filterAuditRecords,
  folderLabels,
  formatLogSize,
  statusColour,
  todayLogName,
} from './auditView';

export interface AuditLogDialogProps {
  isOpen: boolean;
  onClose: () => void;
  theme?: string;
}

const COPIED_MS = 1500;
const CLEAR_WARNING = 'The in-memory audit log view will be cleared. Physical rotated files on disk will be preserved.';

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

function CategoryChip({ category }: { category: string }) {
  const c = categoryColours(category);
  return (
    <span
      className="inline-block max-w-full truncate rounded px-1 py-px align-middle text-[9px] font-bold"
      style={{ color: c.color, background: c.background, border: `1px solid ${c.border}` }}
    >
      {category}
    </span>
  );
}

export function AuditLogDialog({ isOpen, onClose, theme = 'light' }: AuditLogDialogProps) {
  const [tab, setTab] = useState<'entries' | 'files'>('entries');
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

  if (!isOpen) return null;

  const labels = folderLabels(os);
  const dark = theme === 'dark';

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
          <>
            <div className="flex flex-wrap items-center gap-1.5">
              {AUDIT_CATEGORIES.map((c) => (
                <button
                  key={c}
                  type="button"
                  className="rounded-full border px-2 py-0.5 text-[10px] font-semibold"
                  style={
                    c === category
                      ? { background: '#0969da', color: '#fff', borderColor: '#0969da' }
                      : { borderColor: 'var(--border)' }
                  }
                  aria-pressed={c === category}
                  onClick={() => chooseCategory(c)}
                  data-testid={`audit-chip-${c}`}
                >
                  {c}
                </button>
              ))}
              <span className="relative ml-auto flex items-center">
                <Search size={12} className="absolute left-2" style={muted} aria-hidden />
                <input
                  className="form-input w-[180px]"
                  style={{ paddingLeft: 24 }}
                  placeholder="Search SQL query, action..."
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
              </span>
              <button
                type="button"
                className="mac-btn icon-only mac-button-secondary"
                title="Refresh"
                aria-label="Refresh"
                onClick={() => void load()}
              >
                <RefreshCw size={12} className={loading ? 'animate-spin' : ''} />
              </button>
              <button
                type="button"
                className="mac-btn icon-only mac-button-secondary"
                title="Clear in-memory view"
                aria-label="Clear in-memory view"
                style={{ color: '#cf222e' }}
                onClick={clear}
              >
                <Trash2 size={12} />
              </button>
            </div>

            <div className="min-h-0 flex-1 overflow-auto rounded border" style={{ borderColor: 'var(--border)' }}>
              {loading ? (
                <div className="flex h-full items-center justify-center p-6" data-testid="audit-loading">
                  <Loader2 size={20} className="animate-spin" aria-hidden />
                </div>
              ) : shown.length === 0 ? (
                <div className="p-6 text-center" style={muted}>
                  No audit records match the selected filter.
                </div>
              ) : (
                <ListTable
                  className="table-fixed text-[11px]"
                  stickyHead
                  testId="audit-table"
                  columns={[
                    { label: 'Timestamp', width: 100 },
                    { label: 'Category', width: 80 },
                    { label: 'Action & SQL Details' },
                    { label: 'Target / DB', width: 140 },
                    { label: 'Status', width: 80 },
                  ]}
                >
                  {shown.map((r, i) => (
                    <ListRow
                      key={`${r.id ?? 'n'}-${i}`}
                      className="cursor-pointer align-top"
                      style={{
                        background: selected && selected.id === r.id ? 'rgba(9, 105, 218, 0.08)' : undefined,
                      }}
                      onClick={() => setSelected(r)}
                      testId="audit-row"
                    >
                      <td className="px-2 py-1.5 whitespace-nowrap">
                        {r.timestamp ? new Date(r.timestamp).toLocaleTimeString() : ''}
                      </td>
                      <td className="px-2 py-1.5">
                        <CategoryChip category={r.category} />
                      </td>
                      <td className="min-w-0 px-2 py-1.5">
                        <div className="truncate font-bold">
                          {r.action}
                          {typeof r.durationMs === 'number' ? ` (${r.durationMs}ms)` : ''}
                        </div>
                        {r.query ? (
                          <div className="truncate font-mono" style={{ color: '#0969da', maxWidth: 420 }}>
                            {r.query}
                          </div>
                        ) : r.details ? (
                          <div className="truncate font-mono" style={muted}>
                            {r.details}
                          </div>
                        ) : null}
                      </td>
                      <td className="px-2 py-1.5">
                        <div className="flex items-center gap-1 truncate">
                          {r.database ? (
                            <>
                              <Database size={11} aria-hidden className="shrink-0" />{' '}
                              <span className="truncate">{r.database}</span>
                            </>
                          ) : (
                            <span className="truncate">{r.target || '-'}</span>
                          )}
                        </div>
                        {r.connection && (
                          <div className="truncate text-[10px]" style={{ ...muted, maxWidth: 130 }}>
                            {r.connection}
                          </div>
                        )}
                      </td>
                      <td className="px-2 py-1.5 font-bold" style={{ color: statusColour(r.status) }}>
                        {r.status}
                      </td>
                    </ListRow>
                  ))}
                </ListTable>
              )}
            </div>

            {selected && (
              <div
                className="shrink-0 rounded border p-3"
                style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
                data-testid="audit-details"
              >
                <div className="flex items-start gap-2">
                  <div className="min-w-0 flex-1">
                    <div className="font-bold">{selected.action}</div>
                    <div className="text-[11px]" style={muted}>
                      {selected.timestamp ? new Date(selected.timestamp).toLocaleString() : ''}
                    </div>
                    <div className="mt-1 flex flex-wrap gap-1 text-[10px]">
                      {selected.database && (
                        <span
                          className="rounded border px-1.5"
                          style={{ borderColor: 'var(--border)' }}
                        >{`DB: ${selected.database}`}</span>
                      )}
                      {selected.connection && (
                        <span
                          className="rounded border px-1.5"
                          style={{ borderColor: 'var(--border)' }}
                        >{`Conn: ${selected.connection}`}</span>
                      )}
                      {typeof selected.durationMs === 'number' && (
                        <span
                          className="rounded border px-1.5"
                          style={{ borderColor: 'var(--border)' }}
                        >{`${selected.durationMs} ms`}</span>
                      )}
                    </div>
                  </div>
                  {selected.query && (
                    <button
                      type="button"
                      className="mac-btn mac-button-secondary flex items-center gap-1"
                      onClick={() => void copySql(selected.query!)}
                    >
                      {sqlCopied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}{' '}
                      {sqlCopied ? 'Copied' : 'Copy SQL'}
                    </button>
                  )}
                  <button
                    type="button"
                    className="mac-btn icon-only"
                    aria-label="Close details"
                    onClick={() => setSelected(null)}
                  >
                    <X size={14} />
                  </button>
                </div>
                {selected.query && (
                  <>
                    <div className="mt-2 text-[11px] font-semibold">Executed SQL Statement:</div>
                    <pre
                      className="mt-1 overflow-auto rounded border p-2 font-mono text-[11px] break-all whitespace-pre-wrap"
                      style={{
                        maxHeight: 110,
                        color: dark ? '#58a6ff' : '#0969da',
                        background: dark ? '#161b22' : '#ffffff',
                        borderColor: 'var(--border)',
                      }}
                      data-testid="audit-sql"
                    >
                      {selected.query}
                    </pre>
                  </>
                )}
                {selected.details && (
                  <div
                    className="mt-2 rounded p-1.5 font-mono text-[11px] break-all whitespace-pre-wrap"
                    style={
                      selected.status === 'FAILED' ? { color: '#cf222e', background: 'rgba(207, 34, 46, 0.08)' } : muted
                    }
                  >
                    {selected.details}
                  </div>
                )}
              </div>
            )}
          </>
        ) : (
          <div className="min-h-0 flex-1 overflow-auto">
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
