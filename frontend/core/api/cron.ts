import type { ApiResult, BackupHistoryEntry, BackupSchedule } from '../types';
import { get, post } from './request';

export interface CronJobsReply extends ApiResult {
  jobs?: BackupSchedule[];
}
export interface CronRunReply extends ApiResult {
  record?: { outputTarget?: string; [field: string]: unknown };
}
export interface CronHistoryReply extends ApiResult {
  history?: BackupHistoryEntry[];
}

export const cronApi = {
  getCronJobs: () => get<CronJobsReply>('/cron/jobs'),
  saveCronJob: (schedule: BackupSchedule) => post<ApiResult>('/cron/save', schedule),
  deleteCronJob: (id: string) => post<ApiResult>('/cron/delete', { id }),
  runCronJob: (id: string) => post<CronRunReply>('/cron/run', { id }),
  getCronHistory: () => get<CronHistoryReply>('/cron/history'),
};
