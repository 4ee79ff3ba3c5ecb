// The one list of window and host event names, with the detail each carries.
// Send and listen only through `emit` / `listen` (or the `useWindowEvent` hook) so names and details stay typed.
import type { ConfirmRequest, ErrorDetail, LoaderDetail, ToastDetail } from '../ui/types';
import type { PinRequest, UserProfile } from '../pin/types';
import type { OpenFilePayload } from '../types';

export const WindowEvents = {
  toast: 'zorva-toast',
  confirm: 'zorva-confirm',
  error: 'zorva-error',
  loader: 'zorva-loader',
  requestPin: 'zorva-request-pin',
  profileUpdated: 'zorva-profile-updated',
  closeContextMenus: 'close-context-menus',
  runQuery: 'zorva:run-query',
  savedQueriesUpdated: 'zorva:saved-queries-updated',
  copiedTable: 'zorva-copied-table',
  schemaChanged: 'zorva:schema-changed',
} as const;

/** Which schema may have changed: one database of a connection, every database of it, or everything. */
export interface SchemaChangedDetail {
  /** `connectionKey` of the connection; absent: every connection. */
  connectionId?: string;
  /** Absent: every database of the connection. */
  database?: string;
}

/** The identity of a connection in events and shared caches: its id, else its name. */
export function connectionKey(connection: { id?: unknown; name?: unknown } | null | undefined): string {
  return String(connection?.id ?? connection?.name ?? '');
}

/** Detail carried by each window event (undefined = no detail). */
export interface WindowEventDetailMap {
  'zorva-toast': ToastDetail;
  'zorva-confirm': ConfirmRequest;
  'zorva-error': ErrorDetail;
  'zorva-loader': LoaderDetail;
  'zorva-request-pin': PinRequest;
  'zorva-profile-updated': UserProfile;
  'close-context-menus': undefined;
  'zorva:run-query': undefined;
  'zorva:saved-queries-updated': { database: string };
  /** The copied table's clipboard entry (owned by the explorer area). */
  'zorva-copied-table': unknown;
  /** The tree was refreshed or DDL ran: cached schema data (completion) is read again. */
  'zorva:schema-changed': SchemaChangedDetail;
}

export type WindowEventName = keyof WindowEventDetailMap;

/** Dispatches a window event; does nothing without a window and never throws. */
export function emit<N extends WindowEventName>(
  name: N,
  ...detail: WindowEventDetailMap[N] extends undefined ? [] : [WindowEventDetailMap[N]]
): void {
  if (typeof window === 'undefined') return;
  try {
    const init = detail.length > 0 ? { detail: detail[0] } : undefined;
    window.dispatchEvent(new CustomEvent(name, init));
  } catch (err) {
    console.warn(`Failed to dispatch ${name}:`, err);
  }
}

/** Listens to a window event; returns the function that stops listening. */
export function listen<N extends WindowEventName>(
  name: N,
  handler: (detail: WindowEventDetailMap[N]) => void,
): () => void {
  if (typeof window === 'undefined') return () => {};
  const fn = (e: Event) => handler((e as CustomEvent<WindowEventDetailMap[N]>).detail);
  window.addEventListener(name, fn);
  return () => window.removeEventListener(name, fn);
}

// ---- Host events (sent by the desktop host to the main window) ----

export const MenuEvents = {
  newConnection: 'menu:new-connection',
  newQuery: 'menu:new-query',
  closeTab: 'menu:close-tab',
  export: 'menu:export',
  migrate: 'menu:migrate',
  toggleTheme: 'menu:toggle-theme',
  toggleInspector: 'menu:toggle-inspector',
  showHelp: 'menu:show-help',
  checkUpdates: 'menu:check-updates',
  showAbout: 'menu:show-about',
} as const;

export type MenuEventName = (typeof MenuEvents)[keyof typeof MenuEvents];

export const HostEvents = {
  ...MenuEvents,
  trayQuickConnect: 'tray:quick-connect',
  openSqlFile: 'zorva:open-sql-file',
} as const;

export type HostEventName = (typeof HostEvents)[keyof typeof HostEvents];

/** Payload carried by each host event. */
export type HostEventPayloadMap = { [K in MenuEventName]: null } & {
  'tray:quick-connect': string;
  'zorva:open-sql-file': OpenFilePayload;
};

/**
 * Marks a view that takes the files dropped on the desktop window while it is shown (the SFTP browser
 * uploads them); the window's own drop zone then leaves them to it.
 */
export const WINDOW_DROP_OWNER_ATTRIBUTE = 'data-window-drop-owner';

/** Drag-and-drop events of the host window (file paths from the desktop). */
export const WindowDragEvents = {
  enter: 'window:drag-enter',
  over: 'window:drag-over',
  drop: 'window:drag-drop',
  leave: 'window:drag-leave',
} as const;
