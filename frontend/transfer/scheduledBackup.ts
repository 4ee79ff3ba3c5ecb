// Scheduled backups: the form's presets and defaults, the record a save sends, and the history's figures.
import type { BackupHistoryEntry, BackupSchedule } from './deps';

export type CronPreset = 'daily' | 'hourly' | 'weekly' | 'custom';

export const CRON_PRESETS: { value: CronPreset; label: string; expression: string }[] = [
  { value: 'daily', label: 'Daily at 02:00 AM', expression: '0 2 * * *' },
  { value: 'hourly', label: 'Every Hour', expression: '0 * * * *' },
  { value: 'weekly', label: 'Weekly (Sunday Midnight)', expression: '0 0 * * 0' },
  { value: 'custom', label: 'Custom Cron Expression', expression: '' },
];

export interface ScheduleForm {
  name: string;
  connectionId: string;
  database: string;
  preset: CronPreset;
  customCron: string;
  format: 'sql.gz' | 'sql';
  localPath: string;
  enabled: boolean;
}

export interface NamedConnection {
  id?: string;
  name?: string;
}

export function newScheduleForm(
  connections: NamedConnection[],
  activeConnection: NamedConnection | null | undefined,
  activeDatabase: string | undefined,
): ScheduleForm {
  return {
    name: `Backup ${activeDatabase || 'Database'}`,
    connectionId: activeConnection?.id ?? connections[0]?.id ?? '',
    database: activeDatabase ?? '',
    preset: 'daily',
    customCron: '0 2 * * *',
    format: 'sql.gz',
    localPath: '',
    enabled: true,
  };
}

/** The expression of the form: the preset's, or the custom text exactly as typed. */
export function expressionOf(form: ScheduleForm): string {
  if (form.preset === 'custom') return form.customCron;
  return CRON_PRESETS.find((p) => p.value === form.preset)?.expression ?? '0 2 * * *';
}

/** The record a save sends for a new schedule; null when the name or the database is blank. */
export function scheduleFromForm(form: ScheduleForm, connections: NamedConnection[]): BackupSchedule | null {
  const name = form.name.trim();
  const database = form.database.trim();
  if (!name || !database) return null;
  const connection = connections.find((c) => c.id === form.connectionId);
  return {
    name,
    connectionId: form.connectionId,
    connectionName: connection?.name ?? 'Database',
    database,
    cronExpression: expressionOf(form),
    enabled: form.enabled,
    format: form.format,
    storageTarget: 'local',
    localPath: form.localPath.trim(),
  };
}

/** The history size column: kilobytes rounded, "-" for no size. */
export function formatBackupSize(bytes: number | undefined | null): string {
  if (!bytes) return '-';
  return `${Math.round(bytes / 1024)} KB`;
}

/** The history newest first (the service lists runs oldest first). */
export function newestFirst(history: BackupHistoryEntry[]): BackupHistoryEntry[] {
  return [...history].reverse();
}

export type StatusLook = { label: string; colour: string; mark: 'check' | 'cross' | 'none' };

export function lastStatusLook(status: string | undefined): StatusLook {
  if (status === 'success') return { label: 'Success', colour: '#1a7f37', mark: 'check' };
  if (status === 'failed') return { label: 'Failed', colour: '#cf222e', mark: 'cross' };
  return { label: 'Never run', colour: '#8c959f', mark: 'none' };
}
