// The transfer wizard's runs: an export or import started as a service job (or, for handed-over rows,
// written straight to the chosen file). Each run checks its inputs first and tells the wizard through a
// `TransferReport` what it is doing and how it went.
import { backendApi, pickSaveTarget, type ConnectionProfile, type ImportFile, type Row, type SaveTarget } from './deps';
import { mimeOf, type TransferFormat } from './transferFormats';

export type Mode = 'export' | 'import';

/** What a run tells the wizard. */
export interface TransferReport {
  fail(message: string): void;
  succeed(message: string): void;
  /** Runs a step with the wizard busy and its messages cleared; a throw is shown as the error. */
  work(step: () => Promise<void>): Promise<void>;
  /** The file a job's result is written to, chosen before the job starts. */
  aim(target: SaveTarget): void;
  follow(jobId: string, title: string, type: string): void;
}

export interface ExportInput {
  format: TransferFormat;
  connection: ConnectionProfile | null;
  database: string;
  table: string;
  scope: 'database' | 'table';
  withData: boolean;
  data: Row[];
  columns: string[];
}

async function exportSql({ connection, database, table, scope, withData }: ExportInput, r: TransferReport) {
  if (!connection || !database) {
    r.fail('Koneksi dan Database harus aktif untuk melakukan dump SQL.');
    return;
  }
  const whole = scope === 'database' || !table;
  const name = `${whole ? database : table}_dump_${withData ? 'full' : 'structure'}.sql`;
  const target = await pickSaveTarget(name, 'sql', 'application/sql');
  if (!target) return;
  r.aim(target);
  await r.work(async () => {
    const reply = await backendApi.startDumpSqlJob(connection, database, whole ? undefined : table, withData);
    if (reply.success && reply.jobId) {
      const content = withData ? 'Structure & Data' : 'Structure Only';
      r.follow(
        reply.jobId,
        whole ? `Dump SQL: Database \`${database}\` (${content})` : `Dump SQL: Table \`${table}\` (${content})`,
        'dump',
      );
    } else {
      r.fail(reply.error || 'Gagal memulai Dump SQL');
    }
  });
}

async function exportTable({ connection, database, table, format, columns }: ExportInput, r: TransferReport) {
  const target = await pickSaveTarget(`${table}_export`, format, mimeOf(format));
  if (!target) return;
  r.aim(target);
  await r.work(async () => {
    const reply = await backendApi.startExportJob(connection as ConnectionProfile, database, table, format, columns);
    if (reply.success && reply.jobId)
      r.follow(reply.jobId, `Exporting \`${table}\` (${format.toUpperCase()})`, 'export');
    else r.fail(reply.error || 'Failed to start export job');
  });
}

async function exportRows({ format, data, columns }: ExportInput, r: TransferReport) {
  await r.work(async () => {
    const reply = await backendApi.exportData(format, data, columns);
    if (!reply.success) {
      r.fail(reply.error || 'Failed to generate export file');
      return;
    }
    const target = await pickSaveTarget(
      reply.filename || `data_export.${format}`,
      format,
      reply.contentType || mimeOf(format),
    );
    if (!target) return;
    await target.writeBinary(reply.base64 ?? '');
    r.succeed(`Exported ${data.length} rows successfully!\nSaved to: ${target.filePath || target.filename}`);
  });
}

/** SQL goes out as a dump; a table as an export job; handed-over rows are written where the user picks. */
export function startExport(input: ExportInput, r: TransferReport): Promise<void> {
  if (input.format === 'sql') return exportSql(input, r);
  if (input.connection && input.database && input.table) return exportTable(input, r);
  return exportRows(input, r);
}

export interface ImportInput {
  connection: ConnectionProfile | null;
  database: string;
  format: TransferFormat;
  fileName: string;
  /** The file chosen in the page (sent as an upload first) or a path the host picked; null until one is chosen. */
  fileContent: Blob | { filePath: string } | null;
  /** A new table is created under `target`; else `target` is an existing table. */
  createTable: boolean;
  target: string;
}

export async function startImport(input: ImportInput, r: TransferReport): Promise<void> {
  const { connection, database, format, fileName, fileContent, createTable, target } = input;
  if (!fileContent) {
    r.fail('Please select a file to import');
    return;
  }
  if (!target) {
    r.fail(createTable ? 'Please enter a name for the new table' : 'Please select a target table');
    return;
  }
  if (!connection) {
    r.fail('No connection selected');
    return;
  }
  await r.work(async () => {
    const baseName = fileName.slice(Math.max(fileName.lastIndexOf('/'), fileName.lastIndexOf('\\')) + 1);
    let file: ImportFile;
    if (fileContent instanceof Blob) {
      const upload = await backendApi.uploadImportFile(fileContent);
      if (!upload.success || !upload.uploadId) {
        r.fail(upload.error || 'The file could not be sent to the service');
        return;
      }
      file = { uploadId: upload.uploadId };
    } else {
      file = fileContent;
    }
    const reply = await backendApi.startImportJob(
      connection,
      database,
      target,
      file,
      format,
      fileName.toLowerCase().endsWith('.sql'),
      createTable,
    );
    if (reply.success && reply.jobId) r.follow(reply.jobId, `Importing into \`${target}\` (${baseName})`, 'import');
    else r.fail(reply.error || 'Failed to start import job');
  });
}
