// Local-storage helpers. Every read tolerates a missing store, a missing key and a broken value;
// every write reports failure instead of throwing. Nothing secret is ever written here.

function store(): Storage | null {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
  } catch {
    return null; // storage disabled by the browser
  }
}

/** The stored text, or null when absent or unreadable. */
export function readText(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * The stored JSON value, or `fallback` when absent, unparsable, or refused by `validate`.
 * `validate` may also repair the value (return the repaired value) or return undefined to refuse it.
 */
export function readJson<T>(key: string, fallback: T, validate?: (value: unknown) => T | undefined): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!validate) return parsed as T;
    const checked = validate(parsed);
    return checked === undefined ? fallback : checked;
  } catch {
    return fallback;
  }
}

/** Stores a text; answers false (and warns) when the store refuses it. */
export function writeText(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch (err) {
    console.warn(`Failed to write local storage key ${key}:`, err);
    return false;
  }
}

/** Stores a value as JSON; answers false (and warns) when it can't be stored. */
export function writeJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch (err) {
    console.warn(`Failed to serialise local storage key ${key}:`, err);
    return false;
  }
  return writeText(key, text);
}

export function removeKey(key: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.removeItem(key);
    return true;
  } catch (err) {
    console.warn(`Failed to remove local storage key ${key}:`, err);
    return false;
  }
}

/** Local storage keys of the workspace, in one place so no two areas pick the same one. */
export const StorageKeys = {
  theme: 'zorva_theme',
  privacyMode: 'zorva_privacy_mode',
  onboardingSeen: 'zorva_onboarding_seen',
  savedSession: 'zorva_saved_session_v2',
  userProfile: 'zorva_user_profile',
  pinHash: 'zorva_security_pin_hash',
  tableClipboard: 'zorva_table_clipboard',
  savedQueriesCache: 'zorvasql_saved_queries_cache_v1',
  sqlHistory: 'zorva_sql_history',
  scratchpad: 'zorvasql_scratchpad_v1',
  codeStudioSession: 'zorva_code_studio_session_v3',
  codeStudioHistory: 'zorva_code_studio_history_v3',
  codeStudioRecentlyClosed: 'zorva_code_studio_recently_closed_v3',
  apiCollections: 'zorvasql_api_collections',
  apiEnvironments: 'zorvasql_api_environments',
  apiHistory: 'zorvasql_api_history',
  apiActiveEnv: 'zorvasql_api_active_env',
} as const;
