// The pieces of the transfer wizard's dialog: the direction tabs, the format picker, what each direction
// asks for (dump scope and content, the export's table, the import's target and file) and the buttons.
// They hold no state of their own; the wizard hands each what it shows and what it changes.
import type { ReactNode, RefObject } from 'react';
import { ArrowDownToLine, ArrowUpFromLine, FileUp, X } from 'lucide-react';
import type { TableSummary } from './deps';
import { FORMATS, type TransferFormat } from './transferFormats';
import type { Mode } from './transferRuns';
import type { useImportTarget } from './useImportSource';

type ImportTarget = ReturnType<typeof useImportTarget>;

function Radio({
  name,
  checked,
  onChange,
  children,
}: {
  name: string;
  checked: boolean;
  onChange: () => void;
  children: ReactNode;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-xs">
      <input type="radio" name={name} checked={checked} onChange={onChange} />
      <span>{children}</span>
    </label>
  );
}

function TableSelect({
  tables,
  value,
  onChange,
  label,
}: {
  tables: TableSummary[];
  value: string;
  onChange: (v: string) => void;
  label: string;
}) {
  return (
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
}

export function WizardHeader({ mode, onClose }: { mode: Mode; onClose: () => void }) {
  return (
    <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
      {mode === 'export' ? (
        <ArrowUpFromLine size={18} color="#d97706" />
      ) : (
        <ArrowDownToLine size={18} color="#1a7f37" />
      )}
      <div className="flex-1 text-sm font-semibold">{mode === 'export' ? 'Export Data' : 'Import Data into Table'}</div>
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
  );
}

export function DirectionTabs({ mode, onSwitch }: { mode: Mode; onSwitch: (next: Mode) => void }) {
  return (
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
          onClick={() => onSwitch(m)}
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
  );
}

export function FormatPicker({
  format,
  onChange,
}: {
  format: TransferFormat;
  onChange: (format: TransferFormat) => void;
}) {
  return (
    <div>
      <div className="mb-2 text-xs font-semibold">Choose Format</div>
      <div className="grid grid-cols-5 gap-2">
        {FORMATS.map((f) => (
          <button
            key={f.id}
            type="button"
            aria-pressed={format === f.id}
            onClick={() => onChange(f.id)}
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
  );
}

export interface ExportChoices {
  scope: 'database' | 'table';
  setScope: (scope: 'database' | 'table') => void;
  withData: boolean;
  setWithData: (withData: boolean) => void;
  table: string;
  setTable: (table: string) => void;
}

/** A dump asks for its scope and content; a file export names its table or the handed-over rows. */
export function ExportSection({
  format,
  dbLabel,
  tables,
  rowCount,
  columnCount,
  choices,
}: {
  format: TransferFormat;
  dbLabel: string;
  tables: TableSummary[];
  rowCount: number;
  columnCount: number;
  choices: ExportChoices;
}) {
  const { scope, setScope, withData, setWithData, table, setTable } = choices;
  if (format === 'sql') {
    return (
      <div className="space-y-3">
        <div>
          <div className="mb-1 text-xs font-semibold">Dump Target Scope:</div>
          <Radio name="dump-scope" checked={scope === 'database'} onChange={() => setScope('database')}>
            {`Entire Database (${dbLabel}${tables.length ? ` - ${tables.length} tables` : ''})`}
          </Radio>
          <Radio name="dump-scope" checked={scope === 'table'} onChange={() => setScope('table')}>
            Specific Table
          </Radio>
          {scope === 'table' && tables.length > 0 && (
            <TableSelect tables={tables} value={table} onChange={setTable} label="Table to dump" />
          )}
        </div>
        <div>
          <div className="mb-1 text-xs font-semibold">Dump Content:</div>
          <Radio name="dump-content" checked={withData} onChange={() => setWithData(true)}>
            Structure &amp; Data (DDL + Records)
          </Radio>
          <Radio name="dump-content" checked={!withData} onChange={() => setWithData(false)}>
            Structure Only (DDL Only)
          </Radio>
        </div>
      </div>
    );
  }
  return (
    <div className="space-y-2 text-xs">
      {!table && tables.length > 0 && (
        <div>
          <div className="font-semibold">Select Table to Export:</div>
          <TableSelect tables={tables} value={table} onChange={setTable} label="Table to export" />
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
            {rowCount} rows
          </div>
          <div>
            <span className="font-semibold">Columns: </span>
            {columnCount} columns
          </div>
        </>
      )}
    </div>
  );
}

function ImportTargetChoice({
  dbLabel,
  tables,
  table,
  setTable,
  target,
}: {
  dbLabel: string;
  tables: TableSummary[];
  table: string;
  setTable: (table: string) => void;
  target: ImportTarget;
}) {
  return (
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
        <TableSelect tables={tables} value={table} onChange={setTable} label="Existing table" />
      )}
    </div>
  );
}

export interface ImportFileChoice {
  fileName: string;
  input: RefObject<HTMLInputElement | null>;
  choose: () => Promise<void> | void;
  chosenInBrowser: (file: File | undefined) => Promise<void> | void;
}

/** Where the rows go (a new table or an existing one) and the file they come from. */
export function ImportSection({
  format,
  dbLabel,
  tables,
  table,
  setTable,
  target,
  file,
}: {
  format: TransferFormat;
  dbLabel: string;
  tables: TableSummary[];
  table: string;
  setTable: (table: string) => void;
  target: ImportTarget;
  file: ImportFileChoice;
}) {
  const { fileName } = file;
  return (
    <div className="space-y-3 text-xs">
      <ImportTargetChoice dbLabel={dbLabel} tables={tables} table={table} setTable={setTable} target={target} />
      <button
        type="button"
        onClick={() => void file.choose()}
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
        ref={file.input}
        type="file"
        hidden
        data-testid="import-file-input"
        accept={FORMATS.find((f) => f.id === format)?.accept}
        onChange={(e) => {
          void file.chosenInBrowser(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
    </div>
  );
}

export function StatusLines({ error, success }: { error: string | null; success: string | null }) {
  return (
    <>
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
    </>
  );
}

export function WizardButtons({
  mode,
  format,
  busy,
  exportDisabled,
  importDisabled,
  onCancel,
  onExport,
  onImport,
}: {
  mode: Mode;
  format: TransferFormat;
  busy: boolean;
  exportDisabled: boolean;
  importDisabled: boolean;
  onCancel: () => void;
  onExport: () => void;
  onImport: () => void;
}) {
  return (
    <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
      <button
        type="button"
        onClick={onCancel}
        className="rounded-md border px-3 py-1.5 text-sm"
        style={{ borderColor: 'var(--overlay-border)' }}
      >
        Cancel
      </button>
      {mode === 'export' ? (
        <button
          type="button"
          onClick={onExport}
          disabled={exportDisabled}
          className="rounded-md px-3 py-1.5 text-sm text-white disabled:opacity-50"
          style={{ background: 'var(--accent-info)' }}
        >
          {busy ? 'Processing...' : format === 'sql' ? 'Dump Database' : 'Export Now'}
        </button>
      ) : (
        <button
          type="button"
          onClick={onImport}
          disabled={importDisabled}
          className="rounded-md px-3 py-1.5 text-sm text-white disabled:opacity-50"
          style={{ background: 'var(--accent-success-fill)' }}
        >
          {busy ? 'Importing...' : 'Start Import'}
        </button>
      )}
    </div>
  );
}
