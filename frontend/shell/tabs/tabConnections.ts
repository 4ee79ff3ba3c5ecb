// A tab's connection: putting listed profiles back into restored tabs, when a tab may start, and the titles
// of query tabs that follow their connection and database.
import type { ConnectionProfile } from '../deps';
import { nameSuffix, type WorkspaceTab } from './tabModel';

export function sameProfile(a: ConnectionProfile, b: ConnectionProfile): boolean {
  const ka = Object.keys(a) as Array<keyof ConnectionProfile>;
  return ka.length === Object.keys(b).length && ka.every((k) => a[k] === b[k]);
}

/** Replaces restored tabs' secret-less profiles with the listed ones (matched by id). */
export function reattachConnections(tabs: WorkspaceTab[], connections: ConnectionProfile[]): WorkspaceTab[] {
  let changed = false;
  const next = tabs.map((tab) => {
    const id = tab.connection?.id;
    if (!id) return tab;
    const listed = connections.find((c) => c.id === id);
    if (!listed || listed === tab.connection || sameProfile(listed, tab.connection!)) return tab;
    changed = true;
    return { ...tab, connection: listed };
  });
  return changed ? next : tabs;
}

/**
 * Whether a tab's panel may start: a tab restored with a secret-less profile waits until the connection list
 * has loaded and its listed profile (with the secrets) has been put back, so its first request is complete.
 */
export function tabConnectionReady(tab: WorkspaceTab, connections: ConnectionProfile[], loaded: boolean): boolean {
  const id = tab.connection?.id;
  if (!id) return true;
  if (!loaded) return false;
  const listed = connections.find((c) => c.id === id);
  return !!listed && (listed === tab.connection || sameProfile(listed, tab.connection!));
}

/**
 * Whether a tab's connection was deleted (the loaded list no longer has its id): the tab then neither reads
 * nor writes through it, and its panel says so instead of starting.
 */
export function tabConnectionDeleted(tab: WorkspaceTab, connections: ConnectionProfile[], loaded: boolean): boolean {
  const id = tab.connection?.id;
  return !!id && loaded && !connections.some((c) => c.id === id);
}

/* ---------- retitling query tabs (router) ---------- */

function titleBase(title: string): string {
  const at = title.indexOf('@');
  const base = at >= 0 ? title.slice(0, at) : title;
  return base || 'Untitled';
}

function retitles(tab: WorkspaceTab): boolean {
  return tab.type === 'query' && (tab.savedQueryId === undefined || tab.savedQueryId === null);
}

export function withConnection(tab: WorkspaceTab, connection: ConnectionProfile, activeDatabase: string): WorkspaceTab {
  const next: WorkspaceTab = { ...tab, connection };
  if (retitles(tab)) {
    next.title = `${titleBase(tab.title)}@${tab.database || activeDatabase || 'main'}${nameSuffix(connection)}`;
  }
  return next;
}

export function withDatabase(
  tab: WorkspaceTab,
  database: string,
  activeConnection: ConnectionProfile | null | undefined,
): WorkspaceTab {
  const next: WorkspaceTab = { ...tab, database };
  if (retitles(tab)) {
    const named = tab.connection?.name ? tab.connection : activeConnection;
    next.title = `${titleBase(tab.title)}@${database || 'main'}${nameSuffix(named)}`;
  }
  return next;
}

export function withSavedQuery(
  tab: WorkspaceTab,
  saved: { id: string | number; name: string; database?: string },
  activeConnection: ConnectionProfile | null | undefined,
): WorkspaceTab {
  const named = tab.connection?.name ? tab.connection : activeConnection;
  return {
    ...tab,
    title: `${saved.name}@${saved.database ?? ''}${nameSuffix(named)}`,
    database: saved.database,
    savedQueryId: saved.id,
    savedQueryName: saved.name,
  };
}
