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

/**
 * How much query text (in characters) the saved session keeps, over all query tabs. Local storage holds a few
 * megabytes per origin, shared with the history, the scratchpad and the saved-query cache: a tab holding a
 * large file must not make every later save fail.
 */
export const SESSION_TEXT_BUDGET = 1_000_000;

/** What the session keeps: every tab, and the query texts that fit the budget (the active tab's first). */
export interface SessionRecord {
  session: WorkspaceSession;
  /** Query tabs whose text was left out, with its length. */
  notKept: { tab: WorkspaceTab; length: number }[];
}

/**
 * The session to store. `texts` holds the query tabs' current texts (by tab id; a tab without one keeps its
 * `query`); texts beyond `budget` characters are left out and the tab records their length in `queryNotKept`.
 */
export function sessionRecord(
  tabs: WorkspaceTab[],
  activeTabId: string,
  now: number,
  texts: ReadonlyMap<string, string> = new Map(),
  budget = SESSION_TEXT_BUDGET,
): SessionRecord {
  const textOf = (tab: WorkspaceTab) => texts.get(tab.id) ?? tab.query ?? '';
  const queryTabs = tabs.filter((t) => t.type === 'query');
  const order = [...queryTabs.filter((t) => t.id === activeTabId), ...queryTabs.filter((t) => t.id !== activeTabId)];
  let left = budget;
  const kept = new Set<string>();
  const notKept: SessionRecord['notKept'] = [];
  for (const tab of order) {
    const length = textOf(tab).length;
    if (length <= left) {
      left -= length;
      kept.add(tab.id);
    } else {
      notKept.push({ tab, length });
    }
  }
  const stored = tabs.map((tab) => {
    const copy = sessionTab(tab);
    delete copy.queryNotKept;
    if (tab.type !== 'query') return copy;
    if (kept.has(tab.id)) {
      copy.query = textOf(tab);
    } else {
      delete copy.query;
      copy.queryNotKept = textOf(tab).length;
    }
    return copy;
  });
  return { session: { tabs: stored, activeTabId, savedAt: now }, notKept };
}

export function encodeSession(tabs: WorkspaceTab[], activeTabId: string, now: number): string {
  return JSON.stringify(sessionRecord(tabs, activeTabId, now).session);
}

/** "20.0 MB", "350 KB", "120 characters". */
export function textSizeText(length: number): string {
  if (length >= 1_000_000) return `${(length / 1_000_000).toFixed(1)} MB`;
  if (length >= 1_000) return `${Math.round(length / 1_000)} KB`;
  return `${length} characters`;
}

/** The text a restored query tab starts with when its own text was not kept. */
export function notKeptText(length: number): string {
  return (
    `-- The text of this tab (${textSizeText(length)}) was not kept when the workspace was saved:\n` +
    '-- it is larger than the saved session can hold. Open the file again, or keep large scripts as files.\n'
  );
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
  if (tab.type === 'query' && typeof raw.queryNotKept === 'number' && typeof raw.query !== 'string') {
    tab.query = notKeptText(raw.queryNotKept);
  }
  delete tab.queryNotKept;
  if (raw.query !== undefined && typeof raw.query !== 'string') delete tab.query;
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

/** What a save kept: whether the session was written, and the query tabs whose text it left out. */
export interface SessionSave {
  saved: boolean;
  notKept: SessionRecord['notKept'];
}

/**
 * Writes the session with the query texts that fit the budget. When storage refuses it (full), it is written
 * again with a smaller budget, down to no query text at all, so a large text never costs the tab list and
 * the smaller texts are kept while they fit.
 */
export function saveWorkspaceSession(
  tabs: WorkspaceTab[],
  activeTabId: string,
  texts: ReadonlyMap<string, string> = new Map(),
): SessionSave {
  const now = Date.now();
  let last: SessionRecord['notKept'] = [];
  for (const budget of [SESSION_TEXT_BUDGET, 250_000, 60_000, 15_000, 4_000, 1_000, 0]) {
    try {
      const record = sessionRecord(tabs, activeTabId, now, texts, budget);
      last = record.notKept;
      localStorage.setItem(SESSION_KEY, JSON.stringify(record.session));
      return { saved: true, notKept: record.notKept };
    } catch (err) {
      console.warn('Failed to save session state:', err);
    }
  }
  return { saved: false, notKept: last };
}
