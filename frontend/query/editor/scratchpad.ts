// The scratchpad tab's text, kept in local storage with every change (secrets in it masked first).
import { maskSqlSecrets } from '../deps';

export const SCRATCHPAD_KEY = 'zorvasql_scratchpad_v1';
const SCRATCHPAD_DEFAULT =
  '-- ZorvaSQL Scratchpad (Auto-saved automatically)\n-- Use this tab for quick queries, notes, and temporary scripts.\n\nSELECT 1;';

export function readScratchpad(): string {
  try {
    return localStorage.getItem(SCRATCHPAD_KEY) ?? SCRATCHPAD_DEFAULT;
  } catch {
    return SCRATCHPAD_DEFAULT;
  }
}

/** Stores the text; false when local storage refused it (full). */
export function storeScratchpad(text: string, engine: string | undefined): boolean {
  try {
    localStorage.setItem(SCRATCHPAD_KEY, maskSqlSecrets(text, engine));
    return true;
  } catch {
    return false;
  }
}
