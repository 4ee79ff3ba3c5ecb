// Opening and closing the tree's nodes: where a user's step touches both what is open and what
// the service told the tree. Opening a connection or a database loads into the cache what the
// tree is about to show, and makes the workspace follow.

import { startTransition, useCallback, type RefObject } from 'react';
import type { ConnectionProfile } from '../deps';
import { dbKey, folderKey, needsObjectLoad } from '../tree/treeModel';
import { toggled, without, withKey } from './keySets';
import type { OpenNodes, TreeSelection } from './useTreeState';
import type { DatabaseLists, DbObjectsCache } from './useSchemaCache';

/** The root's side of a node step, read when the step runs. */
export interface TreeNodesRoot {
  activeConnection: ConnectionProfile | null | undefined;
  onSelectConnection: (p: ConnectionProfile) => void;
  onSelectDatabase: (db: string) => void;
}

export function useTreeNodes(
  root: RefObject<TreeNodesRoot>,
  open: OpenNodes,
  selection: TreeSelection,
  lists: DatabaseLists,
  objects: DbObjectsCache,
) {
  const { setExpandedConns, setExpandedDbs, setExpandedFolders, expandedConnsRef, expandedDbsRef } = open;
  const { setSelectedConnId } = selection;
  const { loadConnDatabases, connDatabasesRef } = lists;
  const { loadObjects, dbObjectsRef } = objects;

  const openConnection = useCallback(
    (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      setExpandedConns((s) => withKey(s, id));
      setSelectedConnId(id);
      root.current.onSelectConnection(p);
      if (!connDatabasesRef.current[id]) void loadConnDatabases(p);
    },
    [connDatabasesRef, loadConnDatabases, root, setExpandedConns, setSelectedConnId],
  );

  const closeConnection = useCallback(
    (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      setExpandedConns((s) => without(s, id));
    },
    [setExpandedConns],
  );

  const toggleConnection = useCallback(
    (p: ConnectionProfile) => {
      if (!p.id) return;
      if (expandedConnsRef.current.has(p.id)) closeConnection(p);
      else openConnection(p);
    },
    [closeConnection, expandedConnsRef, openConnection],
  );

  const toggleDatabase = useCallback(
    async (p: ConnectionProfile, db: string) => {
      const id = p.id;
      if (!id) return;
      const cur = root.current;
      const key = dbKey(id, db);
      const wasOpen = expandedDbsRef.current.has(key);
      setExpandedDbs((s) => toggled(s, key));
      if (!wasOpen) setExpandedFolders((s) => withKey(s, folderKey(id, db, 'tables')));
      // The workspace follows as a transition, after the tree has drawn the opened node.
      startTransition(() => {
        if (cur.activeConnection?.id !== id) cur.onSelectConnection(p);
        cur.onSelectDatabase(db);
      });
      if (!wasOpen && needsObjectLoad(dbObjectsRef.current[key])) {
        await loadObjects(p, db, true, 'Failed fetching schema objects:');
      }
    },
    [dbObjectsRef, expandedDbsRef, loadObjects, root, setExpandedDbs, setExpandedFolders],
  );

  return { openConnection, closeConnection, toggleConnection, toggleDatabase };
}

export type TreeNodes = ReturnType<typeof useTreeNodes>;
