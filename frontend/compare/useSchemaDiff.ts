// The model of the schema comparison: the chosen source and target (each a connection and one of its
// databases), the comparison result with the differences selected for synchronisation, and the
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
  onSyncCompleted?: () => void;
}

export function useSchemaDiff({ connections, activeConnection, activeDatabase, onSyncCompleted }: SchemaDiffInput) {
  const [sourceId, setSourceId] = useState('');
  const [sourceDb, setSourceDb] = useState('');
  const [targetId, setTargetId] = useState('');
  const [targetDb, setTargetDb] = useState('');
  const [comparing, setComparing] = useState(false);
  const [result, setResult] = useState<{ diff: SchemaDiffResult; pair: string } | null>(null);
  const [selection, setSelection] = useState<Selection>({});
  const [syncing, setSyncing] = useState(false);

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

  // The result is cleared as soon as the pair it belongs to is no longer the chosen one.
  const currentPair = pairKey(sourceId, sourceDb, targetId, targetDb);
  const shown = result && result.pair === currentPair ? result.diff : null;
  useEffect(() => {
    if (result && result.pair !== currentPair) {
      setResult(null);
      setSelection({});
    }
  }, [currentPair, result]);

  const compareRef = useRef<() => Promise<void>>(async () => {});
  const compare = async () => {
    if (!source || !sourceDb || !target || !targetDb) {
      showToast('Please select both Source and Target Database', 'warning');
      return;
    }
    if (sourceId === targetId && sourceDb === targetDb) {
      showToast('Source and Target cannot be the exact same database on the same connection', 'warning');
      return;
    }
    const pair = currentPair;
    setComparing(true);
    try {
      const res = await backendApi.compareDatabaseSchemas(source, sourceDb, target, targetDb);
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
  compareRef.current = compare;

  const script = useMemo(
    () =>
      buildSyncScript(shown, selection, {
        sourceDatabase: sourceDb,
        sourceConnection: source,
        targetDatabase: targetDb,
        targetConnection: target,
      }),
    [shown, selection, sourceDb, source, targetDb, target],
  );
  const count = shown ? selectedCount(selection) : 0;
  const production = target?.environment === 'production';

  const synchronize = () => {
    if (!target || !targetDb || !shown) return;
    const items = selectedItems(shown, selection);
    if (items.length === 0) {
      showToast('Please select at least one difference to synchronize', 'warning');
      return;
    }
    const text = syncConfirmText(target, targetDb, items);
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
            target,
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

  return {
    sourceId,
    setSourceId,
    sourceDb,
    setSourceDb,
    sourceList,
    targetId,
    setTargetId,
    targetDb,
    setTargetDb,
    targetList,
    production,
    comparing,
    compare,
    shown,
    selection,
    setSelection,
    script,
    count,
    syncing,
    synchronize,
  };
}
