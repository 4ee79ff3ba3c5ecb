// Whole-database tools of the sidebar: maintenance of every table, schema
// documentation, and the state of the dump dialog and the saved-query menu.

import { useCallback, useState } from 'react';
import { explorerApi, showToast, type ConnectionProfile, type ExplorerApi } from '../deps';
import { sqlMaintainTables, sqlShowFullTables, tableNamesFromRows, type MaintenanceAction } from '../sql/sql';
import { maintainDone, type MaintenanceRow } from '../sql/maintenance';

export interface DbMaintainState {
  isOpen: boolean;
  dbName: string;
  action: MaintenanceAction;
  isLoading: boolean;
  rows: MaintenanceRow[];
  duration?: number;
  error: string | null;
}

export interface DumpSqlModalState {
  conn: ConnectionProfile;
  db: string;
  table?: string;
  withData: boolean;
}
export interface QueryContextMenuState {
  x: number;
  y: number;
  query: unknown;
  conn: ConnectionProfile;
  db: string;
}

type Documenter = {
  generatePDFSchema?: (a: { database: string; tables: unknown }) => Promise<void>;
  generateWordSchema?: (a: { database: string; tables: unknown }) => Promise<void>;
};

export interface DatabaseToolsOptions {
  api?: ExplorerApi;
  /** Loads the schema documenter on first use; absent until that module exists. */
  loadDocumenter?: () => Promise<Documenter>;
}

export function useDatabaseTools(options: DatabaseToolsOptions = {}) {
  const api = options.api ?? explorerApi;
  const loadDocumenter = options.loadDocumenter;
  const [maintainModal, setMaintainModal] = useState<DbMaintainState | null>(null);
  const [dumpSqlModal, setDumpSqlModal] = useState<DumpSqlModalState | null>(null);
  const [queryContextMenu, setQueryContextMenu] = useState<QueryContextMenuState | null>(null);

  const handleMaintainDb = useCallback(
    async (p: ConnectionProfile, db: string, action: MaintenanceAction) => {
      setMaintainModal({ isOpen: true, dbName: db, action, isLoading: true, rows: [], error: null });
      const fail = (message: string) => {
        setMaintainModal((m) => m && { ...m, isLoading: false, rows: [], duration: 0, error: message });
        showToast(`Error running ${action} on database ${db}`, 'error');
      };
      try {
        const list = await api.executeQuery(p, db, sqlShowFullTables(db));
        if (!list || list.success !== true) return fail((list && list.error) || 'Failed to fetch tables');
        const tables = tableNamesFromRows(list.rows);
        if (tables.length === 0) {
          setMaintainModal(
            (m) => m && { ...m, isLoading: false, rows: [], duration: 0, error: 'Database has no tables.' },
          );
          return;
        }
        const started = performance.now();
        const res = await api.executeQuery(p, db, sqlMaintainTables(action, db, tables));
        const measured = Math.round(performance.now() - started);
        if (!res || res.success !== true) return fail((res && res.error) || 'Failed to execute maintain command');
        setMaintainModal((m) => m && { ...m, ...maintainDone(res, measured) });
        showToast(`Successfully ran ${action} on ${tables.length} tables in ${db}`, 'success');
      } catch (e) {
        fail((e instanceof Error && e.message) || 'Error occurred');
      }
    },
    [api],
  );

  const handleExportSchema = useCallback(
    async (p: ConnectionProfile, db: string, format: 'pdf' | 'word') => {
      const FORMAT = format.toUpperCase();
      showToast(`Generating ${FORMAT} Schema for ${db}...`, 'info');
      try {
        const res = await api.getDatabaseFullSchema(p, db);
        if (!res || res.success !== true || !res.tables) {
          showToast((res && res.error) || 'Failed to fetch schema data', 'error');
          return;
        }
        if (!loadDocumenter) {
          showToast('Schema documents are not available in this build yet', 'warning');
          return;
        }
        const doc = await loadDocumenter();
        const gen = format === 'pdf' ? doc.generatePDFSchema : doc.generateWordSchema;
        if (!gen) throw new Error('Schema documenter is missing');
        await gen({ database: db, tables: res.tables });
        showToast(`${FORMAT} Document Generated Successfully!`, 'success');
      } catch (e) {
        showToast((e instanceof Error && e.message) || String(e), 'error');
      }
    },
    [api, loadDocumenter],
  );

  return {
    maintainModal,
    setMaintainModal,
    dumpSqlModal,
    setDumpSqlModal,
    queryContextMenu,
    setQueryContextMenu,
    handleMaintainDb,
    handleExportSchema,
  };
}
