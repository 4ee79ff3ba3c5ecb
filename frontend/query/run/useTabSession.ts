// A query tab's own session in the database service: the tab sends its random session id with every run, so
// a transaction, SET values and temporary tables last from one run to the next. The tab reports an open
// transaction (tab bar, status bar, close prompt) and ends its session when it closes, which rolls back
// whatever is still open. Leaving the page ends every tab's session.
import { useCallback, useEffect, useMemo, useState, type RefObject } from 'react';
import { API_BASE_URL, backendApi, serviceAuthHeaders, setHeldWork, type ConnectionProfile } from '../deps';

/** A new random session id (no secure context needed). */
export function newTabSessionId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return 'qt-' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const openSessions = new Set<string>();
let leaveHooked = false;

/** On leaving the page the service is told to end the tabs' sessions (the request outlives the page). */
function hookPageLeave(): void {
  if (leaveHooked || typeof window === 'undefined') return;
  leaveHooked = true;
  window.addEventListener('pagehide', () => {
    let headers: Record<string, string>;
    try {
      headers = { 'Content-Type': 'application/json', ...serviceAuthHeaders() };
    } catch {
      return;
    }
    for (const sessionId of openSessions) {
      void fetch(`${API_BASE_URL}/query/session/close`, {
        method: 'POST',
        keepalive: true,
        headers,
        body: JSON.stringify({ sessionId }),
      }).catch(() => undefined);
    }
  });
}

interface SessionReply {
  success?: boolean;
  error?: string;
  inTransaction?: boolean;
}

interface TabSessionInput {
  /** The workspace tab the editor is the panel of; without one nothing is reported. */
  tabId?: string;
  live: RefObject<{ connection?: ConnectionProfile | null; database: string }>;
}

export function useTabSession({ tabId, live }: TabSessionInput) {
  const [sessionId] = useState(newTabSessionId);

  /** Records whether the tab holds a transaction after a reply of its session. */
  const noteReply = useCallback(
    (reply: SessionReply | null | undefined) => {
      if (!tabId || typeof reply?.inTransaction !== 'boolean') return;
      const commit = async () => {
        const { connection, database } = live.current;
        if (!connection) throw new Error('No connection selected');
        const r = await backendApi.executeUserSql(connection, database, 'COMMIT', sessionId);
        noteReply(r);
        if (!r?.success) throw new Error(r?.error || 'The transaction could not be committed');
      };
      setHeldWork(tabId, reply.inTransaction ? { kind: 'transaction', commit } : null);
    },
    [tabId, live, sessionId],
  );

  useEffect(() => {
    openSessions.add(sessionId);
    hookPageLeave();
    return () => {
      openSessions.delete(sessionId);
      if (tabId) setHeldWork(tabId, null);
      // A service that cannot be reached ends the session itself once it has been left unused.
      void Promise.resolve()
        .then(() => backendApi.closeQuerySession(sessionId))
        .catch(() => undefined);
    };
  }, [sessionId, tabId]);

  return useMemo(() => ({ sessionId, noteReply }), [sessionId, noteReply]);
}
