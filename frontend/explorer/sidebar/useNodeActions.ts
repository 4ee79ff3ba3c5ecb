// The node rule: an action of a tree node first makes the node's connection and database the workspace's
// active ones. The root's open and new operations act on its active connection and database, which it
// learns only when it renders again: an action waits for that (at most five seconds) before it runs.

import { startTransition, useCallback, useEffect, useRef } from 'react';
import type { ConnectionProfile } from '../deps';

type P = ConnectionProfile;

export interface NodeActionsInput {
  activeConnId: string | undefined;
  activeDatabase: string | null | undefined;
  setSelectedConnId: (id: string) => void;
  onSelectConnection: (c: P) => void;
  onSelectDatabase: (db: string) => void;
}

export function useNodeActions(input: NodeActionsInput) {
  const { activeConnId, activeDatabase, setSelectedConnId, onSelectConnection, onSelectDatabase } = input;
  const makeActive = useCallback(
    (c: P, db: string) => {
      if (c.id) setSelectedConnId(c.id);
      // The workspace's reaction to a new active database (its header, tabs, inspector and object list)
      // renders as a transition: it yields to the tree's own steps, such as the expand of this double click.
      startTransition(() => {
        onSelectConnection(c);
        onSelectDatabase(db);
      });
    },
    [onSelectConnection, onSelectDatabase, setSelectedConnId],
  );

  const pendingAction = useRef<{ connId: string; db: string; run: () => void; until: number } | null>(null);
  const onNode = useCallback(
    (c: P, db: string, run: () => void) => {
      makeActive(c, db);
      if (activeConnId === c.id && (activeDatabase ?? '') === db) {
        pendingAction.current = null;
        run();
      } else {
        pendingAction.current = { connId: c.id ?? '', db, run, until: Date.now() + 5000 };
      }
    },
    [activeConnId, activeDatabase, makeActive],
  );
  useEffect(() => {
    const p = pendingAction.current;
    if (!p) return;
    if (Date.now() > p.until) {
      pendingAction.current = null;
      return;
    }
    if (p.connId === activeConnId && p.db === (activeDatabase ?? '')) {
      pendingAction.current = null;
      p.run();
    }
  }, [activeConnId, activeDatabase]);
  return { makeActive, onNode };
}
