// Rules of the audit log viewer, kept free of React so tests call them directly.
import type { AuditRecord } from './deps';

export const AUDIT_CATEGORIES = [
  'ALL',
  'QUERY',
  'DDL',
  'DANGER',
  'SECURITY',
  'CONNECTION',
  'BACKUP',
  'CACHE',
  'NOSQL',
] as const;

export interface CategoryColours {
  color: string;
  background: string;
  border: string;
}

const CATEGORY_RGB: Record<string, [number, number, number]> = {
  DANGER: [239, 68, 68],
  SECURITY: [245, 158, 11],
  QUERY: [59, 130, 246],
  DDL: [139, 92, 246],
  CONNECTION: [16, 185, 129],
  BACKUP: [6, 182, 212],
  CACHE: [220, 38, 38],
  NOSQL: [16, 185, 129],
};
const SLATE: [number, number, number] = [100, 116, 139];

const hex = (rgb: [number, number, number]) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

/** The chip colours of a category (matched in capitals); slate for any other or none. */
export function categoryColours(category: string | undefined | null): CategoryColours {
  const rgb = CATEGORY_RGB[String(category ?? '').toUpperCase()] ?? SLATE;
  const [r, g, b] = rgb;
  return { color: hex(rgb), background: `rgba(${r}, ${g}, ${b}, 0.12)`, border: `rgba(${r}, ${g}, ${b}, 0.3)` };
}

export function statusColour(status: string | undefined | null): string {
  if (status === 'SUCCESS') return '#1a7f37';
  if (status === 'BLOCKED') return '#d97706';
  return '#cf222e';
}

/** Above 1 MiB: MiB with two decimals; otherwise whole KiB (halves up). */
export function formatLogSize(size: number): string {
  if (size > 1024 * 1024) return `${(size / 1048576).toFixed(2)} MB`;
  return `${Math.round(size / 1024)} KB`;
}

/** The save name of today's log: the current date in UTC. */
export function todayLogName(now: Date = new Date()): string {
  return `audit-${now.toISOString().slice(0, 10)}.log`;
}

const SEARCHED: Array<keyof AuditRecord> = ['action', 'query', 'database', 'connection', 'target', 'details', 'user'];

/** Plain substring search without regard to case (no pattern syntax); a blank search keeps all. */
export function filterAuditRecords(records: AuditRecord[], search: string): AuditRecord[] {
  if (search.trim() === '') return records;
  const needle = search.toLowerCase();
  return records.filter((r) =>
    SEARCHED.some((key) => {
      const value = r[key];
      return typeof value === 'string' && value.toLowerCase().includes(needle);
    }),
  );
}

export function folderLabels(os: string): { label: string; openButton: string } {
  if (os === 'darwin') return { label: 'macOS Library', openButton: 'Reveal in Finder' };
  if (os === 'windows') return { label: 'Windows AppData', openButton: 'Open in Explorer' };
  return { label: 'Local', openButton: 'Open Folder' };
}
