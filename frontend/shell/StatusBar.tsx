// The footer: query state of the active query tab, the active server and database, and the key hints.
import { useEffect, useState } from 'react';
import { CircleAlert, CircleCheck, File, Server, KeyRound } from 'lucide-react';
import { type ConnectionProfile, engineOf, keyShortcuts, shownRowsText, useHeldWork } from './deps';
import type { QueryState } from './tabs/tabModel';

export type StatusKind = 'running' | 'error' | 'done' | 'ready';

/** Which state the bar shows, first match wins: running, error, finished run, ready. */
export function statusKind(q: QueryState): StatusKind {
  if (q.isRunning) return 'running';
  if (q.error) return 'error';
  if (q.lastDuration !== undefined && q.lastDuration !== null) return 'done';
  return 'ready';
}

/** Where the active connection points: a file connection's file, else the server's host and port. */
export function connectionPlace(c: ConnectionProfile): { text: string; file: boolean } {
  if (engineOf(c.type)?.fileBased) return { text: c.filePath || c.database || '', file: true };
  return { text: `${c.host ?? ''}:${c.port ?? ''}`, file: false };
}

export function completedText(q: QueryState): string {
  const rows = q.rowCount !== undefined && q.rowCount !== null ? ` (${q.rowCount} rows)` : '';
  const cut = q.shownRows !== undefined && q.shownRows !== null ? ` · ${shownRowsText(q.shownRows)}` : '';
  return `Completed in ${q.lastDuration}ms${rows}${cut}`;
}

/**
 * What the bar's live regions say of the active tab's query: its start and its result politely, its
 * error at once (the focus stays in the editor, so nothing else would tell a screen reader).
 */
export function queryAnnouncement(q: QueryState): { polite: string; urgent: string } {
  const kind = statusKind(q);
  if (kind === 'running') return { polite: 'Executing...', urgent: '' };
  if (kind === 'error') return { polite: '', urgent: `SQL Execution Error: ${q.error}` };
  if (kind === 'done') return { polite: completedText(q), urgent: '' };
  return { polite: '', urgent: '' };
}

/** Elapsed seconds while running: "0" at the start, then two decimals every 50 ms. */
function useElapsed(isRunning: boolean): string {
  const [text, setText] = useState('0');
  useEffect(() => {
    if (!isRunning) return;
    const start = Date.now();
    setText('0');
    const timer = setInterval(() => setText(((Date.now() - start) / 1000).toFixed(2)), 50);
    return () => clearInterval(timer);
  }, [isRunning]);
  return text;
}

/** A drawn shortcut; `hidden` where the control carries it as aria-keyshortcuts instead of in its name. */
function Kbd({ children, hidden }: { children: string; hidden?: boolean }) {
  return (
    <span
      aria-hidden={hidden || undefined}
      className="rounded border px-1 font-mono text-[10px]"
      style={{ background: 'var(--kbd-bg)', borderColor: 'var(--kbd-border)', color: 'var(--kbd-text)' }}
    >
      {children}
    </span>
  );
}

export interface StatusBarProps {
  activeConnection: ConnectionProfile | null | undefined;
  activeDatabase: string;
  queryState: QueryState;
  onOpenDataTransfer: () => void;
  onOpenMigrate: () => void;
  /** The active workspace tab: an open transaction in it shows here. */
  activeTabId?: string;
}

