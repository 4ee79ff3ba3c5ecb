// The one dialog that moves data between the database and files: SQL dumps, table exports and
// exports of handed-over rows on one side, imports of files into a new or existing table on the other.
// Table work runs as service jobs followed in JobProgressModal; the wizard never parses files itself.
import { useState } from 'react';
import { DialogFrame, type ConnectionProfile, type Row, type TableSummary } from './deps';
import JobProgressModal from './JobProgressModal';
import { formatFromFile, type TransferFormat } from './transferFormats';
import { startExport, startImport, type Mode, type TransferReport } from './transferRuns';
import {
  DirectionTabs,
  ExportSection,
  FormatPicker,
  ImportSection,
  StatusLines,
  WizardButtons,
  WizardHeader,
} from './TransferWizardParts';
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
  const exportDisabled =
    busy || (format === 'sql' ? !database || (scope === 'table' && !table) : !table && data.length === 0);
  const importDisabled = busy || !file.content;
  const dbLabel = database || 'active';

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
        <WizardHeader mode={mode} onClose={onClose} />
        <DirectionTabs mode={mode} onSwitch={switchMode} />
        <div className="space-y-4 px-5 py-4">
          <FormatPicker format={format} onChange={setFormat} />
          {mode === 'export' ? (
            <ExportSection
              format={format}
              dbLabel={dbLabel}
              tables={tables}
              rowCount={data.length}
              columnCount={columns.length}
              choices={{ scope, setScope, withData, setWithData, table, setTable }}
            />
          ) : (
            <ImportSection
              format={format}
              dbLabel={dbLabel}
              tables={tables}
              table={table}
              setTable={setTable}
              target={target}
              file={{ fileName: file.name, input: fileInput, choose: chooseFile, chosenInBrowser }}
            />
          )}
          <StatusLines error={error} success={success} />
        </div>
        <WizardButtons
          mode={mode}
          format={format}
          busy={busy}
          exportDisabled={exportDisabled}
          importDisabled={importDisabled}
          onCancel={onClose}
          onExport={runExport}
          onImport={() => void runImport()}
        />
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
