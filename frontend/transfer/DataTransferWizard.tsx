// The one dialog that moves data between the database and files: SQL dumps, table exports and
// exports of handed-over rows on one side, imports of files into a new or existing table on the other.
// Table work runs as service jobs followed in JobProgressModal; the wizard never parses files itself.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ArrowDownToLine, ArrowUpFromLine, FileUp, X } from 'lucide-react';
import {
  backendApi,
  isHostRuntime,
  pickSaveTarget,
  toBase64,
  type SaveTarget,
  type ConnectionProfile,
  type Row,
  type TableSummary,
} from './deps';
import JobProgressModal from './JobProgressModal';

export type TransferFormat = 'sql' | 'xlsx' | 'csv' | 'txt' | 'json';
type Mode = 'export' | 'import';

export const FORMATS: { id: TransferFormat; label: string; mime: string; accept: string }[] = [
  { id: 'sql', label: 'SQL (.sql)', mime: 'application/sql', accept: '.sql' },
  {
    id: 'xlsx',
    label: 'Excel (.xlsx)',
    mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    accept: '.xlsx, .xls',
  },
  { id: 'csv', label: 'CSV (.csv)', mime: 'text/csv', accept: '.csv' },
  { id: 'txt', label: 'TXT (Tab)', mime: 'text/csv', accept: '.txt' },
  { id: 'json', label: 'JSON (.json)', mime: 'application/json', accept: '.json' },
];

const mimeOf = (format: string) => FORMATS.find((f) => f.id === format)?.mime ?? 'application/octet-stream';

