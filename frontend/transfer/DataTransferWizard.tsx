// The one dialog that moves data between the database and files: SQL dumps, table exports and
// exports of handed-over rows on one side, imports of files into a new or existing table on the other.
// Table work runs as service jobs followed in JobProgressModal; the wizard never parses files itself.
import { useState, type ReactNode } from 'react';
import { ArrowDownToLine, ArrowUpFromLine, FileUp, X } from 'lucide-react';
import { DialogFrame, type ConnectionProfile, type Row, type TableSummary } from './deps';
import JobProgressModal from './JobProgressModal';
import { FORMATS, formatFromFile, type TransferFormat } from './transferFormats';
import { startExport, startImport, type Mode, type TransferReport } from './transferRuns';
import { useImportFile, useImportTarget } from './useImportSource';
import { useTransferJob, useTransferStatus } from './useTransferStatus';

export { FORMATS, formatFromFile, tableNameFromFile, type TransferFormat } from './transferFormats';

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
  const { busy, error, success, fail, succeed, clear, work } = useTransferStatus();
  const job = useTransferJob();
  const target = useImportTarget(tables, table, setTable);
  const {
    file,
    input: fileInput,
    choose: chooseFile,
    chosenInBrowser,
  } = useImportFile(
    format,
    (name) => {
      clear();
      target.nameAfterFile(name);
      const detected = formatFromFile(name);
      if (detected) setFormat(detected);
    },
    fail,
  );
  const report: TransferReport = { fail, succeed, work, aim: job.aim, follow: job.follow };
  const runExport = () => {
    clear();
    void startExport({ format, connection, database, table, scope, withData, data, columns }, report);
  };
  const runImport = () =>
    startImport(
      {
        connection,
        database,
        format,
        fileName: file.name,
        fileContent: file.content,
        createTable: target.kind === 'new',
        target: target.target,
      },
      report,
    );
  const switchMode = (next: Mode) => {
    setMode(next);
    clear();
  };
  const fileName = file.name;

  const exportDisabled =
    busy || (format === 'sql' ? !database || (scope === 'table' && !table) : !table && data.length === 0);
  const importDisabled = busy || !file.content;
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
              onClick={() => target.chooseKind(kind)}
              className="flex-1 px-2 py-1"
              style={{
                background: target.kind === kind ? 'var(--accent-info)' : 'transparent',
                color: target.kind === kind ? '#fff' : undefined,
              }}
            >
              {kind === 'new' ? '+ Create New Table' : 'Existing Table'}
            </button>
          ))}
        </div>
        {target.kind === 'new' ? (
          <>
            <input
              aria-label="New table name"
              value={target.newName}
              onChange={(e) => target.setNewName(e.target.value)}
              placeholder="e.g. my_imported_table"
              className="mt-2 w-full rounded border px-2 py-1"
              style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
            />
            <div className="mt-1" style={{ color: 'var(--accent-success-text)' }}>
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
    job.close();
    onClose();
  };

  return (
    <>
      <DialogFrame
        bare
        title={mode === 'export' ? 'Export Data' : 'Import Data into Table'}
        onClose={onClose}
        overlayClassName="fixed inset-0 z-[8000] flex items-center justify-center backdrop-blur-sm"
        overlayStyle={{ background: 'var(--overlay-backdrop)' }}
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
            data-dialog-close
            onClick={onClose}
            className="rounded p-1 hover:bg-[var(--overlay-hover)]"
          >
            <X size={16} />
          </button>
        </div>
        <div
          className="flex border-b text-sm"
          style={{ borderColor: 'var(--overlay-border)' }}
          role="tablist"
          aria-label="Transfer direction"
        >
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
              style={{ borderColor: 'var(--accent-success)', color: 'var(--accent-success-text)' }}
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
              style={{ background: 'var(--accent-success-fill)' }}
            >
              {busy ? 'Importing...' : 'Start Import'}
            </button>
          )}
        </div>
      </DialogFrame>
      <JobProgressModal
        isOpen={!!job.job}
        jobId={job.job?.id ?? null}
        title={job.job?.title ?? 'Data Transfer'}
        type={job.job?.type ?? 'export'}
        saveTarget={job.saveTarget}
        onClose={closeAll}
        onCompleted={() => {
          if (job.job?.type === 'import') onImportSuccess?.(target.target);
        }}
      />
    </>
  );
}
