// Pure rules of the health advisor: the score and its label, byte and variable texts, and hints.
import type { AdvisorReport } from './deps';

type Row = Record<string, unknown>;

export interface AdvisorScore {
  score: number;
  label: string;
  color: string;
  badgeBg: string;
}

export type AdvisorSection = 'all' | 'fragmentation' | 'indexes' | 'security' | 'variables';

/** A row that carries a non-empty `error` is a message about the list, not a finding. */
export function isNoteRow(row: unknown): boolean {
  const error = (row as Row | null)?.error;
  return typeof error === 'string' ? error !== '' : error !== undefined && error !== null && error !== false;
}

export function listOf(value: unknown): Row[] {
  return Array.isArray(value) ? (value as Row[]) : [];
}

export function findings(value: unknown): Row[] {
  return listOf(value).filter((r) => !isNoteRow(r));
}

export function advisorScore(report: AdvisorReport | null | undefined): AdvisorScore {
  const f = listOf(report?.fragmentation).length;
  const i = findings(report?.missingIndexes).length;
  const s = findings(report?.security).length;
  const score = 100 - Math.min(5 * f, 20) - Math.min(4 * i, 15) - Math.min(10 * s, 25);
  if (score >= 90) return { score, label: 'Excellent Health', color: '#1a7f37', badgeBg: 'rgba(26, 127, 55, 0.12)' };
  if (score >= 75) return { score, label: 'Good • Minor Tweaks', color: '#0969da', badgeBg: 'rgba(9, 105, 218, 0.12)' };
  if (score >= 60) return { score, label: 'Needs Attention', color: '#d97706', badgeBg: 'rgba(217, 119, 6, 0.12)' };
  return { score, label: 'Action Required', color: '#cf222e', badgeBg: 'rgba(207, 34, 46, 0.12)' };
}

function numeric(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** Sum of DATA_FREE over the fragmentation rows. */
export function wastedSpace(report: AdvisorReport | null | undefined): number {
  return listOf(report?.fragmentation).reduce((sum, r) => sum + numeric(r.DATA_FREE), 0);
}

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** 1536 → "1.50 KB"; missing, zero, negative or not a number → "0 B". Values past TB stay in TB. */
export function formatBytes(value: unknown): string {
  const n = numeric(value);
  if (!(n > 0)) return '0 B';
  const e = Math.max(0, Math.min(Math.floor(Math.log(n) / Math.log(1024)), UNITS.length - 1));
  return `${(n / 1024 ** e).toFixed(2)} ${UNITS[e]}`;
}

const BYTE_VARIABLES = new Set([
  'innodb_buffer_pool_size',
  'innodb_log_file_size',
  'query_cache_size',
  // PostgreSQL's memory settings, which the service sends in bytes.
  'shared_buffers',
  'effective_cache_size',
  'work_mem',
  'maintenance_work_mem',
  'max_wal_size',
  'wal_buffers',
]);

export function formatVariableValue(name: string, value: unknown): { display: string; detail?: string } {
  const text = value === null || value === undefined ? '' : String(value);
  const n = text.trim() === '' ? 0 : Number(text);
  if (BYTE_VARIABLES.has(name) && Number.isFinite(n)) {
    return { display: formatBytes(n), detail: `${n.toLocaleString()} bytes` };
  }
  if (!Number.isFinite(n)) return { display: text };
  return { display: n.toLocaleString() };
}

const HINTS: Record<string, string> = {
  innodb_buffer_pool_size: 'InnoDB cache for data and indexes. Usually 60-75% of dedicated RAM.',
  innodb_log_file_size: 'Transaction redo log size. Larger values improve write performance.',
  max_connections: 'Max concurrent client connections permitted by the server.',
  thread_cache_size: 'Caches threads to avoid creation overhead on new connections.',
  shared_buffers: 'PostgreSQL cache for table and index pages. Usually about 25% of dedicated RAM.',
  effective_cache_size: 'Memory the planner assumes the OS and PostgreSQL cache together. Usually 50-75% of RAM.',
  work_mem: 'Memory per sort or hash step before it spills to disk; one query may use it several times.',
  maintenance_work_mem: 'Memory for VACUUM, CREATE INDEX and ALTER TABLE. Larger values speed them up.',
  max_wal_size: 'WAL size that triggers a checkpoint. Larger values mean fewer checkpoints under heavy writes.',
  autovacuum: 'Background VACUUM and ANALYZE of changed tables. Keep it on to reclaim dead rows.',
  random_page_cost: 'Planner cost of a random page read. Lower it (about 1.1) on SSD storage.',
  log_min_duration_statement: 'Statements running longer than this (ms) are logged; -1 turns the slow log off.',
};

export function variableHint(name: string): string {
  return HINTS[name] ?? 'Standard runtime variable';
}

/** Clicking a card shows only its section; clicking the section already shown alone shows all again. */
export function toggleSection(current: AdvisorSection, clicked: AdvisorSection): AdvisorSection {
  return current === clicked ? 'all' : clicked;
}