/** "Sales Report 2024.xlsx" → "sales_report_2024": last extension off, other characters to "_", lower case. */
export function tableNameFromFile(fileName: string): string {
  const base = fileName.slice(Math.max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\')) + 1);
  const dot = base.lastIndexOf('.');
  const ext = dot >= 0 ? base.slice(dot + 1) : '';
  const stem = dot >= 0 && ext !== '' && !ext.includes('/') && !ext.includes('.') ? base.slice(0, dot) : base;
  return stem.replace(/[^A-Za-z0-9_]/g, '_').toLowerCase();
}

/** The format a file's extension names, or null for any other extension. */
export function formatFromFile(fileName: string): TransferFormat | null {
  const dot = fileName.lastIndexOf('.');
  if (dot < 0) return null;
  const ext = fileName.slice(dot + 1).toLowerCase();
  if (ext === 'xlsx' || ext === 'xls') return 'xlsx';
  if (ext === 'csv' || ext === 'txt' || ext === 'json' || ext === 'sql') return ext;
  return null;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface DataTransferWizardProps {
  isOpen: boolean;
  onClose: () => void;
  initialMode?: Mode;
  connection?: ConnectionProfile | null;
  database?: string;
  table?: string;
  tables?: TableSummary[];
  data?: Row[];
  columns?: string[];
  onImportSuccess?: (table: string) => void;
}

interface FollowedJob {
  id: string;
  title: string;
  type: string;
}

export default function DataTransferWizard(props: DataTransferWizardProps) {
  if (!props.isOpen) return null;
  return <WizardBody {...props} />;
}

function WizardBody({
  onClose,
  initialMode = 'export',
  connection = null,
  database = '',
  table: givenTable = '',
  tables = [],
  data = [],
  columns = [],
  onImportSuccess,
}: DataTransferWizardProps) {
  const [mode, setMode] = useState<Mode>(initialMode);
  const [format, setFormat] = useState<TransferFormat>('sql');
  const [table, setTable] = useState(givenTable || tables[0]?.name || '');
  const [scope, setScope] = useState<'database' | 'table'>(givenTable ? 'table' : 'database');
  const [withData, setWithData] = useState(true);
  const [targetKind, setTargetKind] = useState<'new' | 'existing'>('new');
  const [newTableName, setNewTableName] = useState('');
  const [fileName, setFileName] = useState('');
  const [fileContent, setFileContent] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [job, setJob] = useState<FollowedJob | null>(null);
  const [saveTarget, setSaveTarget] = useState<SaveTarget | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const clearMessages = () => {
    setError(null);
    setSuccess(null);
  };
  const follow = (jobId: string, title: string, type: string) =>
    setJob({ id: jobId, title: title || 'Data Transfer', type: type || 'export' });

  const exportSql = async () => {
    if (!connection || !database) {
      setError('Koneksi dan Database harus aktif untuk melakukan dump SQL.');
      return;
    }
    const whole = scope === 'database' || !table;
    const name = `${whole ? database : table}_dump_${withData ? 'full' : 'structure'}.sql`;
    const target = await pickSaveTarget(name, 'sql', 'application/sql');
    if (!target) return;
    setSaveTarget(target);
    setBusy(true);
    try {
      const reply = await backendApi.startDumpSqlJob(connection, database, whole ? undefined : table, withData);
      if (reply.success && reply.jobId) {
        const content = withData ? 'Structure & Data' : 'Structure Only';
        follow(
          reply.jobId,
          whole ? `Dump SQL: Database \`${database}\` (${content})` : `Dump SQL: Table \`${table}\` (${content})`,
          'dump',
        );
      } else {
        setError(reply.error || 'Gagal memulai Dump SQL');
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const exportTable = async () => {
    const target = await pickSaveTarget(`${table}_export`, format, mimeOf(format));
    if (!target) return;
    setSaveTarget(target);
    setBusy(true);
    try {
      const reply = await backendApi.startExportJob(connection as ConnectionProfile, database, table, format, columns);
      if (reply.success && reply.jobId)
        follow(reply.jobId, `Exporting \`${table}\` (${format.toUpperCase()})`, 'export');
      else setError(reply.error || 'Failed to start export job');
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const exportRows = async () => {
    setBusy(true);
    try {
      const reply = await backendApi.exportData(format, data, columns);
      if (!reply.success) {
        setError(reply.error || 'Failed to generate export file');
        return;
      }
      const target = await pickSaveTarget(
        reply.filename || `data_export.${format}`,
        format,
        reply.contentType || mimeOf(format),
      );
      if (!target) return;
      await target.writeBinary(reply.base64 ?? '');
      setSuccess(`Exported ${data.length} rows successfully!\nSaved to: ${target.filePath || target.filename}`);
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const runExport = () => {
    clearMessages();
    if (format === 'sql') return void exportSql();
    if (connection && database && table) return void exportTable();
    return void exportRows();
  };

  const fileChosen = (name: string, base64: string) => {
    setFileName(name);
    setError(null);
    const derived = tableNameFromFile(name);
    setNewTableName(derived);
    if (targetKind === 'new') setTable(derived);
    const detected = formatFromFile(name);
    if (detected) setFormat(detected);
    setFileContent(base64);
  };

  const chooseFile = async () => {
    if (!isHostRuntime()) {
      fileInput.current?.click();
      return;
    }
    const filter = (FORMATS.find((f) => f.id === format)?.accept ?? '')
      .split(',')
      .map((e) => e.trim().replace(/^\./, ''))
      .filter(Boolean);
    try {
      const path = await backendApi.pickOpenFileNative(filter);
      if (!path) return;
      const base64 = await backendApi.readFileNative(path);
      if (base64 == null) {
        setError(`Cannot read ${path}`);
        return;
      }
      fileChosen(path, base64);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const chosenInBrowser = async (file: File | undefined) => {
    if (!file) return;
    try {
      fileChosen(file.name, toBase64(new Uint8Array(await file.arrayBuffer())));
    } catch (e) {
      setError(errorText(e));
    }
  };

  const runImport = async () => {
    if (!fileContent) {
      setError('Please select a file to import');
      return;
    }
    const target = targetKind === 'new' ? newTableName.trim() : table;
    if (!target) {
      setError(targetKind === 'new' ? 'Please enter a name for the new table' : 'Please select a target table');
      return;
    }
    if (!connection) {
      setError('No connection selected');
      return;
    }
    setBusy(true);
    clearMessages();
    try {
      const baseName = fileName.slice(Math.max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\')) + 1);
      const reply = await backendApi.startImportJob(
        connection,
        database,
        target,
        fileContent,
        format,
        fileName.toLowerCase().endsWith('.sql'),
        targetKind === 'new',
      );
      if (reply.success && reply.jobId) follow(reply.jobId, `Importing into \`${target}\` (${baseName})`, 'import');
      else setError(reply.error || 'Failed to start import job');
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  // An existing target is one of the listed tables: a name taken from a file is not kept as one.
  const chooseTargetKind = (kind: 'new' | 'existing') => {
    setTargetKind(kind);
    if (kind === 'existing' && !tables.some((t) => t.name === table)) setTable(tables[0]?.name ?? '');
  };

  const switchMode = (next: Mode) => {
    setMode(next);
    clearMessages();
  };

  const exportDisabled =
    busy || (format === 'sql' ? !database || (scope === 'table' && !table) : !table && data.length === 0);
  const importDisabled = busy || !fileContent;
  const dbLabel = database || 'active';

  const radio = (name: string, checked: boolean, onChange: () => void, label: ReactNode) => (
    <label className="flex cursor-pointer items-center gap-2 text-xs">
      <input type="radio" name={name} checked={checked} onChange={onChange} />
      <span>{label}</span>
    </label>
  );
  const select = (value: string, onChange: (v: string) => void, label: string) => (
    <select
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      className="mt-1 w-full rounded border px-2 py-1 text-xs"
      style={{
        borderColor: 'var(--overlay-border)',
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
      }}
    >
      {!value && <option value="">--</option>}
      {tables.map((t) => (
        <option key={t.name} value={t.name}>
          {t.name}
        </option>
      ))}
    </select>
  );

  const exportSection =
    format === 'sql' ? (
      <div className="space-y-3">
        <div>
          <div className="mb-1 text-xs font-semibold">Dump Target Scope:</div>
          {radio(
            'dump-scope',
            scope === 'database',
            () => setScope('database'),
            `Entire Database (${dbLabel}${tables.length ? ` - ${tables.length} tables` : ''})`,
          )}
          {radio('dump-scope', scope === 'table', () => setScope('table'), 'Specific Table')}
          {scope === 'table' && tables.length > 0 && select(table, setTable, 'Table to dump')}
        </div>
        <div>
          <div className="mb-1 text-xs font-semibold">Dump Content:</div>
          {radio('dump-content', withData, () => setWithData(true), 'Structure & Data (DDL + Records)')}
          {radio('dump-content', !withData, () => setWithData(false), 'Structure Only (DDL Only)')}
        </div>
      </div>
    ) : (
      <div className="space-y-2 text-xs">
        {!table && tables.length > 0 && (
          <div>
            <div className="font-semibold">Select Table to Export:</div>
            {select(table, setTable, 'Table to export')}
          </div>
        )}
        {table ? (
          <div>
            <span className="font-semibold">Target Table: </span>
            <span data-testid="export-table">{table}</span>
          </div>
        ) : (
          <>
            <div>
              <span className="font-semibold">Records to export: </span>
              {data.length} rows
            </div>
            <div>
              <span className="font-semibold">Columns: </span>
              {columns.length} columns
            </div>
          </>
        )}
      </div>
    );

  const importSection = (
    <div className="space-y-3 text-xs">
      <div>
        <div className="mb-1 font-semibold">Target in Database ({dbLabel}):</div>
        <div className="flex overflow-hidden rounded border" style={{ borderColor: 'var(--overlay-border)' }}>
          {(['new', 'existing'] as const).map((kind) => (
            <button
              key={kind}
              type="button"
              onClick={() => chooseTargetKind(kind)}
              className="flex-1 px-2 py-1"
              style={{
                background: targetKind === kind ? 'var(--accent-info)' : 'transparent',
                color: targetKind === kind ? '#fff' : undefined,
              }}
            >
              {kind === 'new' ? '+ Create New Table' : 'Existing Table'}
            </button>
          ))}
        </div>
        {targetKind === 'new' ? (
          <>
            <input
              aria-label="New table name"
              value={newTableName}
              onChange={(e) => setNewTableName(e.target.value)}
              placeholder="e.g. my_imported_table"
              className="mt-2 w-full rounded border px-2 py-1"
              style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
            />
            <div className="mt-1" style={{ color: 'var(--accent-success)' }}>
              ✓ Table columns will be created automatically matching your Excel headers &amp; data types.
            </div>
          </>
        ) : (
          select(table, setTable, 'Existing table')
        )}
      </div>
      <button
        type="button"
        onClick={() => void chooseFile()}
        data-testid="import-file-box"
        className="w-full rounded border-2 border-dashed px-3 py-4 text-center"
        style={{ borderColor: 'var(--overlay-border)' }}
      >
        <FileUp size={20} className="mx-auto mb-1" />
        <div className="font-semibold">
          {fileName
            ? fileName.slice(Math.max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\')) + 1)
            : `Click to select ${format.toUpperCase()} file`}
        </div>
        <div style={{ color: 'var(--overlay-muted)' }}>Supports .xlsx, .csv, .txt, .json</div>
      </button>
      <input
        ref={fileInput}
        type="file"
        hidden
        data-testid="import-file-input"
        accept={FORMATS.find((f) => f.id === format)?.accept}
        onChange={(e) => {
          void chosenInBrowser(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
    </div>
  );

  const closeAll = () => {
    setJob(null);
    onClose();
  };

  return (
    <>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={mode === 'export' ? 'Export Data' : 'Import Data into Table'}
        className="fixed inset-0 z-[8000] flex items-center justify-center backdrop-blur-sm"
        style={{ background: 'var(--overlay-backdrop)' }}
      >
        <div
          className="w-[520px] max-w-[95vw] overflow-hidden rounded-xl border"
          style={{
            background: 'var(--overlay-surface)',
            color: 'var(--overlay-text)',
            borderColor: 'var(--overlay-border)',
            boxShadow: 'var(--overlay-shadow)',
          }}
        >
          <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
            {mode === 'export' ? (
              <ArrowUpFromLine size={18} color="#d97706" />
            ) : (
              <ArrowDownToLine size={18} color="#1a7f37" />
            )}
            <div className="flex-1 text-sm font-semibold">
              {mode === 'export' ? 'Export Data' : 'Import Data into Table'}
            </div>
            <button
              type="button"
              aria-label="Close"
              title="Close"
              onClick={onClose}
              className="rounded p-1 hover:bg-[var(--overlay-hover)]"
            >
              <X size={16} />
            </button>
          </div>
          <div className="flex border-b text-sm" style={{ borderColor: 'var(--overlay-border)' }}>
            {(['export', 'import'] as const).map((m) => (
              <button
                key={m}
                type="button"
                role="tab"
                aria-selected={mode === m}
                onClick={() => switchMode(m)}
                className="flex-1 px-3 py-2"
                style={{
                  borderBottom: mode === m ? '2px solid var(--accent-info)' : '2px solid transparent',
                  fontWeight: mode === m ? 600 : 400,
                }}
              >
                {m === 'export' ? 'Export Wizard' : 'Import Wizard'}
              </button>
            ))}
          </div>
          <div className="space-y-4 px-5 py-4">
            <div>
              <div className="mb-2 text-xs font-semibold">Choose Format</div>
              <div className="grid grid-cols-5 gap-2">
                {FORMATS.map((f) => (
                  <button
                    key={f.id}
                    type="button"
                    aria-pressed={format === f.id}
                    onClick={() => setFormat(f.id)}
                    className="rounded border px-1 py-2 text-[11px]"
                    style={{
                      borderColor: format === f.id ? '#0969da' : 'var(--overlay-border)',
                      outline: format === f.id ? '1px solid #0969da' : 'none',
                    }}
                  >
                    {f.label}
                  </button>
                ))}
              </div>
            </div>
            {mode === 'export' ? exportSection : importSection}
            {error && (
              <div
                role="alert"
                className="whitespace-pre-wrap break-words rounded-md border px-3 py-2 text-xs"
                style={{ borderColor: 'var(--accent-danger)', color: 'var(--accent-danger)' }}
              >
                {error}
              </div>
            )}
            {success && (
              <div
                role="status"
                className="whitespace-pre-wrap break-all rounded-md border px-3 py-2 text-xs"
                style={{ borderColor: 'var(--accent-success)', color: 'var(--accent-success)' }}
              >
                {success}
              </div>
            )}
          </div>
          <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
            <button
              type="button"
              onClick={onClose}
              className="rounded-md border px-3 py-1.5 text-sm"
              style={{ borderColor: 'var(--overlay-border)' }}
            >
              Cancel
            </button>
            {mode === 'export' ? (
              <button
                type="button"
                onClick={runExport}
                disabled={exportDisabled}
                className="rounded-md px-3 py-1.5 text-sm text-white disabled:opacity-50"
                style={{ background: 'var(--accent-info)' }}
              >
                {busy ? 'Processing...' : format === 'sql' ? 'Dump Database' : 'Export Now'}
              </button>
            ) : (
              <button
                type="button"
                onClick={() => void runImport()}
                disabled={importDisabled}
                className="rounded-md px-3 py-1.5 text-sm text-white disabled:opacity-50"
                style={{ background: 'var(--accent-success)' }}
              >
                {busy ? 'Importing...' : 'Start Import'}
              </button>
            )}
          </div>
        </div>
      </div>
      <JobProgressModal
        isOpen={!!job}
        jobId={job?.id ?? null}
        title={job?.title ?? 'Data Transfer'}
        type={job?.type ?? 'export'}
        saveTarget={saveTarget}
        onClose={closeAll}
        onCompleted={() => {
          if (job?.type === 'import') onImportSuccess?.(targetKind === 'new' ? newTableName.trim() : table);
        }}
      />
    </>
  );
}
