// The connection backup file: building it from the saved list and reading profiles back from one.
import { stripSecrets, type ConnectionProfile } from '../profile';

export interface ConnectionBackupFile {
  appName: string;
  version: string;
  exportedAt: string;
  includePasswords: boolean;
  totalConnections: number;
  connections: ConnectionProfile[];
}

export interface BuiltBackup {
  fileName: string;
  text: string;
  file: ConnectionBackupFile;
}

/** The backup of the given profiles (already in the saved list's order), with or without secrets. */
export function buildBackupFile(
  profiles: readonly ConnectionProfile[],
  includeSecrets: boolean,
  now: Date,
): BuiltBackup {
  const connections = profiles.map((p) => (includeSecrets ? { ...p } : stripSecrets(p)));
  const file: ConnectionBackupFile = {
    appName: 'ZorvaSQL Studio',
    version: '1.0.0',
    exportedAt: now.toISOString(),
    includePasswords: includeSecrets,
    totalConnections: connections.length,
    connections,
  };
  return {
    file,
    text: JSON.stringify(file, null, 2),
    fileName: `zorvasql_connections_backup_${now.toISOString().slice(0, 10)}.json`,
  };
}

export class BackupParseError extends Error {}

/** Profiles read from a backup text: a bare array, or an object whose `connections` is one. */
export function parseBackupText(text: string, nowMs: number): ConnectionProfile[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    throw new BackupParseError('Invalid JSON format in the selected backup file.');
  }
  let list: unknown[];
  if (Array.isArray(data)) list = data;
  else if (data && typeof data === 'object' && Array.isArray((data as { connections?: unknown }).connections)) {
    list = (data as { connections: unknown[] }).connections;
  } else throw new BackupParseError('No valid connection profiles found in this backup file.');
  if (list.length === 0) throw new BackupParseError('Backup file contains 0 connections.');
  return list.map((item, index) => {
    const profile: ConnectionProfile =
      item && typeof item === 'object' && !Array.isArray(item) ? { ...(item as ConnectionProfile) } : {};
    if (profile.id === undefined || profile.id === null || profile.id === '') profile.id = `conn_${nowMs}_${index}`;
    if (profile.name === undefined || profile.name === null || profile.name === '')
      profile.name = `Restored Connection ${index + 1}`;
    return profile;
  });
}

/** Whether the backup list draws a profile as an SSH entry (the list's own, looser rule). */
export function isBackupSshEntry(p: ConnectionProfile): boolean {
  if (p.type === 'ssh' || p.isSshOnly === true) return true;
  if (!p.useSsh || (p.database ?? '') !== '') return false;
  return (p.sshHost ?? '') === (p.host ?? '') || Number(p.port ?? '') === 22;
}

/** The "{user}@{host}:{port}" line of a backup list row. */
export function backupAddressLine(p: ConnectionProfile): string {
  const ssh = isBackupSshEntry(p);
  const user = p.user ? String(p.user) : 'root';
  const host = p.host ? String(p.host) : '127.0.0.1';
  const port = p.port !== undefined && p.port !== null && String(p.port) !== '' ? String(p.port) : ssh ? '22' : '3306';
  return `${user}@${host}:${port}`;
}

/** Profiles whose name, host, group or user contains the trimmed search, ignoring case. */
export function filterBackupProfiles(profiles: readonly ConnectionProfile[], search: string): ConnectionProfile[] {
  const q = search.trim().toLowerCase();
  if (q === '') return [...profiles];
  return profiles.filter((p) =>
    [p.name, p.host, p.group, p.user].some((v) => typeof v === 'string' && v.toLowerCase().includes(q)),
  );
}
