import type { AdvisorReport, ApiResult, ConnectionProfile, ServerProcess } from '../types';
import { post } from './request';

export interface ServerMonitorReply extends ApiResult {
  processes?: ServerProcess[];
  status?: Record<string, string | number>;
  version?: string;
}

export const serversApi = {
  /** The caller sends a reduced copy of the profile (address, credential and tunnel fields). */
  getServerMonitor: (connection: Partial<ConnectionProfile>) =>
    post<ServerMonitorReply>('/monitor/server', { connection }),
  killProcess: (connection: ConnectionProfile, processId: number | string) =>
    post<ApiResult>('/monitor/kill', { connection, processId }),
  /** Judged by a non-empty `error`, not by `success`. */
  scanDatabaseAdvisor: (profile: ConnectionProfile) => post<AdvisorReport>('/advisor/scan', profile),
  optimizeTable: (connection: ConnectionProfile, schema: string, table: string) =>
    post<ApiResult>('/advisor/optimize', { connection, schema, table }),
};
