import type { ApiResult, AuditLogFile, AuditRecord } from '../types';
import { API_BASE_URL, serviceAuthHeaders, ticketLink } from '../transport';
import { enc, get, post, query } from './request';

export interface AuditLogsReply extends ApiResult {
  logs?: AuditRecord[];
  folder?: string;
  os?: string;
}
export interface AuditFilesReply extends ApiResult {
  files?: AuditLogFile[];
}
export interface AuditFolderReply extends ApiResult {
  folder?: string;
}

function auditDownloadUrl(file?: string): Promise<string> {
  return ticketLink(`/audit/download${file ? `?file=${enc(file)}` : ''}`);
}

export const auditApi = {
  /** Form encoding here (a space becomes "+"), unlike the other calls. */
  getAuditLogs: (category?: string, search?: string, limit: number = 200) => {
    const params = new URLSearchParams();
    if (category) params.set('category', category);
    if (search) params.set('search', search);
    params.set('limit', String(limit));
    return get<AuditLogsReply>(`/audit/logs?${params.toString()}`);
  },
  /** Fire-and-forget at its callers: failures are ignored. */
  recordAuditLog: (record: AuditRecord) => post<ApiResult>('/audit/record', record),
  getAuditLogFiles: () => get<AuditFilesReply>('/audit/files'),
  getAuditFolder: () => get<AuditFolderReply>('/audit/folder'),
  clearAuditLogs: (user?: string) => post<ApiResult>(`/audit/clear${query({ user })}`),
  openAuditFolder: () => post<ApiResult>('/audit/open-folder'),
  getAuditDownloadUrl: (file?: string) => auditDownloadUrl(file),
  /** The log as plain text; a plain GET whose only header is the service token (never in the address). */
  downloadAuditLogText: async (file?: string): Promise<string> => {
    const auth = serviceAuthHeaders();
    const url = `${API_BASE_URL}/audit/download${file ? `?file=${enc(file)}` : ''}`;
    const response = await fetch(url, Object.keys(auth).length > 0 ? { headers: auth } : undefined);
    if (!response.ok) throw new Error(`Gagal mengambil file log: HTTP ${response.status}`);
    return response.text();
  },
};
