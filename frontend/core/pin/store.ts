// The user's profile and the security PIN, kept in the web view's local storage.
//
// The PIN is stored as a salted PBKDF2-SHA-256 record made through WebCrypto:
//   pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>
// Older installations stored an unsalted 32-bit FNV-1a value (8 hex digits); such a value still
// verifies, and is rewritten in the new form the first time it does.
// The PIN guards against accidents in one's own workspace; it is not an access boundary.
import { emit } from '../events/names';
import { readText, removeKey, StorageKeys, writeText } from '../storage';
import type { PinRequest, UserProfile } from './types';

export type { PinRequest, UserProfile } from './types';

export const DEFAULT_PROFILE: UserProfile = {
  name: 'Database Administrator',
  title: 'Lead DBA & Engineer',
  email: 'dba@workstation.local',
  avatar: null,
  isPinEnabled: false,
};

export const PIN_KDF_ITERATIONS = 600_000;
const RECORD_PREFIX = 'pbkdf2-sha256$';
const LEGACY_HASH = /^[0-9a-f]{8}$/;

function hasWindow(): boolean {
  return typeof window !== 'undefined';
}

// ---- hashing ----

/** The old unsalted form: 32-bit FNV-1a over UTF-16 code units, 8 lowercase hex digits. */
export function legacyPinHash(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return (hash >>> 0).toString(16).padStart(8, '0');
}

function subtle(): SubtleCrypto | null {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  return c && c.subtle && typeof c.getRandomValues === 'function' ? c.subtle : null;
}

/** Whether this page can store a PIN safely (WebCrypto needs a secure context). */
export function isPinStorageAvailable(): boolean {
  return subtle() !== null;
}

function toB64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromB64(text: string): Uint8Array | null {
  try {
    const s = atob(text);
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

async function derive(pin: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const s = subtle();
  if (!s) throw new Error('Secure PIN storage needs WebCrypto, which this page does not offer.');
  const key = await s.importKey('raw', new TextEncoder().encode(pin), 'PBKDF2', false, ['deriveBits']);
  const bits = await s.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    256,
  );
  return new Uint8Array(bits);
}

/** A new stored record for the PIN (random 16-byte salt). */
export async function hashPin(pin: string, iterations: number = PIN_KDF_ITERATIONS): Promise<string> {
  const salt = new Uint8Array(16);
  globalThis.crypto.getRandomValues(salt);
  const hash = await derive(pin, salt, iterations);
  return `${RECORD_PREFIX}${iterations}$${toB64(salt)}$${toB64(hash)}`;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i] ^ b[i];
  return diff === 0;
}

interface PinRecord {
  iterations: number;
  salt: Uint8Array;
  hash: Uint8Array;
}

/** The parts of a stored record, or null when the text is not a whole record. */
function parseRecord(record: string): PinRecord | null {
  if (!record.startsWith(RECORD_PREFIX)) return null;
  const parts = record.split('$');
  if (parts.length !== 4) return null;
  const [, iterText, saltText, hashText] = parts;
  const iterations = /^[1-9][0-9]*$/.test(iterText) ? Number(iterText) : NaN;
  const salt = fromB64(saltText);
  const hash = fromB64(hashText);
  if (!Number.isSafeInteger(iterations) || !salt || salt.length === 0 || !hash || hash.length === 0) return null;
  return { iterations, salt, hash };
}

async function matchesRecord(pin: string, record: PinRecord): Promise<boolean> {
  return sameBytes(await derive(pin, record.salt, record.iterations), record.hash);
}

// ---- profile ----

let warnedUnreadable: string | null = null;

/**
 * The stored PIN value when it is one of the two known forms. Anything else could never verify and
 * would block every guarded action for good, so it counts as no PIN (with one warning per value).
 */
function storedHash(): string | null {
  if (!hasWindow()) return null;
  const value = readText(StorageKeys.pinHash);
  if (!value) return null;
  if (LEGACY_HASH.test(value) || parseRecord(value)) return value;
  if (warnedUnreadable !== value) {
    warnedUnreadable = value;
    console.warn('The stored security PIN is unreadable and is ignored; set a new PIN to protect actions again.');
  }
  return null;
}

