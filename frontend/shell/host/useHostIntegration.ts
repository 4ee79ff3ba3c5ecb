// Connects the workspace to the desktop host (menu, tray, opened files, window), the page address (deep link)
// and the keyboard. Listeners are installed once per mount and read the newest input through a ref.
import { useEffect, useRef, type SetStateAction } from 'react';
import {
  backendApi,
  isHostRuntime,
  listenHost,
  requestMaximise,
  showToast,
  type ConnectionProfile,
  type UnlistenFn,
} from '../deps';
import { OBJECTS_TAB_ID } from '../tabs/tabModel';
import { matchShortcut, type ShortcutAction } from './shortcuts';
import { useUpdateCheck } from './useUpdateCheck';

export interface HostIntegrationInput {
  handleNewQueryTab: (database?: unknown, sql?: unknown) => void;
  handleCloseTab: (id: string) => void;
  loadConnections: (idToSelect?: string) => unknown;
  fetchSchemaObjects: () => unknown;
  togglePrivacyMode: () => void;
  setSpotlightSqlOpen: (v: SetStateAction<boolean>) => void;
  setCommandPaletteOpen: (v: SetStateAction<boolean>) => void;
  openDataTransfer: (mode?: 'export' | 'import') => void;
  setMigrateModalOpen: (v: SetStateAction<boolean>) => void;
  setTheme: (v: SetStateAction<string>) => void;
  setInspectorOpen: (v: SetStateAction<boolean>) => void;
  setWelcomeGuideOpen: (v: SetStateAction<boolean>) => void;
  setAboutModalOpen: (v: SetStateAction<boolean>) => void;
  openNewConnection: (group?: unknown) => void;
  setActiveConnection: (conn: ConnectionProfile | null) => void;
  connections: ConnectionProfile[];
  activeTabId: string;
  activeDatabase: string;
}

export const DEEP_LINK_DELAY_MS = 600;

export interface OpenFilePayload {
  path: string;
  content: string;
}

/** Reads ?sql=&db= from a page query; null when there is nothing to open or the second decoding fails. */
export function readDeepLink(search: string): { sql: string; db?: string } | null {
  const params = new URLSearchParams(search);
  const raw = params.get('sql');
  if (!raw) return null;
  let sql: string;
  try {
    sql = decodeURIComponent(raw);
  } catch {
    return null;
  }
  const db = params.get('db') || undefined;
  return { sql, db };
}

export function fileNameOf(path: string): string {
  const parts = String(path ?? '').split(/[/\\]/);
  return parts[parts.length - 1] || 'Untitled';
}

export function openPayload(input: HostIntegrationInput, payload: unknown): void {
  if (!payload || typeof payload !== 'object') return;
  const { path, content } = payload as Partial<OpenFilePayload>;
  if (typeof path !== 'string' || typeof content !== 'string') return;
  input.handleNewQueryTab(undefined, content);
  showToast(`Opened ${fileNameOf(path)}`, 'info');
}

function closeActiveTab(input: HostIntegrationInput): void {
  if (input.activeTabId && input.activeTabId !== OBJECTS_TAB_ID) input.handleCloseTab(input.activeTabId);
}

export function quickConnect(input: HostIntegrationInput, payload: unknown): void {
  const key = typeof payload === 'string' ? payload : String(payload ?? '');
  const conn = input.connections.find((c) => c.id === key || c.name === key);
  if (conn) {
    input.setActiveConnection(conn);
    showToast(`Connected to ${conn.name ?? ''}`, 'success');
  } else {
    showToast('Saved connection not found — it may have been removed.', 'warning');
  }
}

/** Host events in subscription order, each with its reaction on the current input. */
export const HOST_EVENT_ROUTES: ReadonlyArray<
  [string, (input: HostIntegrationInput, payload: unknown, checkUpdates: () => void) => void]
