// The Redis key manager's pure rules: TTL texts, hash values, type colours, shown values and the
// request sequence that drops replies for a database or key the user has left.
import type { RedisKeyEntry } from '../deps';

export type RedisTypeFilter = 'all' | 'string' | 'hash' | 'list' | 'set' | 'zset';
export const TYPE_FILTERS: RedisTypeFilter[] = ['all', 'string', 'hash', 'list', 'set', 'zset'];
export const NEW_KEY_TYPES = ['string', 'hash', 'list', 'set'] as const;
export const REDIS_DB_COUNT = 16;
export const MANAGER_KEY_LIMIT = 1000;
export const ACCENT = '#dc2626';
export const ERROR_RED = '#cf222e';
export const TTL_AMBER = '#d97706';

const TYPE_COLOURS: Record<string, string> = {
  string: '#3b82f6',
  hash: '#10b981',
  list: '#f59e0b',
  set: '#8b5cf6',
  zset: '#ec4899',
};

export function typeColour(type: string | undefined): string {
  return TYPE_COLOURS[(type ?? '').toLowerCase()] ?? '#6b7280';
}

export function displayedKeys(keys: RedisKeyEntry[], filter: RedisTypeFilter): RedisKeyEntry[] {
  if (filter === 'all') return keys;
  return keys.filter((k) => (k.type ?? '').toLowerCase() === filter);
}

/** A base-10 integer read from the start of the text (optional sign, then digits); NaN when there is none. */
export function leadingInteger(text: string): number {
  const match = /^\s*([+-]?\d+)/.exec(text);
  return match ? parseInt(match[1], 10) : NaN;
}

/** The add dialog's TTL: no number and 0 both mean no expiry (-1). */
export function newKeyTtl(text: string): number {
  const n = leadingInteger(text);
  return Number.isNaN(n) || n === 0 ? -1 : n;
}

/** The TTL dialog's value: no number means no expiry (-1); 0 is sent as typed (the service refuses it). */
export function ttlDialogValue(text: string): number {
  const n = leadingInteger(text);
  return Number.isNaN(n) ? -1 : n;
}

/** A new hash key's value: the JSON the text holds ("" counts as {}), else {value: text}. */
export function hashValueFromText(text: string): unknown {
  const source = text === '' ? '{}' : text;
  try {
    return JSON.parse(source);
  } catch {
    return { value: text };
  }
}

/** The value of a new key as sent: an object for a hash, the text itself for the others. */
export function newKeyValue(type: string, text: string): unknown {
  return type === 'hash' ? hashValueFromText(text) : text;
}

/** The string editor's text for a loaded value: text as it is, any other JSON value as its JSON text. */
export function stringTextOf(value: unknown): string {
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? '');
}

export function parsesAsJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch (err) {
    return err instanceof RangeError; // JSON nested deeper than the script engine's stack: JSON still
  }
}

export const JSON_NOT_VALID = 'Content is not valid JSON';
export const JSON_TOO_DEEP = 'The content is nested too deeply to format (it is left as it is)';

/**
 * "JSON Formatted": the two-space indented form, or why there is none. Text that is not JSON says so; JSON
 * nested deeper than the script engine's stack reaches (a RangeError from reading or writing it) is JSON all
 * the same, and is said to be too deep instead.
 */
export function formatJsonText(text: string): { text: string } | { error: string } {
  try {
    return { text: JSON.stringify(JSON.parse(text), null, 2) };
  } catch (err) {
    return { error: err instanceof RangeError ? JSON_TOO_DEEP : JSON_NOT_VALID };
  }
}

/** A cell of the value tables: objects as their JSON text, everything else as text. */
export function cellText(value: unknown): string {
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function hashEntries(value: unknown): [string, unknown][] {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return [];
  return Object.entries(value as Record<string, unknown>);
}

export function listItems(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Carriage returns: a text area reads every line break back as "\n", so editing would change the rest. */
export function hasCarriageReturn(value: unknown): boolean {
  return typeof value === 'string' && value.includes('\r');
}

/** Whether a string value must not be saved back: its key or bytes are not text, or it was read only in part. */
export function stringReadOnly(
  entry: { binary?: boolean },
  loaded: { binary: boolean; truncated: boolean; value: unknown },
): boolean {
  return !!entry.binary || loaded.binary || loaded.truncated || hasCarriageReturn(loaded.value);
}

export function ttlLabel(ttl: number): string {
  return ttl === -1 ? 'Persistent (No TTL)' : `${ttl}s`;
}

/**
 * One counter per kind of request. `begin` hands out a ticket; `current` says whether that ticket is
 * still the newest of its kind (a later request, a database switch or a new selection makes it stale).
 */
export class RequestSequence {
  private counter = 0;

  begin(): number {
    this.counter += 1;
    return this.counter;
  }

  /** Makes every ticket handed out so far stale. */
  invalidate(): void {
    this.counter += 1;
  }

  current(ticket: number): boolean {
    return ticket === this.counter;
  }
}

/** The note shown over a value the service cut at its cap; null when the value is whole. */
export function truncationNote(
  type: string,
  reply: { truncated?: boolean; total?: number; shown?: number },
): string | null {
  if (!reply.truncated) return null;
  const total = reply.total ?? 0;
  const shown = reply.shown ?? 0;
  if (type === 'string')
    return `Showing the first ${shown.toLocaleString('en-US')} of ${total.toLocaleString('en-US')} bytes; too large to edit here.`;
  return `Showing the first ${shown.toLocaleString('en-US')} of ${total.toLocaleString('en-US')} items.`;
}

export const BINARY_NOTE = 'This value is not valid UTF-8 text: shown escaped (\\xNN) and read-only.';
export const BINARY_KEY_NOTE = 'This key name is not valid UTF-8 text: shown escaped (\\xNN).';
export const CR_NOTE =
  'This value holds carriage returns (\\r), which the text editor would turn into plain line breaks: read-only here.';
export const TTL_ZERO_NOTE = 'A TTL of 0 would delete the key at once and is refused; use -1 for no expiry.';
