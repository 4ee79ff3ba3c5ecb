import type {
  ApiResult,
  ConnectionProfile,
  DumpOptions,
  ExecuteSqlOptions,
  ExportFormat,
  JobStatus,
  Row,
} from '../types';
import { API_BASE_URL, requestJson, serviceAuthHeaders } from '../transport';
import { post, get } from './request';

/** An import's file: its Base64 text, the id of a file uploaded for it, or a path on this machine. */
export type ImportFile = string | { uploadId: string } | { filePath: string };

/** A script to run: its text, the id of a file uploaded for it, or a path on this machine. */
export type SqlScript = string | { uploadId: string } | { filePath: string };

export interface JobStartReply extends ApiResult {
  jobId?: string;
}

export interface JobStatusReply extends ApiResult {
  job?: JobStatus;
}

export interface ExportDataReply extends ApiResult {
  filename?: string;
  contentType?: string;
  base64?: string;
}

export const jobsApi = {
  startDumpSqlJob: (
    connection: ConnectionProfile,
    database: string,
    table?: string,
    withData: boolean = true,
    tables?: string[],
    options?: DumpOptions,
  ) => post<JobStartReply>('/jobs/dump-sql', { connection, database, table, tables, withData, options }),
  /**
   * Runs a script: its text (small scripts), the id of a file uploaded for it, or a path on this machine
   * the host picked. A file is read by the service a block at a time, never loaded into the page.
   */
  startExecuteSqlFileJob: (
    connection: ConnectionProfile,
    database: string,
    script: SqlScript,
    options?: ExecuteSqlOptions,
  ) =>
    post<JobStartReply>('/jobs/execute-sql', {
      connection,
      database,
      ...(typeof script === 'string' ? { sqlContent: script } : script),
      options,
    }),
  startExportJob: (
    connection: ConnectionProfile,
    database: string,
    table: string,
    format: ExportFormat,
    columns?: string[],
    whereClause?: string,
    orderByClause?: string,
  ) =>
    post<JobStartReply>('/jobs/export', {
      connection,
      database,
      table,
      format,
      columns,
      whereClause,
      orderByClause,
    }),
  /**
   * A file for an import or a script run, sent as the request's plain body (the service writes it to disk as it arrives);
   * the reply's `uploadId` names it to startImportJob.
   */
  uploadImportFile: (file: Blob) =>
    requestJson<ApiResult & { uploadId?: string; size?: number }>('/uploads', {
      method: 'POST',
      body: file,
      contentType: 'application/octet-stream',
    }),
  /** The file is its Base64 text, an uploaded file's id, or a path on this machine the host picked. */
  startImportJob: (
    connection: ConnectionProfile,
    database: string,
    table: string,
    file: ImportFile,
    format: string,
    isSqlFile?: boolean,
    createNewTable?: boolean,
  ) =>
    post<JobStartReply>('/jobs/import', {
      connection,
      database,
      table,
      ...(typeof file === 'string' ? { contentBase64: file } : file),
      format,
      isSqlFile,
      createNewTable,
    }),
  // Job ids are the service's own URL-safe ids: placed in the path as they come.
  getJobStatus: (id: string) => get<JobStatusReply>(`/jobs/${id}`),
  pauseJob: (id: string) => post<ApiResult>(`/jobs/${id}/pause`),
  resumeJob: (id: string) => post<ApiResult>(`/jobs/${id}/resume`),
  stopJob: (id: string) => post<ApiResult>(`/jobs/${id}/stop`),
  /**
   * A finished job's file from the download address its status names ("/api/jobs/<id>/download"); the
   * status itself never carries the file. Rejects with the service's message when it cannot be had.
   */
  fetchJobFile: async (download: string): Promise<Uint8Array> => {
    const path = download.startsWith('/api/') ? download.slice(4) : download;
    const reply = await fetch(`${API_BASE_URL}${path}`, { headers: serviceAuthHeaders() });
    if (!reply.ok) {
      let message = `The job's file could not be downloaded (HTTP ${reply.status})`;
      try {
        const body = (await reply.json()) as { error?: string };
        if (body?.error) message = body.error;
      } catch {
        // not JSON: keep the status line
      }
      throw new Error(message);
    }
    return new Uint8Array(await reply.arrayBuffer());
  },
  exportData: (format: ExportFormat, rows: Row[], columns: string[]) =>
    post<ExportDataReply>('/data/export', { format, rows, columns }),
  importData: (connection: ConnectionProfile, database: string, table: string, contentBase64: string, format: string) =>
    post<ApiResult>('/data/import', { connection, database, table, contentBase64, format }),
  streamExportToFile: (
    connection: ConnectionProfile,
    database: string,
    query: string,
    format: ExportFormat,
    targetFilePath: string,
    tableName?: string,
  ) => post<ApiResult>('/export/stream', { connection, database, query, format, targetFilePath, tableName }),
};
