// The API workbench tab: REST / HTTP requests with collections, environments and history, a
// WebSocket console and a GraphQL client.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { workingRequestFrom, type Notify } from './model';
import type { WorkingRequest } from './runner';
import { ApiContextMenu, type ContextMenuState } from './ApiContextMenu';
import { ApiModals } from './ApiModals';
import { ApiSidebar } from './ApiSidebar';
import { RequestBar, RequestTabs, ResponsePanel } from './RequestEditor';
import { useApiCollections } from './useApiCollections';
import { useApiRunner } from './useApiRunner';

const WebSocketClient = lazy(() => import('./WebSocketClient'));
const GraphQLClient = lazy(() => import('./GraphQLClient'));

type Mode = 'http' | 'websocket' | 'graphql';
const MODES: { id: Mode; label: string; color: string }[] = [
  { id: 'http', label: 'REST / HTTP', color: '#ea580c' },
  { id: 'websocket', label: 'WebSocket', color: '#8b5cf6' },
  { id: 'graphql', label: 'GraphQL', color: '#e11d48' },
];

interface Props {
  theme?: 'light' | 'dark';
  initialRequest?: unknown;
  onShowNotification?: Notify;
  isActive?: boolean;
}

export default function ApiClient({ theme = 'light', initialRequest, onShowNotification, isActive = true }: Props) {
  const [mode, setMode] = useState<Mode>('http');
  const [working, setWorkingState] = useState<WorkingRequest>(() => workingRequestFrom(initialRequest));
  const [requestTab, setRequestTab] = useState<'params' | 'headers' | 'auth' | 'body' | 'settings'>('params');
  const notifyRef = useRef(onShowNotification);
  notifyRef.current = onShowNotification;
  const notify: Notify = useCallback((message, kind) => notifyRef.current?.(message, kind), []);
  const setWorking = useCallback((update: (w: WorkingRequest) => WorkingRequest) => setWorkingState(update), []);

  const access = { working, setWorking };
  const m = useApiCollections(access, notify);
  const runner = useApiRunner(access, m.environments.activeEnv, m.store.reloadHistory, notify);

  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const openMenu = useCallback((e: React.MouseEvent, menu: Omit<ContextMenuState, 'x' | 'y'>) => {
    e.preventDefault();
    e.stopPropagation();
    setContextMenu({ ...menu, x: e.clientX, y: e.clientY });
  }, []);
  const closeMenu = useCallback(() => setContextMenu(null), []);

  const copyText = (text: string, message: string) => {
    void navigator.clipboard?.writeText(text).catch(() => undefined);
    notify(message, 'success');
  };

  const quickSave = useRef(m.saving.handleQuickSave);
  quickSave.current = m.saving.handleQuickSave;
  useEffect(() => {
    const onClick = () => setContextMenu(null);
    window.addEventListener('click', onClick);
    return () => window.removeEventListener('click', onClick);
  }, []);
  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setContextMenu(null);
      if ((e.metaKey || e.ctrlKey) && !e.shiftKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        quickSave.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isActive]);

  return (
    <div
      className={`flex h-full min-h-0 flex-col ${theme === 'dark' ? 'dark' : ''}`}
      data-testid="api-client"
      onKeyDown={(e) => {
        if ((e.metaKey || e.ctrlKey) && e.key === 'Enter') {
          e.preventDefault();
          void runner.handleSend();
        }
      }}
    >
      <div className="flex gap-2 border-b border-[var(--border)] p-1 text-xs">
        {MODES.map((x) => (
          <button
            key={x.id}
            type="button"
            onClick={() => setMode(x.id)}
            aria-pressed={mode === x.id}
            data-testid={`api-mode-${x.id}`}
            className="rounded px-2 py-0.5 font-semibold"
            style={
              mode === x.id
                ? { color: x.color, border: `1px solid ${x.color}`, background: `${x.color}1f` }
                : { border: '1px solid transparent' }
            }
          >
            {x.label}
          </button>
        ))}
      </div>
      <div className="flex min-h-0 flex-1">
        {mode === 'http' && (
          <>
            <ApiSidebar m={m} runner={runner} openMenu={openMenu} />
            <section aria-label="Request and response" className="flex min-w-0 flex-1 flex-col">
              <RequestBar
                working={working}
                setWorking={setWorking}
                runner={runner}
                linkedColName={m.store.linkedRequest ? m.store.activeLoadedColName : undefined}
                linkedName={m.store.linkedRequest?.name}
                onQuickSave={m.saving.handleQuickSave}
                onSaveAs={() => m.saving.setIsSaveModalOpen(true)}
              />
              <RequestTabs
                working={working}
                setWorking={setWorking}
                runner={runner}
                tab={requestTab}
                setTab={setRequestTab}
              />
              <ResponsePanel
                runner={runner}
                notify={notify}
                onContextMenu={(e) => {
                  const selection = window.getSelection()?.toString() ?? '';
                  runner.view.setSelectedResponseText(selection);
                  openMenu(e, { type: 'response', selection });
                }}
              />
            </section>
          </>
        )}
        <Suspense fallback={null}>
          {mode === 'websocket' && <WebSocketClient notify={notify} />}
          {mode === 'graphql' && <GraphQLClient notify={notify} />}
        </Suspense>
      </div>
      <ApiModals m={m} runner={runner} working={working} setWorking={setWorking} />
      {contextMenu && (
        <ApiContextMenu
          menu={contextMenu}
          m={m}
          close={closeMenu}
          onCopySelected={(text) => copyText(text, `Copied ${text.length} characters of selected text!`)}
          onCopyEntire={() => {
            const text =
              runner.view.activeRespTab === 'raw' ? (runner.response?.body ?? '') : runner.formattedResponseBody;
            if (text) copyText(text, 'Full response body copied to clipboard!');
          }}
          onSelectAll={() => {
            const pre = document.getElementById('api-response-body-pre');
            const selection = window.getSelection();
            if (!pre || !selection) return;
            const range = document.createRange();
            range.selectNodeContents(pre);
            selection.removeAllRanges();
            selection.addRange(range);
            runner.view.setSelectedResponseText(selection.toString());
          }}
        />
      )}
    </div>
  );
}
