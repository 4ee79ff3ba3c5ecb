// Small rules of the connection forms that tests call directly.

const NAMES_REPLACED_BY_FILE = ['', 'Local SQLite', 'LOCAL', 'Local Postgres', 'Local MSSQL'];

/** The last path segment of a path written with either separator. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

/** The profile name after a SQLite file was chosen: a default name gives way to the file's name. */
export function nameAfterFileChoice(currentName: string | undefined, filePath: string): string {
  const name = currentName ?? '';
  if (!NAMES_REPLACED_BY_FILE.includes(name)) return name;
  const file = baseName(filePath);
  const dot = file.lastIndexOf('.');
  return (dot > 0 ? file.slice(0, dot) : file).toUpperCase();
}

/** Colour of the environment choice, as the two form variants draw it. */
export function environmentColor(environment: string, sqlite: boolean): string {
  if (environment === 'production') return '#ef4444';
  if (environment === 'staging') return '#f59e0b';
  if (sqlite) return '#3b82f6';
  return environment === 'local' ? '#3b82f6' : '#10b981';
}

/** Redis servers have databases 0 to 15 unless configured otherwise; the form offers those. */
export const REDIS_DB_MAX = 15;

/** Why a Redis profile's database index cannot be saved, or '' when it can (blank means 0). */
export function redisDbIndexError(value: unknown): string {
  const text = value === undefined || value === null ? '' : String(value).trim();
  if (text === '') return '';
  if (/^\d{1,2}$/.test(text) && Number(text) <= REDIS_DB_MAX) return '';
  return `The default DB index must be a whole number from 0 to ${REDIS_DB_MAX}.`;
}
