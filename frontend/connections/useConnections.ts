// The saved connection list and the working context hanging from it, one hook per concern: the list (its
// load with retries, credential fill and saves), the active connection with its databases and active
// database, the schema objects and selected table (useSchemaObjects), and the deletion of a profile.
// useConnections composes them for the workspace root.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, connectionKey, isHostRuntime, hideLoader, showError, showLoader, showToast } from './deps';
import { hasSavedSecret } from './profile';
import type { ConnectionProfile } from './types';
import { useSchemaObjects } from './useSchemaObjects';

export { EMPTY_SCHEMA_OBJECTS, type SchemaObjectLists } from './useSchemaObjects';

export interface PendingDeletion {
  id: string;
  name: string;
}

export const LIST_RETRY_MS = 1500;
export const KEYRING_WAIT_TEXT =
  'Waiting for the desktop keyring to be unlocked: saved passwords are read as soon as it is.';
export const LIST_SHAPE_RETRY_MS = 800;

function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}

function matchesKey(profile: ConnectionProfile | null | undefined, key: string): boolean {
  return !!profile && (profile.id === key || profile.name === key);
}

/**
 * Fills the passwords the service does not hold from the credential store, one request at a time (the
 * service never sends the ones it holds: it uses them itself).
 */
export async function fillPasswordsFromCredentialStore(list: ConnectionProfile[]): Promise<ConnectionProfile[]> {
  if (!isHostRuntime()) return list;
  const out: ConnectionProfile[] = [];
  for (const profile of list) {
    // A profile whose secrets wait on the locked keyring gets them from the service once it is unlocked.
    if (profile && profile.id && !profile.password && !hasSavedSecret(profile, 'password') && !profile.secretsPending) {
      try {
        const stored = await backendApi.getCredentialSecure(String(profile.id));
        if (typeof stored === 'string' && stored !== '') {
          out.push({ ...profile, password: stored });
          continue;
        }
      } catch {
        // A missing or unavailable credential store leaves the password empty.
      }
    }
    out.push(profile);
  }
  return out;
}

/** The active connection, its database list and the active database. */
export function useWorkingContext() {
  const [activeConnection, setShownConnection] = useState<ConnectionProfile | null>(null);
  const [databases, setDatabases] = useState<string[]>([]);
  const [activeDatabase, setActiveDatabase] = useState('');
  const activeRef = useRef<ConnectionProfile | null>(null);
  activeRef.current = activeConnection;

  // A database belongs to the connection it was chosen on: another connection starts with none (no request
  // asks the new server for the old one's database, such as a SQLite file's `main`). A caller that names the
  // database too sets it after the connection.
  const setActiveConnection = useCallback((conn: ConnectionProfile | null) => {
    if (connectionKey(conn) !== connectionKey(activeRef.current)) {
      activeRef.current = conn;
      setActiveDatabase('');
    }
    setShownConnection(conn);
  }, []);

  /** Leaves the active connection when it is the profile `key` (being deleted); says whether it was. */
  const leaveIfActive = useCallback(
    (key: string): boolean => {
      if (!matchesKey(activeRef.current, key)) return false;
      activeRef.current = null;
      setActiveConnection(null);
      setDatabases([]);
      setActiveDatabase('');
      return true;
    },
    [setActiveConnection],
  );

  // The database list follows the active connection; a late reply for another connection is dropped.
  useEffect(() => {
    const conn = activeConnection;
    if (!conn || conn.type === 'ssh' || conn.isSshOnly) {
      setDatabases([]);
      setActiveDatabase('');
      return;
    }
    let live = true;
    backendApi
      .getDatabases(conn)
      .then((reply) => {
        if (!live || !reply || !reply.success || !Array.isArray(reply.databases)) return;
        const names = reply.databases as string[];
        setDatabases(names);
        setActiveDatabase((current) => (names.includes(current) ? current : ''));
      })
      .catch((err) => {
        console.error('Failed loading databases:', errorMessage(err));
      });
    return () => {
      live = false;
    };
  }, [activeConnection]);

  return {
    activeConnection,
    setActiveConnection,
    databases,
    setDatabases,
    activeDatabase,
    setActiveDatabase,
    leaveIfActive,
  };
}

export type WorkingContext = ReturnType<typeof useWorkingContext>;

/**
 * The saved profiles as the service lists them (read on mount, again while it is not up or secrets wait on
 * the keyring), and the save of one profile. A load given an id selects that profile through `select`.
 */