export function StatusBar({
  activeConnection,
  activeDatabase,
  queryState,
  onOpenDataTransfer,
  onOpenMigrate,
  activeTabId,
}: StatusBarProps) {
  const heldWork = useHeldWork().get(activeTabId ?? '');
  const elapsed = useElapsed(queryState.isRunning);
  const kind = statusKind(queryState);
  const place = activeConnection ? connectionPlace(activeConnection) : { text: '', file: false };
  const said = queryAnnouncement(queryState);
  // A hint that acts is a button (a tab stop of its own); the others are text.
  const hint = (key: string, label: string, title: string, onClick?: () => void) =>
    onClick ? (
      <button
        type="button"
        title={title}
        aria-keyshortcuts={keyShortcuts(key)}
        className="flex cursor-pointer items-center gap-1 rounded hover:text-[var(--text-main)]"
        onClick={onClick}
      >
        <Kbd hidden>{key}</Kbd>
        {label}
      </button>
    ) : (
      <span title={title} className="flex items-center gap-1">
        <Kbd>{key}</Kbd>
        {label}
      </span>
    );
  return (
    <footer
      className="flex h-[28px] shrink-0 items-center justify-between border-t border-[var(--border)] bg-[var(--bg-toolbar)] px-3 text-[11px] text-[var(--text-muted)]"
      data-testid="status-bar"
    >
      {/* Always mounted, so that what arrives in them is heard. */}
      <span className="sr-only" aria-live="polite" data-testid="query-announcer">
        {said.polite}
      </span>
      <span className="sr-only" aria-live="assertive" data-testid="query-error-announcer">
        {said.urgent}
      </span>
      <div className="flex min-w-0 items-center gap-2">
        {kind === 'running' && (
          <span className="flex items-center gap-1.5" data-testid="status-state">
            <span className="h-2 w-2 animate-pulse rounded-full bg-[#0969da]" />
            Executing...
            <span className="rounded-full bg-[var(--blue-bg)] px-1.5 font-mono text-[var(--blue)]">{elapsed}s</span>
          </span>
        )}
        {kind === 'error' && (
          <span className="flex min-w-0 items-center gap-1.5" data-testid="status-state">
            <CircleAlert size={12} color="#cf222e" />
            <span className="max-w-[400px] truncate">{queryState.error}</span>
          </span>
        )}
        {kind === 'done' && (
          <span className="flex items-center gap-1.5" data-testid="status-state">
            <CircleCheck size={12} color="#1a7f37" />
            {completedText(queryState)}
          </span>
        )}
        {kind === 'ready' && (
          <span className="flex items-center gap-1.5" data-testid="status-state">
            <span className="h-2 w-2 rounded-full bg-[#1a7f37]" />
            Ready
          </span>
        )}
        {heldWork?.kind === 'transaction' && (
          <span
            className="flex items-center gap-1.5 rounded-full bg-[#fff8c5] px-1.5 font-semibold text-[#9a6700]"
            data-testid="status-transaction"
            title="This query tab has an open transaction: run COMMIT or ROLLBACK"
          >
            <span className="h-2 w-2 rounded-full bg-[#d97706]" />
            Transaction open
          </span>
        )}
        {activeConnection && (
          <>
            <span className="h-3 w-px bg-[var(--border)]" />
            <span className="flex min-w-0 items-center gap-1.5">
              {place.file ? (
                <File size={12} color="#0969da" />
              ) : activeConnection.useSsh ? (
                <KeyRound size={12} color="#d97706" />
              ) : (
                <Server size={12} color="#0969da" />
              )}
              <span className="max-w-[140px] truncate" title={place.text} data-testid="status-place">
                {place.text}
              </span>
              {activeDatabase && (
                <>
                  <span>/</span>
                  <span className="font-bold text-[var(--blue)]">{activeDatabase}</span>
                </>
              )}
            </span>
          </>
        )}
      </div>
      <div className="flex items-center gap-1.5 text-[10.5px]">
        {hint('⌘R', 'Run', 'Execute Query')}•{hint('⌘T', 'New Tab', 'New Query Tab')}•{hint('⌘W', 'Close', 'Close Tab')}
        •{hint('⌘S', 'Save', 'Save / Apply Changes')}•
        {hint('⌘E', 'Export/Import', 'Open Export/Import Wizard', onOpenDataTransfer)}•
        {hint('⇧⌘M', 'Migrate', 'Migrate .ncx connection profiles', onOpenMigrate)}
      </div>
    </footer>
  );
}
