// Pure rules of the server monitor: uptime text, the search filter, the column sort and row marks.
import type { ConnectionProfile, ServerProcess } from './deps';

export type SortKey = 'id' | 'user' | 'host' | 'db' | 'command' | 'time' | 'state' | 'info';
export type SortDir = 'asc' | 'desc';

/** A process whose `time` is above this many seconds is marked as a long query. */
export const LONG_QUERY_SECONDS = 10;

export const REFRESH_CHOICES: ReadonlyArray<{ label: string; seconds: number }> = [
  { label: 'Off', seconds: 0 },
  { label: 'Every 2s', seconds: 2 },
  { label: 'Every 3s', seconds: 3 },
  { label: 'Every 5s', seconds: 5 },
  { label: 'Every 10s', seconds: 10 },
];

/** Seconds → "1d 1h 1m 1s"; zero, missing or not a number → "0s". */
export function formatUptime(value: unknown): string {
  const seconds = Math.floor(Number(value));
  if (!Number.isFinite(seconds) || seconds <= 0) return '0s';
  const days = Math.floor(seconds / 86400);
  const hours = Math.floor((seconds % 86400) / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  const parts: string[] = [];
  if (days > 0) parts.push(`${days}d`);
  if (hours > 0) parts.push(`${hours}h`);
  if (minutes > 0) parts.push(`${minutes}m`);
  if (rest > 0 || parts.length === 0) parts.push(`${rest}s`);
  return parts.join(' ');
}

/** The number in a value; anything that is not a number counts as 0. */
export function numberOf(value: unknown): number {
  const n = Number(value);
  return value === null || value === undefined || value === '' || !Number.isFinite(n) ? 0 : n;
}

export function isLongRunning(process: ServerProcess): boolean {
  return numberOf(process.time) > LONG_QUERY_SECONDS;
}

/** The address, credential and tunnel fields the monitor sends, in this order (no engine type). */
export function monitorConnectionFields(c: ConnectionProfile): Partial<ConnectionProfile> {
  const keys = [
    'id',
    'name',
    'host',
    'port',
    'user',
    'password',
    'database',
    'useSsh',
    'sshHost',
    'sshPort',
    'sshUsername',
    'sshPassword',
    'sshPrivateKey',
    'sshPassphrase',
  ] as const;
  const out: Record<string, unknown> = {};
  const source = c as unknown as Record<string, unknown>;
  for (const key of keys) out[key] = source[key];
  return out as Partial<ConnectionProfile>;
}

/** Search over id, user, db, command, info and host (not state or time). A blank search shows all. */
export function filterProcesses(processes: readonly ServerProcess[], search: string): ServerProcess[] {
  if (search.trim() === '') return [...processes];
  const needle = search.toLowerCase();
  return processes.filter((p) => {
    if (String(p.id).includes(needle)) return true;
    return [p.user, p.db, p.command, p.info, p.host].some(
      (v) => v !== null && v !== undefined && v !== '' && String(v).toLowerCase().includes(needle),
    );
  });
}

export function defaultDirection(key: SortKey): SortDir {
  return key === 'id' || key === 'time' ? 'desc' : 'asc';
}

/** The sort after a click on `key`'s header. */
export function nextSort(current: { key: SortKey; dir: SortDir }, key: SortKey): { key: SortKey; dir: SortDir } {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: defaultDirection(key) };
}

/** A sorted copy; id and time compare as numbers, the rest as lower-cased text. Ties keep the reply's order. */
export function sortProcesses(processes: readonly ServerProcess[], key: SortKey, dir: SortDir): ServerProcess[] {
  const numeric = key === 'id' || key === 'time';
  const sign = dir === 'desc' ? -1 : 1;
  return processes
    .map((p, index) => ({ p, index }))
    .sort((a, b) => {
      let c: number;
      if (numeric) c = numberOf(a.p[key]) - numberOf(b.p[key]);
      else {
        const x = String(a.p[key] ?? '').toLowerCase();
        const y = String(b.p[key] ?? '').toLowerCase();
        c = x.localeCompare(y);
      }
      return c !== 0 ? c * sign : a.index - b.index;
    })
    .map((e) => e.p);
}