export function useConnectionList(select: (conn: ConnectionProfile) => void) {
  const [connections, setConnections] = useState<ConnectionProfile[]>([]);
  const [connectionsLoaded, setConnectionsLoaded] = useState(false);
  // Why the list could not be read (no service, or one that did not prove itself); null once it was read.
  const [listProblem, setListProblem] = useState<string | null>(null);

  // Retry timers of the list load belong to one mount; a new mount (or unmount) ends the old loop.
  const generation = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const later = useCallback((ms: number, gen: number, fn: () => void) => {
    if (gen !== generation.current) return;
    const t = setTimeout(() => {
      timers.current.delete(t);
      if (gen === generation.current) fn();
    }, ms);
    timers.current.add(t);
  }, []);

  const loadWithGeneration = useCallback(
    async (idToSelect: string | undefined, gen: number): Promise<void> => {
      const attempt = async (): Promise<boolean> => {
        const reply = await backendApi.getConnections();
        if (!Array.isArray(reply)) return false;
        const list = await fillPasswordsFromCredentialStore(reply as ConnectionProfile[]);
        if (gen !== generation.current) return true;
        setConnections(list);
        setConnectionsLoaded(true);
        // Secrets still waiting on the keyring: say so, and read the list again until they have come.
        const waiting = list.some((p) => p && p.secretsPending);
        setListProblem(waiting ? KEYRING_WAIT_TEXT : null);
        if (waiting)
          later(LIST_RETRY_MS, gen, () => {
            void loadWithGeneration(undefined, gen);
          });
        if (idToSelect) {
          const found = list.find((p) => p.id === idToSelect);
          if (found) select(found);
        }
        return true;
      };
      try {
        if (await attempt()) return;
        // The service answers but is not ready yet: one more try, then leave it.
        later(LIST_SHAPE_RETRY_MS, gen, () => {
          attempt().catch(() => undefined);
        });
      } catch (err) {
        if (gen === generation.current) setListProblem(errorMessage(err));
        console.warn('Backend not ready, retrying in 1.5s...');
        later(LIST_RETRY_MS, gen, () => {
          void loadWithGeneration(idToSelect, gen);
        });
      }
    },
    [later, select],
  );

  const loadConnections = useCallback(
    (idToSelect?: string) =>
      loadWithGeneration(typeof idToSelect === 'string' ? idToSelect : undefined, generation.current),
    [loadWithGeneration],
  );

  useEffect(() => {
    const gen = ++generation.current;
    void loadWithGeneration(undefined, gen);
    const pending = timers.current;
    return () => {
      // This mount's generation ends (only this effect moves it): its late replies and timers are dropped.
      generation.current = gen + 1;
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, [loadWithGeneration]);

  const handleSaveConnection = useCallback(
    async (profile: ConnectionProfile): Promise<boolean> => {
      const target = profile.host || profile.name || 'database';
      showLoader('Saving connection...', `Connecting to ${target}...`);
      try {
        if (isHostRuntime() && profile.password && profile.id) {
          try {
            await backendApi.storeCredentialSecure(String(profile.id), String(profile.password));
          } catch (err) {
            console.warn('Failed storing the password in the credential store:', errorMessage(err));
          }
        }
        const reply = await backendApi.saveConnection(profile);
        if (reply && reply.success === false) {
          throw new Error(reply.error || 'The service did not save the connection.');
        }
        await loadConnections(profile.id ? String(profile.id) : undefined);
        showToast('Connection saved successfully!', 'success');
        return true;
      } catch (err) {
        showError(`Failed saving connection: ${errorMessage(err)}`, 'Save Connection Failed');
        return false;
      } finally {
        hideLoader();
      }
    },
    [loadConnections],
  );

  return { connections, setConnections, connectionsLoaded, listProblem, loadConnections, handleSaveConnection };
}

export type ConnectionList = ReturnType<typeof useConnectionList>;

/**
 * The deletion of one profile: the one waiting for confirmation, and the confirmed deletion (credential
 * entry, local list and working context, then the service). `leaveIfActive` drops the working context when
 * it is the deleted profile's, `clearObjects` its schema objects.
 */
export function useConnectionDeletion(
  list: Pick<ConnectionList, 'connections' | 'setConnections' | 'loadConnections'>,
  leaveIfActive: (key: string) => boolean,
  clearObjects: () => void,
) {
  const { connections, setConnections, loadConnections } = list;
  const [connToDelete, setConnToDelete] = useState<PendingDeletion | null>(null);
  const [deletingConn, setDeletingConn] = useState(false);

  const handleDeleteConnection = useCallback(
    (key: string) => {
      const found = connections.find((p) => matchesKey(p, key));
      setConnToDelete({ id: found?.id ? String(found.id) : key, name: found?.name ? String(found.name) : key });
    },
    [connections],
  );

  const deleteConnectionNow = useCallback(
    async (pending: PendingDeletion): Promise<boolean> => {
      const { id, name } = pending;
      setDeletingConn(true);
      showLoader('Deleting connection...', `Removing ${name}...`);
      try {
        if (isHostRuntime()) {
          try {
            await backendApi.deleteCredentialSecure(id);
          } catch {
            // An entry that cannot be removed is not worth stopping the deletion for.
          }
        }
        setConnections((current) => current.filter((p) => !matchesKey(p, id)));
        if (leaveIfActive(id)) clearObjects();
        setConnToDelete(null);
        const reply = await backendApi.deleteConnection(id);
        if (reply && reply.success === false) {
          throw new Error(reply.error || 'The service did not delete the connection.');
        }
        if (reply && Array.isArray(reply.connections)) {
          setConnections(await fillPasswordsFromCredentialStore(reply.connections as ConnectionProfile[]));
        } else {
          await loadConnections();
        }
        showToast(`Connection "${name}" deleted`, 'info');
        return true;
      } catch (err) {
        console.error('Failed deleting connection:', errorMessage(err));
        showError(`Failed deleting connection: ${errorMessage(err)}`, 'Delete Connection Failed');
        await loadConnections();
        return false;
      } finally {
        setDeletingConn(false);
        hideLoader();
      }
    },
    [setConnections, loadConnections, leaveIfActive, clearObjects],
  );

  const handleConfirmDeleteConnection = useCallback(async () => {
    if (!connToDelete) return;
    await deleteConnectionNow(connToDelete);
  }, [connToDelete, deleteConnectionNow]);

  return {
    connToDelete,
    setConnToDelete,
    deletingConn,
    handleDeleteConnection,
    deleteConnectionNow,
    handleConfirmDeleteConnection,
  };
}

/** The connections' concerns as the workspace root holds them, one part each. */
export function useConnections() {
  const context = useWorkingContext();
  const list = useConnectionList(context.setActiveConnection);
  const objects = useSchemaObjects(context.activeConnection, context.activeDatabase);
  const deletion = useConnectionDeletion(list, context.leaveIfActive, objects.clearObjects);
  return { list, context, objects, deletion };
}

export type ConnectionsState = ReturnType<typeof useConnections>;
