// The saved workspace session: the tab list and active tab, written to local storage without any secret.
import { readText, SECRET_FIELDS, type ConnectionProfile } from '../deps';
import { OBJECTS_TAB, OBJECTS_TAB_ID, TAB_KINDS, type TabKind, type TabsState, type WorkspaceTab } from './tabModel';

export const SESSION_KEY = 'zorva_saved_session_v2';
export const SESSION_SAVE_DELAY_MS = 600;

/** Profile fields that never reach the stored session (the URI may embed credentials). */
export const SESSION_SECRET_FIELDS = SECRET_FIELDS;

export interface WorkspaceSession {
  tabs: WorkspaceTab[];
  activeTabId: string;
  savedAt: number;
}

function withoutSecrets(profile: ConnectionProfile): ConnectionProfile {
  const copy: ConnectionProfile = { ...profile };
  for (const field of SESSION_SECRET_FIELDS) delete copy[field];
  return copy;
}

export function sessionTab(tab: WorkspaceTab): WorkspaceTab {
  const copy: WorkspaceTab = { ...tab };
  delete copy.initialFile;
  if (copy.connection && typeof copy.connection === 'object') copy.connection = withoutSecrets(copy.connection);
  return copy;
}

export function encodeSession(tabs: WorkspaceTab[], activeTabId: string, now: number): string {
  const session: WorkspaceSession = { tabs: tabs.map(sessionTab), activeTabId, savedAt: now };
  return JSON.stringify(session);
}

/** The database named in a title "…@<db> (…)"; "main" means none. */
export function databaseFromTitle(title: string): string | undefined {
  const at = title.indexOf('@');
  if (at < 0) return undefined;
  const run = /^[^\s(]*/.exec(title.slice(at + 1))![0];
  return run && run !== 'main' ? run : undefined;
}

const KINDS = new Set<string>(TAB_KINDS);

/** One stored tab, or null when it cannot be a tab (no id, unknown kind). */
function readTab(value: unknown): WorkspaceTab | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  if (typeof raw.id !== 'string' || raw.id === '' || typeof raw.type !== 'string' || !KINDS.has(raw.type)) return null;
  const tab = { ...raw } as unknown as WorkspaceTab;
  tab.type = raw.type as TabKind;
  if (typeof raw.title !== 'string') tab.title = raw.type;
  if (raw.connection !== undefined && (!raw.connection || typeof raw.connection !== 'object')) delete tab.connection;
  if (raw.database !== undefined && typeof raw.database !== 'string') delete tab.database;
  delete tab.initialFile;
  if (tab.database === undefined) {
    const db = databaseFromTitle(tab.title);
    if (db) tab.database = db;
  }
  return tab;
}

/** Reads a stored session text; null when there is none worth restoring. */
export function decodeSession(text: string | null): TabsState | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    console.warn('Failed to restore session state:', err);
    return null;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const stored = parsed as Record<string, unknown>;
  if (!Array.isArray(stored.tabs) || stored.tabs.length === 0) return null;
  const seen = new Set<string>();
  const tabs: WorkspaceTab[] = [];
  for (const value of stored.tabs) {
    const tab = readTab(value);
    if (!tab || seen.has(tab.id)) continue;
    if (tab.id === OBJECTS_TAB_ID) tab.type = 'objects';
    seen.add(tab.id);
    tabs.push(tab);
  }
  if (tabs.length === 0) return null;
  if (!seen.has(OBJECTS_TAB_ID)) tabs.unshift({ ...OBJECTS_TAB });
  const activeTabId =
    typeof stored.activeTabId === 'string' && seen.has(stored.activeTabId) ? stored.activeTabId : tabs[0].id;
  return { tabs, activeTabId };
}

export function restoreWorkspaceSession(): TabsState | null {
  return decodeSession(readText(SESSION_KEY));
}

export function saveWorkspaceSession(tabs: WorkspaceTab[], activeTabId: string): void {
  try {
    const text = encodeSession(tabs, activeTabId, Date.now());
    localStorage.setItem(SESSION_KEY, text);
  } catch (err) {
    console.warn('Failed to save session state:', err);
  }
}
