// The schema comparison's concerns, one hook each: the chosen source and target (each a connection and
// one of its databases), the comparison result with the differences selected for synchronisation, and the
// synchronisation itself. A result belongs to the pair it was computed for: changing either side clears
// it, so a synchronisation never sends one pair's statements to another database.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  backendApi,
  hideLoader,
  showConfirm,
  showError,
  showLoader,
  showToast,
  type ConnectionProfile,
  type SchemaDiffResult,
} from './deps';
import {
  buildSyncScript,
  pairKey,
  safeSelection,
  selectedCount,
  selectedItems,
  syncConfirmText,
  type Selection,
} from './schemaDiff';

export const idOf = (c: ConnectionProfile | null | undefined) => (c ? (c.id ?? c.name ?? '') : '');

function useDatabaseList(profile: ConnectionProfile | undefined, setDb: (fn: (db: string) => string) => void) {
  const [list, setList] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const key = idOf(profile);
  useEffect(() => {
    if (!profile) return;
    let live = true;
    setLoading(true);
    backendApi
      .getDatabases(profile)
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.databases)) return;
        const names = res.databases.map(String);
        setList(names);
        // A name the new list lacks (the side's connection changed) falls back to its first name, so the
        // list always shows the database a comparison would use.
        if (names.length) setDb((db) => (db && names.includes(db) ? db : names[0]));
      })
      .catch((e: unknown) => console.error('Failed to load databases:', e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // The list follows the side's connection id only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return { list, loading };
}

export interface SchemaDiffInput {
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
}

/** One side of the comparison: its connection id and database, the database list offered, its profile. */
export interface SchemaSide {
  id: string;
  setId: (id: string) => void;
  db: string;
  setDb: (db: string) => void;
  list: { list: string[]; loading: boolean };
  profile: ConnectionProfile | undefined;
}

/** The source and target pickers: the active connection (else the first saved one) against another one. */
export function useSchemaDiffSides({ connections, activeConnection, activeDatabase }: SchemaDiffInput): {
  source: SchemaSide;
  target: SchemaSide;
} {
  const [sourceId, setSourceId] = useState('');
  const [sourceDb, setSourceDb] = useState('');
  const [targetId, setTargetId] = useState('');
  const [targetDb, setTargetDb] = useState('');

  useEffect(() => {
    // Without an active connection the first saved one is proposed.
    const proposed = activeConnection ?? connections[0];
    if (!proposed) return;
    const src = idOf(proposed);
    setSourceId(src);
    if (activeDatabase) setSourceDb(activeDatabase);
    const other = connections.find((c) => idOf(c) !== src);
    setTargetId(idOf(other ?? proposed));
  }, [connections, activeConnection, activeDatabase]);

  const find = (id: string) =>
    connections.find((c) => idOf(c) === id) ??
    (idOf(activeConnection) === id ? (activeConnection ?? undefined) : undefined);
  const source = find(sourceId);
  const target = find(targetId);
  const sourceList = useDatabaseList(source, setSourceDb);
  const targetList = useDatabaseList(target, setTargetDb);

  return {
    source: { id: sourceId, setId: setSourceId, db: sourceDb, setDb: setSourceDb, list: sourceList, profile: source },
    target: { id: targetId, setId: setTargetId, db: targetDb, setDb: setTargetDb, list: targetList, profile: target },
  };
}

/** The comparison of the two sides: its result (only while the sides are the pair it was made for) and the
 * differences selected for synchronisation, the safe ones at first. */
export function useSchemaComparison(source: SchemaSide, target: SchemaSide) {
  const [comparing, setComparing] = useState(false);
  const [result, setResult] = useState<{ diff: SchemaDiffResult; pair: string } | null>(null);
  const [selection, setSelection] = useState<Selection>({});

  // The result is cleared as soon as the pair it belongs to is no longer the chosen one.
  const currentPair = pairKey(source.id, source.db, target.id, target.db);
  const shown = result && result.pair === currentPair ? result.diff : null;
  useEffect(() => {
    if (result && result.pair !== currentPair) {
      setResult(null);
      setSelection({});
    }
  }, [currentPair, result]);

  const compare = async () => {
    if (!source.profile || !source.db || !target.profile || !target.db) {
      showToast('Please select both Source and Target Database', 'warning');
      return;
    }
    if (source.id === target.id && source.db === target.db) {
      showToast('Source and Target cannot be the exact same database on the same connection', 'warning');
      return;
    }
    const pair = currentPair;
    setComparing(true);
    try {
      const res = await backendApi.compareDatabaseSchemas(source.profile, source.db, target.profile, target.db);
      if (res?.success && res.diff) {
        const diff = res.diff as SchemaDiffResult;
        setResult({ diff, pair });
        setSelection(safeSelection(diff));
        const n = diff.differences?.length ?? 0;
        if (n === 0) showToast('Schemas are identical! No differences found.', 'info');
        else showToast(`Detected ${n} structural differences`, 'success');
      } else {
        showError(res?.error || 'Failed to compare schemas', 'Comparison Error');
      }
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Comparison Error');
    } finally {
      setComparing(false);
    }
  };

  return { comparing, compare, shown, selection, setSelection };
}

export type SchemaComparison = ReturnType<typeof useSchemaComparison>;

/** The script of the selected differences and its run on the target, compared again once it went through. */
export function useSchemaSync(
  source: SchemaSide,
  target: SchemaSide,
  { shown, selection, compare }: Pick<SchemaComparison, 'shown' | 'selection' | 'compare'>,
  onSyncCompleted?: () => void,
) {
  const [syncing, setSyncing] = useState(false);
  // The comparison run after a synchronisation is the one of the render it finishes in.
  const compareRef = useRef(compare);
  compareRef.current = compare;

  const script = useMemo(
    () =>
      buildSyncScript(shown, selection, {
        sourceDatabase: source.db,
        sourceConnection: source.profile,
        targetDatabase: target.db,
        targetConnection: target.profile,
      }),
    [shown, selection, source.db, source.profile, target.db, target.profile],
  );
  const count = shown ? selectedCount(selection) : 0;
  const production = target.profile?.environment === 'production';

  const synchronize = () => {
    const { profile, db: targetDb } = target;
    if (!profile || !targetDb || !shown) return;
    const items = selectedItems(shown, selection);
    if (items.length === 0) {
      showToast('Please select at least one difference to synchronize', 'warning');
      return;
    }
    const text = syncConfirmText(profile, targetDb, items);
    showConfirm({
      title: text.title,
      message: text.message,
      confirmLabel: 'Run Synchronization',
      isDestructive: text.destructive,
      onConfirm: async () => {
        setSyncing(true);
        showLoader('Synchronizing Schema...', `Applying ${items.length} statements to ${targetDb}...`);
        try {
          const res = await backendApi.executeSchemaSync(
            profile,
            targetDb,
            items.map((d) => d.sql),
          );
          if (res?.success) {
            showToast(
              `Synchronization complete! ${res.executedCount ?? items.length} statements applied successfully.`,
              'success',
            );
            onSyncCompleted?.();
            void compareRef.current();
          } else {
            showError(res?.error || 'Synchronization failed', 'Synchronization Error');
          }
        } catch (e) {
          showError(e instanceof Error ? e.message : String(e), 'Synchronization Error');
        } finally {
          hideLoader();
          setSyncing(false);
        }
      },
    });
  };

  return { script, count, production, syncing, synchronize };
}