> = [
  ['zorva:open-sql-file', (i, p) => openPayload(i, p)],
  ['menu:new-connection', (i) => i.openNewConnection()],
  ['menu:new-query', (i) => i.handleNewQueryTab()],
  ['menu:close-tab', (i) => closeActiveTab(i)],
  ['menu:export', (i) => i.openDataTransfer('export')],
  ['menu:migrate', (i) => i.setMigrateModalOpen(true)],
  ['menu:toggle-theme', (i) => i.setTheme((t) => (t === 'dark' ? 'light' : 'dark'))],
  ['menu:toggle-inspector', (i) => i.setInspectorOpen((o) => !o)],
  ['menu:show-help', (i) => i.setWelcomeGuideOpen(true)],
  ['menu:show-about', (i) => i.setAboutModalOpen(true)],
  ['tray:quick-connect', (i, p) => quickConnect(i, p)],
  ['menu:check-updates', (_i, _p, check) => check()],
];

export function runShortcut(action: ShortcutAction, input: HostIntegrationInput): void {
  switch (action) {
    case 'toggle-spotlight':
      input.setSpotlightSqlOpen((o) => !o);
      break;
    case 'toggle-palette':
      input.setCommandPaletteOpen((o) => !o);
      break;
    case 'toggle-privacy':
      input.togglePrivacyMode();
      break;
    case 'refresh-all':
      void input.loadConnections();
      void input.fetchSchemaObjects();
      showToast('All connections & database objects refreshed (⌘+Shift+R)', 'info');
      break;
    case 'run-query':
      window.dispatchEvent(new CustomEvent('zorva:run-query'));
      break;
    case 'new-query':
      input.handleNewQueryTab();
      break;
    case 'close-tab':
      closeActiveTab(input);
      break;
    case 'export':
      input.openDataTransfer('export');
      break;
    case 'migrate':
      input.setMigrateModalOpen(true);
      break;
  }
}

export function trayItems(connections: ConnectionProfile[]): Array<{ id: string; name: string }> {
  return connections.map((c) => ({ id: String(c.id || c.name || ''), name: String(c.name ?? '') }));
}

export function useHostIntegration(input: HostIntegrationInput) {
  const ref = useRef(input);
  ref.current = input;
  const handleCheckUpdates = useUpdateCheck();
  const checkRef = useRef(handleCheckUpdates);
  checkRef.current = handleCheckUpdates;

  // Start-up: maximise request, deep link, pending opened file, host events.
  useEffect(() => {
    const inHost = isHostRuntime();
    if (inHost) requestMaximise().catch(() => {});

    let deepLinkTimer: ReturnType<typeof setTimeout> | undefined;
    try {
      const link = readDeepLink(window.location.search);
      if (link) {
        deepLinkTimer = setTimeout(() => {
          ref.current.handleNewQueryTab(link.db, link.sql);
          showToast('Loaded query from deep link', 'info');
        }, DEEP_LINK_DELAY_MS);
      }
    } catch {
      /* an unreadable address opens nothing */
    }

    const unlisteners: Array<Promise<UnlistenFn | null>> = [];
    if (inHost) {
      backendApi
        .takePendingOpenFile()
        // Not tied to this run of the effect: the host hands the file out once, and StrictMode's second run
        // would otherwise find nothing left to take.
        .then((payload) => {
          if (payload) openPayload(ref.current, payload);
        })
        .catch(() => {});
      for (const [name, react] of HOST_EVENT_ROUTES) {
        unlisteners.push(
          listenHost<unknown>(name, (payload) => react(ref.current, payload, () => checkRef.current())).catch(
            () => null,
          ),
        );
      }
    }
    return () => {
      if (deepLinkTimer) clearTimeout(deepLinkTimer);
      for (const p of unlisteners) {
        p.then((unlisten) => {
          try {
            unlisten?.();
          } catch {
            /* ignored */
          }
        });
      }
    };
  }, []);

  // Keyboard shortcuts: one listener; a held key (auto-repeat) acts once.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = matchShortcut(e, navigator.platform);
      if (!action) return;
      e.preventDefault();
      if (e.repeat) return;
      runShortcut(action, ref.current);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Tray list: at start and on every change of the connection list.
  useEffect(() => {
    if (!isHostRuntime()) return;
    backendApi.updateTrayConnections(trayItems(input.connections)).catch(() => {});
  }, [input.connections]);

  return { handleCheckUpdates };
}
