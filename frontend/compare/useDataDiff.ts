// The data diff's concerns: the source and target pickers (each loading its databases and tables as the
// connection and database change) and the row comparison with its results and statements.
import { useEffect, useState } from 'react';
import { DEFAULT_ENGINE_ID, backendApi, showToast, type ConnectionProfile } from './deps';
import { diffRows, keyColumnOf, selectSql, type Row, type RowDifference } from './dataDiff';

export const idOf = (c: ConnectionProfile | null | undefined) => (c ? (c.id ?? c.name ?? '') : '');

export interface SideState {
  connId: string;
  database: string;
  table: string;
}

export interface SideLists {
  databases: string[];
  tables: string[];
}

export interface DataDiffInput {
  isOpen: boolean;
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  activeTable?: string;
}

function useSide(
  profile: ConnectionProfile | undefined,
  side: SideState,
  set: (fn: (s: SideState) => SideState) => void,
  isOpen: boolean,
  activeDatabase: string | undefined,
  activeTable: string | undefined,
  label: 'source' | 'target',
) {
  const [databases, setDatabases] = useState<string[]>([]);
  const [tables, setTables] = useState<string[]>([]);
  const key = idOf(profile);
  useEffect(() => {
    if (!isOpen || !profile) return;
    let live = true;
    backendApi
      .getDatabases(profile)
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.databases) || res.databases.length === 0) return;
        const names = res.databases.map(String);
        setDatabases(names);
        set((s) => ({
          ...s,
          database: names.includes(s.database)
            ? s.database
            : activeDatabase && names.includes(activeDatabase)
              ? activeDatabase
              : names[0],
        }));
      })
      .catch((e: unknown) => console.error(`Failed to load ${label} databases:`, e));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, key, activeDatabase]);
  useEffect(() => {
    if (!isOpen || !profile) return;
    if (!side.database) {
      setTables([]);
      return;
    }
    let live = true;
    backendApi
      .getSchemaObjects(profile, side.database, { namesOnly: true })
      .then((res) => {
        if (!live || !res?.success || !Array.isArray(res.tables)) return;
        const names = res.tables.map((t) => String(t.name));
        setTables(names);
        set((s) => ({
          ...s,
          table: names.includes(s.table)
            ? s.table
            : label === 'source' && activeTable && names.includes(activeTable)
              ? activeTable
              : (names[0] ?? ''),
        }));
      })
      .catch((e: unknown) => console.error(`Failed to load ${label} tables:`, e));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, key, side.database, label === 'source' ? activeTable : '']);
  return { databases, tables };
}

/** One side of the comparison: its choice, the setter the picker uses, the lists it offers and its profile. */
export interface DiffSide {
  state: SideState;
  set: (fn: (s: SideState) => SideState) => void;
  lists: SideLists;
  profile: ConnectionProfile | undefined;
}

/** The source and target pickers, both starting at the active connection and database. */
export function useDiffSides({ isOpen, connections, activeConnection, activeDatabase, activeTable }: DataDiffInput): {
  source: DiffSide;
  target: DiffSide;
} {
  const [source, setSource] = useState<SideState>({
    connId: idOf(activeConnection),
    database: activeDatabase ?? '',
    table: activeTable ?? '',
  });
  const [target, setTarget] = useState<SideState>({
    connId: idOf(activeConnection),
    database: activeDatabase ?? '',
    table: '',
  });

  useEffect(() => {
    if (!isOpen) return;
    const first = idOf(activeConnection) || idOf(connections[0]);
    setSource((s) => ({
      ...s,
      connId: s.connId || first,
      database: s.database || activeDatabase || '',
      table: s.table || activeTable || '',
    }));
    setTarget((t) => ({ ...t, connId: t.connId || first, database: t.database || activeDatabase || '' }));
  }, [isOpen, activeConnection, activeDatabase, activeTable, connections]);

  const profileOf = (id: string) =>
    connections.find((c) => idOf(c) === id) ?? activeConnection ?? connections[0] ?? undefined;
  const sourceProfile = profileOf(source.connId);
  const targetProfile = profileOf(target.connId);
  const sourceLists = useSide(sourceProfile, source, setSource, isOpen, activeDatabase, activeTable, 'source');
  const targetLists = useSide(targetProfile, target, setTarget, isOpen, activeDatabase, undefined, 'target');

  return {
    source: { state: source, set: setSource, lists: sourceLists, profile: sourceProfile },
    target: { state: target, set: setTarget, lists: targetLists, profile: targetProfile },
  };
}

/** The row comparison of the two chosen tables: its results and the statements that sync the target. */
export function useRowComparison() {
  const [comparing, setComparing] = useState(false);
  const [results, setResults] = useState<RowDifference[] | null>(null);
  const [syncSql, setSyncSql] = useState<string | null>(null);

  const compare = async (sourceSide: DiffSide, targetSide: DiffSide) => {
    const { profile: sourceProfile, state: source } = sourceSide;
    const { profile: targetProfile, state: target } = targetSide;
    if (!sourceProfile || !targetProfile || !source.database || !target.database || !source.table || !target.table) {
      showToast('Please select source and target connections, databases, and tables.', 'warning');
      return;
    }
    setComparing(true);
    setResults(null);
    setSyncSql(null);
    try {
      const [ss, ts] = await Promise.all([
        backendApi.getTableStructure(sourceProfile, source.database, source.table),
        backendApi.getTableStructure(targetProfile, target.database, target.table),
      ]);
      // A failed read stops the comparison: an unread table is never taken for an empty one.
      if (!ss?.success) throw new Error(`Source structure: ${ss?.error || 'read failed'}`);
      if (!ts?.success) throw new Error(`Target structure: ${ts?.error || 'read failed'}`);
      const key = keyColumnOf(ss.columns, ts.columns);
      const [sr, tr] = await Promise.all([
        backendApi.executeQuery(sourceProfile, source.database, selectSql(source.table)),
        backendApi.executeQuery(targetProfile, target.database, selectSql(target.table)),
      ]);
      if (!sr?.success) throw new Error(`Source rows: ${sr?.error || 'read failed'}`);
      if (!tr?.success) throw new Error(`Target rows: ${tr?.error || 'read failed'}`);
      const out = diffRows((sr.rows ?? []) as Row[], (tr.rows ?? []) as Row[], key, {
        engine: String(targetProfile.type ?? DEFAULT_ENGINE_ID),
        database: target.database,
        table: target.table,
      });
      setResults(out.results);
      setSyncSql(out.sql);
      showToast(`Comparison complete: ${out.results.length} rows analyzed`, 'success');
    } catch (e) {
      showToast(`Diff comparison failed: ${e instanceof Error ? e.message : String(e)}`, 'error');
    } finally {
      setComparing(false);
    }
  };

  return { comparing, results, syncSql, compare };
}
