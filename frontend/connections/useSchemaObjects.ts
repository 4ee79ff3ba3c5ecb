// The active database's schema objects and the selected table: loaded on every change of connection or
// database, and handed out only under the connection and database they belong to.
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, connectionKey, listen, type SchemaObjects } from './deps';
import type { ConnectionProfile } from './types';

export interface SchemaObjectLists {
  tables: NonNullable<SchemaObjects['tables']>;
  views: NonNullable<SchemaObjects['views']>;
  functions: NonNullable<SchemaObjects['functions']>;
  procedures: NonNullable<SchemaObjects['procedures']>;
}

export const EMPTY_SCHEMA_OBJECTS: SchemaObjectLists = Object.freeze({
  tables: [],
  views: [],
  functions: [],
  procedures: [],
}) as SchemaObjectLists;

/** Whose schema objects a list is: a connection and one of its databases ('' for none). */
function objectsOwner(connection: ConnectionProfile | null, database: string): string {
  return connection && database ? `${connectionKey(connection)}\u0000${database}` : '';
}
const NO_OBJECTS = { owner: '', lists: EMPTY_SCHEMA_OBJECTS };

export function useSchemaObjects(activeConnection: ConnectionProfile | null, activeDatabase: string) {
  // The loaded lists with the connection and database they belong to (see `schemaObjects` below).
  const [loadedObjects, setLoadedObjects] = useState<{ owner: string; lists: SchemaObjectLists }>(NO_OBJECTS);
  const [loadingObjects, setLoadingObjects] = useState(false);
  const [selectedTableName, setSelectedTableName] = useState('');
  const selectedRef = useRef('');
  selectedRef.current = selectedTableName;
  const schemaToken = useRef(0);

  const fetchSchemaObjects = useCallback(async () => {
    const conn = activeConnection;
    const db = activeDatabase;
    const token = ++schemaToken.current;
    if (!conn || !db) {
      setLoadedObjects(NO_OBJECTS);
      setSelectedTableName('');
      setLoadingObjects(false);
      return;
    }
    setLoadingObjects(true);
    let shown = false;
    try {
      const reply = await backendApi.getSchemaObjects(conn, db);
      if (token !== schemaToken.current) return;
      if (reply && reply.success) {
        const lists: SchemaObjectLists = {
          tables: Array.isArray(reply.tables) ? reply.tables : [],
          views: Array.isArray(reply.views) ? reply.views : [],
          functions: Array.isArray(reply.functions) ? reply.functions : [],
          procedures: Array.isArray(reply.procedures) ? reply.procedures : [],
        };
        // Thousands of objects re-render much of the workspace: as a transition that render yields to
        // input, and the sidebar, which usually asked for the same list, draws its rows first.
        startTransition(() => {
          setLoadedObjects({ owner: objectsOwner(conn, db), lists });
          // The selected table stays while the list has it; a name from another database (or one that
          // was dropped) gives way to the first table, so the inspector never shows a table not listed here.
          const selected = selectedRef.current;
          if (!selected || !lists.tables.some((t) => t.name === selected))
            setSelectedTableName(lists.tables[0]?.name ?? '');
          setLoadingObjects(false);
        });
        shown = true;
      }
    } catch (err) {
      if (token === schemaToken.current)
        console.error('Failed loading schema objects:', err instanceof Error ? err.message : String(err));
    } finally {
      if (token === schemaToken.current && !shown) setLoadingObjects(false);
    }
  }, [activeConnection, activeDatabase]);

  useEffect(() => {
    void fetchSchemaObjects();
  }, [fetchSchemaObjects]);

  // DDL run elsewhere (a query tab's CREATE FUNCTION, a designer's save) on this database: read the lists again.
  useEffect(
    () =>
      listen('zorva:schema-changed', (detail) => {
        if (!activeConnection || !activeDatabase) return;
        if (detail?.connectionId !== undefined && detail.connectionId !== connectionKey(activeConnection)) return;
        if (detail?.database !== undefined && detail.database !== activeDatabase) return;
        void fetchSchemaObjects();
      }),
    [activeConnection, activeDatabase, fetchSchemaObjects],
  );

  /** Forgets the loaded lists (their connection is gone). */
  const clearObjects = useCallback(() => setLoadedObjects(NO_OBJECTS), []);

  // The lists are handed out only under their own connection and database: right after a switch, until
  // the new database's reply lands, there are none (null), so the previous database's tables are never
  // shown, mirrored or acted on as this one's.
  const owner = objectsOwner(activeConnection, activeDatabase);
  const schemaObjects: SchemaObjectLists | null = loadedObjects.owner === owner ? loadedObjects.lists : null;
  // The selected table goes with its list: until the new database's list lands the name may still be the
  // previous database's, so the inspector and the table actions are handed none rather than ask for it here.
  const shownTableName = schemaObjects ? selectedTableName : '';

  return {
    schemaObjects,
    loadingObjects,
    selectedTableName: shownTableName,
    setSelectedTableName,
    fetchSchemaObjects,
    clearObjects,
  };
}
