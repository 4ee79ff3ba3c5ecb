// The transfer wizard's state and its runs: the choices of the form, the file picked for an import, and the
// export or import started as a service job (or, for handed-over rows, written straight to the chosen file).
import { useEffect, useRef, useState } from 'react';
import {
  backendApi,
  isHostRuntime,
  pickSaveTarget,
  type ImportFile,
  type SaveTarget,
  type ConnectionProfile,
  type Row,
  type TableSummary,
} from './deps';
import { FORMATS, formatFromFile, mimeOf, tableNameFromFile, type TransferFormat } from './transferFormats';

export type Mode = 'export' | 'import';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface FollowedJob {
  id: string;
  title: string;
  type: string;
}

export function useDataTransfer({
  initialMode,
  connection,
  database,
  givenTable,
  tables,
  data,
  columns,
}: {
  initialMode: Mode;
  connection: ConnectionProfile | null;
  database: string;
  givenTable: string;
  tables: TableSummary[];
  data: Row[];
  columns: string[];
}) {
  const [mode, setMode] = useState<Mode>(initialMode);
  const [format, setFormat] = useState<TransferFormat>('sql');
  const [table, setTable] = useState(givenTable || tables[0]?.name || '');
  const [scope, setScope] = useState<'database' | 'table'>(givenTable ? 'table' : 'database');
  const [withData, setWithData] = useState(true);
  const [targetKind, setTargetKind] = useState<'new' | 'existing'>('new');
  const [newTableName, setNewTableName] = useState('');
  const [fileName, setFileName] = useState('');
  // The file to import: one chosen in the page (uploaded when the import starts) or a path the host picked,
  // which the service reads from the disk itself.
  const [importFile, setImportFile] = useState<Blob | { filePath: string } | null>(null);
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

  const fileChosen = (name: string, file: Blob | { filePath: string }) => {
    setFileName(name);
    setError(null);
    const derived = tableNameFromFile(name);
    setNewTableName(derived);
    if (targetKind === 'new') setTable(derived);
    const detected = formatFromFile(name);
    if (detected) setFormat(detected);
    setImportFile(file);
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
      fileChosen(path, { filePath: path });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const chosenInBrowser = async (file: File | undefined) => {
    if (!file) return;
    try {
      fileChosen(file.name, file);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const runImport = async () => {
    if (!importFile) {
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
      let file: ImportFile;
      if (importFile instanceof Blob) {
        const upload = await backendApi.uploadImportFile(importFile);
        if (!upload.success || !upload.uploadId) {
          setError(upload.error || 'The file could not be sent to the service');
          return;
        }
        file = { uploadId: upload.uploadId };
      } else {
        file = importFile;
      }
      const reply = await backendApi.startImportJob(
        connection,
        database,
        target,
        file,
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

  return {
    mode,
    format,
    setFormat,
    table,
    setTable,
    scope,
    setScope,
    withData,
    setWithData,
    targetKind,
    newTableName,
    setNewTableName,
    fileName,
    importFile,
    busy,
    error,
    success,
    job,
    setJob,
    saveTarget,
    fileInput,
    runExport,
    chooseFile,
    chosenInBrowser,
    runImport,
    chooseTargetKind,
    switchMode,
  };
}
