import type { ApiResult, ConnectionProfile, ConnectionTestResult, NavicatMigrationResult } from '../types';
import { get, post } from './request';

export interface ConnectionListReply extends ApiResult {
  connections?: ConnectionProfile[];
}

export const connectionsApi = {
  /** A bare array when the service is ready; any other shape means it is still starting. */
  getConnections: () => get<ConnectionProfile[] | ApiResult>('/connections'),
  saveConnection: (profile: ConnectionProfile) => post<ApiResult>('/connections', profile),
  deleteConnection: (id: string) => post<ConnectionListReply>('/connections/delete', { id }),
  testConnection: (profile: ConnectionProfile) => post<ConnectionTestResult>('/connections/test', profile),
  testSshConnection: (profile: ConnectionProfile) => post<ConnectionTestResult>('/ssh/test', profile),
  testMongoConnection: (profile: ConnectionProfile) => post<ConnectionTestResult>('/mongo/test', profile),
  testRedisConnection: (profile: ConnectionProfile) => post<ConnectionTestResult>('/redis/test', profile),
  restoreConnections: (connections: ConnectionProfile[], mode: 'merge' | 'replace' | string = 'merge') =>
    post<ConnectionListReply>('/connections/restore', { connections, mode }),
  migrateNavicat: (content: string) => post<NavicatMigrationResult>('/connections/migrate-navicat', { content }),
};
