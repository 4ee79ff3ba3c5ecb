// The sidebar's one search term, applied to SQL and SSH entries. Only what the tree
// has loaded is searched; nothing is fetched for the search.

import type { ConnectionProfile } from '../deps';
import type { DbObjects } from '../state/records';
import { dbKey } from './treeModel';
import { anyNameHolds } from './nameIndex';

const has = (v: unknown, term: string) => typeof v === 'string' && v.toLowerCase().includes(term);

export function filterSqlEntries(
  entries: ConnectionProfile[],
  searchTerm: string,
  connDatabasesMap: Record<string, string[] | undefined>,
  dbObjectsMap: Record<string, DbObjects | undefined>,
): ConnectionProfile[] {
  const term = searchTerm.trim().toLowerCase();
  if (!term) return entries;
  return entries.filter((c) => {
    if (has(c.name, term) || has(c.host, term)) return true;
    const id = c.id;
    if (!id) return false;
    for (const db of connDatabasesMap[id] ?? []) {
      if (has(db, term)) return true;
      const objs = dbObjectsMap[dbKey(id, db)];
      if (!objs) continue;
      if (anyNameHolds(objs.tables, term) || anyNameHolds(objs.views, term)) return true;
    }
    return false;
  });
}

export function filterSshEntries(entries: ConnectionProfile[], searchTerm: string): ConnectionProfile[] {
  const term = searchTerm.trim().toLowerCase();
  if (!term) return entries;
  return entries.filter((c) => [c.name, c.sshHost, c.host, c.sshUsername, c.user].some((v) => has(v, term)));
}

export const SIDEBAR_MIN_WIDTH = 180;
export const SIDEBAR_MAX_WIDTH = 550;
export const SIDEBAR_START_WIDTH = 260;
export const SIDEBAR_COLLAPSED_WIDTH = 42;

export function clampSidebarWidth(x: number): number {
  return Math.max(SIDEBAR_MIN_WIDTH, Math.min(SIDEBAR_MAX_WIDTH, x));
}

/** Keeps a menu of size (w, h) inside the window, at least 10 px from the top and left. */
export function placeMenu(x: number, y: number, w: number, h: number, winW: number, winH: number) {
  return { left: Math.max(10, Math.min(x, winW - w)), top: Math.max(10, Math.min(y, winH - h)) };
}
