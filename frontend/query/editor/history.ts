// The run history shared by every query tab: newest first, one entry per text, at most 40.
// Every write re-reads the stored list first, so tabs never drop each other's entries.
// Passwords in a text (IDENTIFIED BY '…' and the like) are masked before it is kept.
import { maskSqlSecrets } from '../deps';

export interface QueryHistoryEntry {
  id: string;
  sql: string;
  time: string;
  duration: number;
  status: 'ok' | 'error';
  rows?: number;
}

export const HISTORY_KEY = 'zorva_sql_history';
export const HISTORY_LIMIT = 40;

function isEntry(v: unknown): v is QueryHistoryEntry {
  if (!v || typeof v !== 'object') return false;
  const e = v as Record<string, unknown>;
  return typeof e.sql === 'string' && typeof e.id === 'string';
}

export function readHistory(storage: Pick<Storage, 'getItem'> | null = safeStorage()): QueryHistoryEntry[] {
  try {
    const raw = storage?.getItem(HISTORY_KEY);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

export function newHistoryId(now = Date.now()): string {
  return `${now}-${Math.random().toString(36).slice(2, 6).padEnd(4, '0')}`;
}

/** The list with the entry first, its text's older entries removed, cut to 40. */
export function withEntry(list: readonly QueryHistoryEntry[], entry: QueryHistoryEntry): QueryHistoryEntry[] {
  const sql = entry.sql.trim();
  return [{ ...entry, sql }, ...list.filter((e) => e.sql.trim() !== sql)].slice(0, HISTORY_LIMIT);
}

/** Adds an entry to the stored list; answers the new list and whether it could be stored. */
export function addHistoryEntry(
  entry: Omit<QueryHistoryEntry, 'id' | 'time'> & Partial<Pick<QueryHistoryEntry, 'id' | 'time'>>,
  storage: Pick<Storage, 'getItem' | 'setItem'> | null = safeStorage(),
  engine?: string | null,
): { list: QueryHistoryEntry[]; stored: boolean } {
  const full: QueryHistoryEntry = {
    id: entry.id ?? newHistoryId(),
    time: entry.time ?? new Date().toLocaleTimeString(),
    sql: maskSqlSecrets(entry.sql, engine),
    duration: entry.duration,
    status: entry.status,
    ...(entry.rows !== undefined ? { rows: entry.rows } : {}),
  };
  const list = withEntry(readHistory(storage), full);
  try {
    storage?.setItem(HISTORY_KEY, JSON.stringify(list));
    return { list, stored: !!storage };
  } catch {
    return { list, stored: false };
  }
}

export function clearHistory(storage: Pick<Storage, 'removeItem'> | null = safeStorage()): void {
  try {
    storage?.removeItem(HISTORY_KEY);
  } catch {
    /* a store that refuses leaves nothing to clear */
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}
