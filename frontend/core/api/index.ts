// The request object: every service call and every host command the front end makes, one member each.
import { auditApi } from './audit';
import { connectionsApi } from './connections';
import { cronApi } from './cron';
import { hostApi } from './host';
import { httpApi } from './http';
import { jobsApi } from './jobs';
import { nosqlApi } from './nosql';
import { queriesApi } from './queries';
import { remoteApi } from './remote';
import { schemaApi } from './schema';
import { serversApi } from './servers';

export const backendApi = {
  ...connectionsApi,
  ...schemaApi,
  ...queriesApi,
  ...jobsApi,
  ...serversApi,
  ...remoteApi,
  ...httpApi,
  ...nosqlApi,
  ...cronApi,
  ...auditApi,
  ...hostApi,
};

export type BackendApi = typeof backendApi;

export type { ConnectionListReply } from './connections';
export type { DatabasesReply, SchemaDiffReply, SchemaSyncReply } from './schema';
export type { SavedQueriesReply, SavedQueryReply } from './queries';
export type { ImportFile, SqlScript, JobStartReply, JobStatusReply, ExportDataReply } from './jobs';
export type { ServerMonitorReply } from './servers';
export type { SftpListReply, SftpReadReply, UploadProgress } from './remote';
export type * from './nosql';
export type { CronJobsReply, CronRunReply, CronHistoryReply } from './cron';
export type { AuditLogsReply, AuditFilesReply, AuditFolderReply } from './audit';
export { API_BASE_URL, requestJson } from '../transport';
