// The tree's cache of what the service told it, each part kept by a hook of its own: each
// connection's database list (with its loading flag and error) and each database's objects.
// Loads are sequenced per key, so a slow, older reply never overwrites a newer one; the root's
// own loaded objects are mirrored in under the root's active connection and database.

import { useCallback, useEffect, useRef, useState } from 'react';
import { announceSchemaChanged, connectionKey, listen, type ConnectionProfile, type ExplorerApi } from '../deps';
import type { DbObjects, SchemaObjects } from './records';
import { dbKey, fetchDatabaseList, fetchDbObjects, LoadSequencer } from '../tree/treeModel';
import { without, withKey } from './keySets';

export interface DbObjectsInput {
  api: ExplorerApi;
  activeConnId: string | undefined;
  /** The active connection's profile: the mirrored database is read again with it after a schema change. */
  activeConnection?: ConnectionProfile | null;
  activeDatabase: string | null | undefined;
  rootObjects: SchemaObjects | null | undefined;
}

/** Each connection's database list, with its loading flag and error. */
export function useDatabaseLists(api: ExplorerApi) {
  const [connDatabasesMap, setConnDatabasesMap] = useState<Record<string, string[]>>({});
  const [connLoadingMap, setConnLoadingMap] = useState<Record<string, boolean>>({});
  const [connErrorMap, setConnErrorMap] = useState<Record<string, string | null>>({});

  const dbListSeq = useRef(new LoadSequencer());
  const connDatabasesRef = useRef(connDatabasesMap);
  connDatabasesRef.current = connDatabasesMap;

  const loadConnDatabases = useCallback(
    async (p: ConnectionProfile) => {
      const id = p.id;
      if (!id) return;
      const ticket = dbListSeq.current.begin(id);
      setConnLoadingMap((m) => ({ ...m, [id]: true }));
      setConnErrorMap((m) => ({ ...m, [id]: null }));
      const result = await fetchDatabaseList(api, p);
      if (!dbListSeq.current.isCurrent(id, ticket)) return;
      if ('databases' in result) {
        setConnDatabasesMap((m) => ({ ...m, [id]: result.databases }));
      } else {
        setConnErrorMap((m) => ({ ...m, [id]: result.error }));
      }
      setConnLoadingMap((m) => ({ ...m, [id]: false }));
    },
    [api],
  );

  return { connDatabasesMap, connLoadingMap, connErrorMap, connDatabasesRef, loadConnDatabases };
}

export type DatabaseLists = ReturnType<typeof useDatabaseLists>;

/** Each database's objects, with the databases whose objects are loading. */
export function useDbObjects({ api, activeConnId, activeConnection, activeDatabase, rootObjects }: DbObjectsInput) {
  const [dbObjectsMap, setDbObjectsMap] = useState<Record<string, DbObjects>>({});
  const [loadingDbs, setLoadingDbs] = useState<Set<string>>(() => new Set());

  const objectsSeq = useRef(new LoadSequencer());
  const markSeq = useRef(new LoadSequencer());
  const dbObjectsRef = useRef(dbObjectsMap);
  dbObjectsRef.current = dbObjectsMap;
  // The profile and database behind each cached key, so a schema change announced elsewhere can reload it.
  const owners = useRef(new Map<string, { profile: ConnectionProfile; db: string }>());
  const announcing = useRef(false);
  const activeConnRef = useRef(activeConnection);
  activeConnRef.current = activeConnection;

  /** Loads a database's objects into the cache; returns false when nothing was stored. */
  const loadObjects = useCallback(
    async (p: ConnectionProfile, db: string, mark: boolean, logText: string) => {
      const id = p.id;
      if (!id) return false;
      const key = dbKey(id, db);
      owners.current.set(key, { profile: p, db });
      const ticket = objectsSeq.current.begin(key);
      const markTicket = mark ? markSeq.current.begin(key) : 0;
      if (mark) setLoadingDbs((s) => withKey(s, key));
      try {
        const objs = await fetchDbObjects(api, p, db);
        if (objs && objectsSeq.current.isCurrent(key, ticket)) {
          setDbObjectsMap((m) => ({ ...m, [key]: objs }));
          return true;
        }
        return false;
      } catch (e) {
        console.error(logText, e);
        return false;
      } finally {
        if (mark && markSeq.current.isCurrent(key, markTicket)) setLoadingDbs((s) => without(s, key));
      }
    },
    [api],
  );

  // A refresh (by the user, or after an operation on the database) also renews cached schema data elsewhere.
  const refreshDbObjects = useCallback(
    async (p: ConnectionProfile, db: string) => {
      announcing.current = true;
      try {
        announceSchemaChanged(p, db);
      } finally {
        announcing.current = false;
      }
      await loadObjects(p, db, false, 'Failed refreshing schema:');
    },
    [loadObjects],
  );

  // A schema change announced elsewhere (DDL run from a query tab, a designer's save): every cached
  // database it concerns is read again, so the folders' lists and counts follow.
  useEffect(
    () =>
      listen('zorva:schema-changed', (detail) => {
        if (announcing.current) return; // our own refresh loads by itself
        for (const [key, { profile, db }] of owners.current) {
          if (!(key in dbObjectsRef.current)) continue;
          if (detail?.connectionId !== undefined && detail.connectionId !== connectionKey(profile)) continue;
          if (detail?.database !== undefined && detail.database !== db) continue;
          void loadObjects(profile, db, false, 'Failed refreshing schema:');
        }
      }),
    [loadObjects],
  );

  /** The cached table names of a database (none when it was never loaded). */
  const tableNamesOf = useCallback(
    (p: ConnectionProfile, db: string) =>
      (p.id ? (dbObjectsRef.current[dbKey(p.id, db)]?.tables ?? []) : []).map((t) => t.name),
    [],
  );

  // Mirror of the root's loaded objects, once per list, only under the root's own connection and
  // database. Right after the active database changes the root still holds the previous database's
  // list until its own reply lands: a list first seen under another database (or none) is not this one's.
  const rootList = useRef<{ objects: SchemaObjects | null | undefined; key: string | null; done: boolean }>({
    objects: undefined,
    key: null,
    done: false,
  });
  useEffect(() => {
    const key = activeConnId && activeDatabase ? dbKey(activeConnId, activeDatabase) : null;
    if (rootList.current.objects !== rootObjects) rootList.current = { objects: rootObjects, key, done: false };
    // A list first seen while no database is active belongs to none and is never mirrored: stored under the
    // database chosen next it would also cancel the tree's own load of that database.
    const seen = rootList.current;
    if (!key || seen.key !== key || seen.done || !rootObjects || !Array.isArray(rootObjects.tables)) return;
    seen.done = true;
    const profile = activeConnRef.current;
    if (profile && profile.id === activeConnId) owners.current.set(key, { profile, db: activeDatabase! });
    // A newer load of our own for this key wins over the mirror only while it is running.
    objectsSeq.current.begin(key);
    setDbObjectsMap((m) => ({
      ...m,
      [key]: {
        tables: rootObjects.tables ?? [],
        views: rootObjects.views ?? [],
        functions: rootObjects.functions ?? [],
        procedures: rootObjects.procedures ?? [],
      },
    }));
  }, [activeConnId, activeDatabase, rootObjects]);

  return { dbObjectsMap, loadingDbs, dbObjectsRef, loadObjects, refreshDbObjects, tableNamesOf };
}

export type DbObjectsCache = ReturnType<typeof useDbObjects>;
