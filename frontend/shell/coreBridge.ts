// The one place where the shell reaches the shared core services. Until a core module lands this file
// carries a small local stand-in with the agreed name and shape; once it lands the line becomes a re-export.
// Nothing else in shell/ talks to local storage, the host globals or the service directly.

/* ---------- shared records ---------- */

/** A saved connection (full shape owned by connections/; the shell only reads these fields). */
export interface ConnectionProfile {
  id?: string;
  name?: string;
  type?: string;
  host?: string;
  port?: number | string;
  user?: string;
  database?: string;
  environment?: string;
  group?: string;
  useSsh?: boolean;
  isSshOnly?: boolean;
  password?: string;
  sshPassword?: string;
  sshPrivateKey?: string;
  sshPassphrase?: string;
  uri?: string;
  [key: string]: unknown;
}

export interface SchemaObjects {
  tables: Array<string | { name: string; [k: string]: unknown }>;
  views: unknown[];
  functions: unknown[];
  procedures: unknown[];
}

export const EMPTY_SCHEMA_OBJECTS: SchemaObjects = { tables: [], views: [], functions: [], procedures: [] };

/* ---------- local storage ---------- */

export function readText(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): boolean {
  try {
    globalThis.localStorage?.setItem(key, value);
    return true;
  } catch (err) {
    console.warn(`Failed to write ${key}:`, err);
    return false;
  }
}

/* ---------- SQL names ---------- */

export function quoteIdent(name: string): string {
  return '`' + String(name).replace(/`/g, '``') + '`';
}

/* ---------- UI service events ---------- */

export type ToastType = 'info' | 'success' | 'warning' | 'error';

export interface ConfirmRequest {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  isDanger?: boolean;
  isDestructive?: boolean;
  onConfirm: () => void | Promise<void>;
  onCancel?: () => void;
}

function send(name: string, detail: unknown): void {
  if (typeof window === 'undefined') return;
  try {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  } catch {
    /* never throw from a sender */
  }
}

export function showToast(message: string, type: ToastType = 'info', title?: string, duration = 3500): void {
  send('zorva-toast', { message, type, title, duration });
}

export function showError(message: string, title = 'Operation Error', detail?: string): void {
  send('zorva-error', { message, title, detail });
}

export function showConfirm(request: ConfirmRequest): void {
  send('zorva-confirm', request);
}

export function showLoader(title = 'Processing...', message?: string): void {
  send('zorva-loader', { show: true, title, message });
}

export function hideLoader(): void {
  send('zorva-loader', { show: false });
}

/* ---------- host bridge ---------- */

type HostGlobals = {
  __ZORVA_HOST__?: unknown;
  __ZORVA_INTERNALS__?: {
    invoke?: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
    listeners?: Record<string, Array<(e: { event: string; payload: unknown }) => void>>;
  };
  __ZORVA__?: unknown;
  __ZORVA_IPC__?: unknown;
};

function globals(): HostGlobals {
  return globalThis as unknown as HostGlobals;
}

export function isHostRuntime(): boolean {
  try {
    const g = globals();
    const flag = g.__ZORVA_HOST__;
    if (typeof flag === 'boolean') return flag;
    if (typeof flag === 'function') {
      try {
        return Boolean((flag as () => unknown)());
      } catch {
        return true;
      }
    }
    return g.__ZORVA_INTERNALS__ !== undefined || g.__ZORVA__ !== undefined || g.__ZORVA_IPC__ !== undefined;
  } catch {
    return false;
  }
}

function rawInvoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const invoke = globals().__ZORVA_INTERNALS__?.invoke;
  if (typeof invoke !== 'function') return Promise.reject('host bridge not available');
  return invoke(cmd, args);
}

/** Usual form: outside the host null at once; a failure logs one warning naming the command and yields null. */
export async function invokeHost<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T | null> {
  if (!isHostRuntime()) return null;
  try {
    return (await rawInvoke(cmd, args)) as T;
  } catch (err) {
    console.warn(`Host command ${cmd} failed:`, typeof err === 'string' ? err : (err as Error)?.message);
    return null;
  }
}

/** Reporting form: outside the host null; a failure rejects with an Error carrying the host's text. */
export async function invokeHostReporting<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T | null> {
  if (!isHostRuntime()) return null;
  try {
    return (await rawInvoke(cmd, args)) as T;
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}

export type UnlistenFn = () => void;

/** Subscribes to a host event; resolves to the function that ends the subscription. Rejects when refused. */
export async function listenHost<T>(name: string, cb: (payload: T) => void): Promise<UnlistenFn> {
  await rawInvoke('plugin:event|listen', { event: name });
  const internals = globals().__ZORVA_INTERNALS__!;
  const listeners = (internals.listeners ??= {});
  const list = (listeners[name] ??= []);
  const entry = (e: { payload: unknown }) => cb(e.payload as T);
  list.push(entry);
  return () => {
    const i = list.indexOf(entry);
    if (i >= 0) list.splice(i, 1);
  };
}

export async function getAppVersion(): Promise<string> {
  const v = await rawInvoke('plugin:app|version', {});
  return typeof v === 'string' ? v : '';
}

export async function requestMaximise(): Promise<void> {
  await rawInvoke('plugin:window|maximize', {});
}

export function openDetachedWindow(label: string, title: string, url: string): Promise<unknown> {
  return invokeHostReporting('open_detached_window', { label, title, url });
}

/* ---------- service ---------- */

export const API_BASE_URL =
  typeof window !== 'undefined' && window.location.origin.includes('localhost:5173') ? '/api' : 'http://127.0.0.1:39808/api';

async function requestJson<T>(path: string, body?: unknown): Promise<T> {
  const res = await fetch(API_BASE_URL + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return (text.trim() ? JSON.parse(text) : {}) as T;
}

export const backendApi = {
  getConnections: () => requestJson<unknown>('/connections'),
  getDatabases: (connection: ConnectionProfile) =>
    requestJson<{ success?: boolean; databases?: string[]; error?: string }>('/databases', connection),
  getTableStructure: (connection: ConnectionProfile, database: string, table: string) =>
    requestJson<{ success?: boolean; ddl?: string; error?: string }>('/schema/table/structure', { connection, database, tableName: table }),
};

/* ---------- user profile (read only here) ---------- */

export interface UserProfile {
  name?: string;
  title?: string;
  email?: string;
  avatar?: string;
  isPinEnabled?: boolean;
  [key: string]: unknown;
}

export function loadUserProfile(): UserProfile {
  try {
    const parsed = JSON.parse(readText('zorva_user_profile') ?? 'null');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as UserProfile) : {};
  } catch {
    return {};
  }
}

export function isPinProtectionActive(): boolean {
  const hash = readText('zorva_security_pin_hash');
  return !!hash && loadUserProfile().isPinEnabled !== false;
}