export function hasPinHash(): boolean {
  return storedHash() !== null;
}

export function loadUserProfile(): UserProfile {
  if (!hasWindow()) return { ...DEFAULT_PROFILE };
  const text = readText(StorageKeys.userProfile);
  if (text === null) return { ...DEFAULT_PROFILE };
  try {
    const parsed = JSON.parse(text) as Partial<UserProfile> | null;
    const p = parsed && typeof parsed === 'object' ? parsed : {};
    const pick = (v: unknown, d: string) => (typeof v === 'string' && v !== '' ? v : d);
    return {
      name: pick(p.name, DEFAULT_PROFILE.name),
      title: pick(p.title, DEFAULT_PROFILE.title),
      email: pick(p.email, DEFAULT_PROFILE.email),
      avatar: typeof p.avatar === 'string' && p.avatar !== '' ? p.avatar : null,
      isPinEnabled: hasPinHash() && (p.isPinEnabled === true || p.isPinEnabled === undefined),
    };
  } catch (err) {
    console.error('Failed to load user profile:', err);
    return { ...DEFAULT_PROFILE };
  }
}

/** Stores and announces the merged profile; null when the browser refused the write (nothing announced). */
export function saveUserProfileChecked(patch: Partial<UserProfile>): UserProfile | null {
  const merged: UserProfile = { ...loadUserProfile(), ...patch };
  if (!hasWindow()) return merged;
  try {
    window.localStorage.setItem(StorageKeys.userProfile, JSON.stringify(merged));
  } catch (err) {
    console.error('Failed to save user profile:', err);
    return null;
  }
  emit('zorva-profile-updated', merged);
  return merged;
}

export function saveUserProfile(patch: Partial<UserProfile>): UserProfile {
  return saveUserProfileChecked(patch) ?? { ...loadUserProfile(), ...patch };
}

export function isPinProtectionActive(): boolean {
  if (!hasWindow()) return false;
  return hasPinHash() && loadUserProfile().isPinEnabled;
}

// ---- PIN ----

/** True when no PIN is set, or the PIN (trimmed) matches. A matching old-form value is upgraded. */
export async function verifyPin(pin: string): Promise<boolean> {
  if (!hasWindow()) return false;
  const stored = storedHash();
  if (stored === null) return true;
  const candidate = (pin ?? '').trim();
  try {
    const record = parseRecord(stored);
    if (record) return await matchesRecord(candidate, record);
    if (LEGACY_HASH.test(stored)) {
      if (legacyPinHash(candidate) !== stored) return false;
      if (isPinStorageAvailable()) writeText(StorageKeys.pinHash, await hashPin(candidate));
      return true;
    }
  } catch (err) {
    console.error('PIN verification failed:', err);
  }
  return false;
}

/** Stores a new PIN (at least 4 characters after trimming) and turns protection on. */
export async function setSecurityPin(pin: string): Promise<boolean> {
  if (!hasWindow()) return false;
  const trimmed = (pin ?? '').trim();
  if (trimmed.length < 4) return false;
  if (!isPinStorageAvailable()) {
    console.error('Cannot set a security PIN: secure PIN storage needs WebCrypto, which this page does not offer.');
    return false;
  }
  try {
    if (!writeText(StorageKeys.pinHash, await hashPin(trimmed))) return false;
  } catch (err) {
    console.error('Failed to store security PIN:', err);
    return false;
  }
  saveUserProfile({ isPinEnabled: true });
  return true;
}

export function removeSecurityPin(): boolean {
  if (!hasWindow()) return false;
  removeKey(StorageKeys.pinHash);
  saveUserProfile({ isPinEnabled: false });
  return true;
}

/** Runs the action now when protection is off; otherwise asks for the PIN first. */
export function requirePin(request: PinRequest): void {
  if (!hasWindow() || !isPinProtectionActive()) {
    try {
      void Promise.resolve(request.onVerified()).catch((err) => console.error('Error executing verified action:', err));
    } catch (err) {
      console.error('Error executing verified action:', err);
    }
    return;
  }
  emit('zorva-request-pin', request);
}
