// The table-data tab: reads a table page by page and builds WHERE and ORDER BY from the filter and sort
// bars; its edits, their saving and the row actions live in the hooks of useTableEdits.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  DEFAULT_ENGINE_ID,
  backendApi,
  type ConnectionProfile,
  type QueryResult,
  setHeldWork,
  showToast,
  JobProgressModal,
} from './deps';
import {
  loadedRowKey,
  PendingRowMap,
  pickKeyColumn,
  type EditColumn,
  type RowRecord,
  type TableTarget,
} from './editSql';
import {
  START_FILTER_ROW,
  START_ORDER_ROW,
  buildCountSql,
  buildOrderByClause,
  buildPageSql,
  buildWhereClause,
  displayColumnNames,
  toggleHeaderSort,
  type FilterRow,
  type OrderRow,
} from './queryBuilders';
import TableDataGrid from './TableDataGrid';
import { FilterBar, SortBar, TableDataFooter, TableDataToolbar } from './TableDataBars';
import { useTableExport } from './useTableExport';
import { useCellEditor, usePendingRows, useRowActions, useSaveEdits } from './useTableEdits';

export interface TableDataViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  tableName?: string;
  theme?: string;
  privacyMode?: boolean;
  onOpenMockData?: () => void;
  onOpenExport?: unknown;
  /** The workspace tab this view is the panel of: unsaved edits are held under it, so closing asks first. */
  tabId?: string;
}

/** Columns built from a result's fields when the structure request gave none. */
function columnsFromFields(result: QueryResult): EditColumn[] {
  return (result.fields ?? []).map((f) => ({
    name: f.name,
    type: (f as { type?: string }).type ?? f.columnType ?? 'varchar',
    nullable: true,
    primaryKey: false,
    key: '',
    autoIncrement: false,
  }));
}

export default function TableDataView({
  connection,
  database = '',
  tableName = '',
  theme = 'dark',
  privacyMode = false,
  onOpenMockData,
  tabId,
}: TableDataViewProps) {
  const engine = String(connection?.type ?? DEFAULT_ENGINE_ID);
  const [rows, setRows] = useState<RowRecord[]>([]);
  const [columns, setColumns] = useState<EditColumn[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(100);
  const [rowsKey, setRowsKey] = useState('');
  const [totalRows, setTotalRows] = useState(0);
  const [showFilter, setShowFilter] = useState(false);
  const [showSort, setShowSort] = useState(false);
  const [filterRows, setFilterRows] = useState<FilterRow[]>([START_FILTER_ROW]);
  const [appliedFilters, setAppliedFilters] = useState<FilterRow[]>([]);
  const [sortRows, setSortRows] = useState<OrderRow[]>([START_ORDER_ROW]);
  const [appliedSorts, setAppliedSorts] = useState<OrderRow[]>([]);
  const [reloadToken, setReloadToken] = useState(0);
  const { exportJob, startExport: exportTableJob, closeExport } = useTableExport(connection, database, tableName);
  const originals = useRef(new Map<string, RowRecord>());
  const structureFor = useRef<string | null>(null);
  const loadSeq = useRef(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const editInputRef = useRef<HTMLInputElement>(null);

  const displayColumns = useMemo(() => displayColumnNames(columns, rows), [columns, rows]);
  const primaryKeyCol = useMemo(() => pickKeyColumn(columns, displayColumns), [columns, displayColumns]);
  const target: TableTarget = useMemo(
    () => ({ database, table: tableName, engine, columns, displayColumns }),
    [database, tableName, engine, columns, displayColumns],
  );

  // A reload reads the structure again too: the table may have been altered since it was opened.
  const reload = useCallback(() => {
    structureFor.current = null;
    setReloadToken((t) => t + 1);
  }, []);

  const edits = usePendingRows(setRows);
  const cell = useCellEditor(rows, edits.updateRow);
  const [selectedRowIdx, setSelectedRowIdx] = useState<number | null>(null);
  const table = { connection, rows, setRows, originals, primaryKeyCol, target, reload };
  const { saving, save } = useSaveEdits({ ...table, edits, cell, rootRef });
  const rowActions = useRowActions({ ...table, edits, selectedRowIdx, setSelectedRowIdx });

  /** A freshly loaded page starts with no edits and nothing selected. */
  const { setPending } = edits;
  const { setEditingCell } = cell;
  const resetEdits = useCallback(() => {
    setPending(PendingRowMap.empty);
    setEditingCell(null);
    setSelectedRowIdx(null);
  }, [setPending, setEditingCell]);

  // Unsaved edits are held under the tab: closing it (or the workspace) asks before they are dropped.
  const pendingCount = edits.pending.size;
  useEffect(() => {
    if (!tabId) return;
    setHeldWork(tabId, pendingCount > 0 ? { kind: 'edits', count: pendingCount } : null);
  }, [tabId, pendingCount]);
  useEffect(() => (tabId ? () => setHeldWork(tabId, null) : undefined), [tabId]);

  // Load cycle: structure once per table, then the count and the page in parallel. A reply that
  // belongs to an older load is dropped, so fast paging never shows a stale page.
  useEffect(() => {
    if (!connection || !database || !tableName) return;
    const seq = ++loadSeq.current;
    const current = () => seq === loadSeq.current;
    const where = buildWhereClause(appliedFilters, engine);
    const orderBy = buildOrderByClause(appliedSorts);
    setLoading(true);
    setError(null);
    (async () => {
      try {
        const identity = `${database}\u0000${tableName}`;
        // Structure, count and page are asked for at once: the page needs neither of the others, and the
        // count fills the footer whenever it arrives.
        const structurePromise =
          structureFor.current !== identity ? backendApi.getTableStructure(connection, database, tableName) : null;
        const countPromise = backendApi.executeQuery(connection, database, buildCountSql(database, tableName, where));
        const pagePromise = backendApi.executeQuery(
          connection,
          database,
          buildPageSql(database, tableName, where, orderBy, page, pageSize),
        );
        void countPromise
          .then((reply) => {
            const first = reply?.rows?.[0] ?? reply?.results?.[0]?.rows?.[0];
            if (current() && reply?.success && first) setTotalRows(Number(first.cnt ?? 0) || 0);
          })
          .catch(() => undefined);
        if (structurePromise) {
          void pagePromise.catch(() => undefined); // a failed structure read must not leave the page's failure unhandled
          const structure = await structurePromise;
          if (!current()) return;
          if (structure?.success && structure.columns && structure.columns.length > 0) {
            const cols = structure.columns as EditColumn[];
            structureFor.current = identity;
            setColumns(cols);
            const first = cols[0].name;
            setFilterRows((fr) => fr.map((r) => (r.col ? r : { ...r, col: first })));
            setSortRows((sr) => sr.map((r) => (r.col ? r : { ...r, col: first })));
          }
        }
        const reply = await pagePromise;
        if (!current()) return;
        if (reply?.success) {
          const result = reply.rows ? reply : { ...reply, ...(reply.results?.[0] ?? {}) };
          const now = Date.now();
          const loaded = (result.rows ?? []).map(
            (r, i) => (r.__rowKey ? r : { ...r, __rowKey: loadedRowKey(page, i, now) }) as RowRecord,
          );
          originals.current = new Map(loaded.map((r) => [r.__rowKey as string, r]));
          setRows(loaded);
          // A reload of the same page keeps its scroll position; another page or query starts at its top.
          setRowsKey(JSON.stringify([database, tableName, page, pageSize, appliedFilters, appliedSorts]));
          setColumns((cols) => (cols.length === 0 ? columnsFromFields(result) : cols));
          resetEdits();
        } else {
          setError(reply?.error || 'Failed to load table records');
        }
      } catch (e) {
        if (current()) setError(e instanceof Error ? e.message : String(e));
      } finally {
        if (current()) setLoading(false);
      }
    })();
  }, [connection, database, tableName, engine, page, pageSize, appliedFilters, appliedSorts, reloadToken, resetEdits]);

  const firstColumn = displayColumns[0] ?? '';

  return (
    <div ref={rootRef} className="flex h-full min-h-0 flex-col" data-theme={theme} data-testid="table-data-view">
      <TableDataToolbar
        pendingCount={edits.pending.size}
        saving={saving}
        loading={loading}
        hasSelection={selectedRowIdx !== null}
        filterCount={appliedFilters.length}
        sortCount={appliedSorts.length}
        totalRows={totalRows}
        onSave={() => void save()}
        onDiscardReload={() => {
          const had = edits.pending.size > 0;
          reload();
          showToast(had ? 'Unsaved changes discarded' : 'Table data refreshed', 'info');
        }}
        onAddRow={rowActions.addDraftRow}
        onDeleteRow={() => rowActions.deleteRow()}
        onOpenMockData={onOpenMockData}
        onToggleFilter={() => setShowFilter((s) => !s)}
        onToggleSort={() => setShowSort((s) => !s)}
        onRefresh={() => edits.guardDiscard(reload)}
        onExport={(f) => void exportTableJob(f)}
      />
      {showFilter && (
        <FilterBar
          rows={filterRows}
          appliedCount={appliedFilters.length}
          columns={displayColumns}
          engine={engine}
          onChange={setFilterRows}
          onApply={() =>
            edits.guardDiscard(() => {
              setAppliedFilters(filterRows.map((r) => ({ ...r, col: r.col || firstColumn })));
              setPage(1);
            })
          }
          onClear={() =>
            edits.guardDiscard(() => {
              setFilterRows([{ ...START_FILTER_ROW, col: firstColumn }]);
              setAppliedFilters([]);
              setPage(1);
            })
          }
        />
      )}
      {showSort && (
        <SortBar
          rows={sortRows}
          appliedCount={appliedSorts.length}
          columns={displayColumns}
          onChange={setSortRows}
          onApply={() =>
            edits.guardDiscard(() => {
              setAppliedSorts(sortRows.map((r) => ({ ...r, col: r.col || firstColumn })));
              setPage(1);
            })
          }
          onClear={() =>
            edits.guardDiscard(() => {
              setSortRows([{ ...START_ORDER_ROW, col: firstColumn }]);
              setAppliedSorts([]);
              setPage(1);
            })
          }
        />
      )}
      <div className="min-h-0 flex-1">
        <TableDataGrid
          loading={loading && rows.length === 0}
          rowsKey={rowsKey}
          error={error}
          data={rows}
          displayColumns={displayColumns}
          columns={columns}
          primaryKeyCol={primaryKeyCol}
          selectedRowIdx={selectedRowIdx}
          editingCell={cell.editingCell}
          editValue={cell.editValue}
          dirtyRows={edits.pending}
          editInputRef={editInputRef}
          onSelectRow={setSelectedRowIdx}
          onStartEditCell={cell.startEditCell}
          onEditValueChange={cell.setEditValue}
          onCommitEdit={cell.commitEdit}
          onCancelEdit={() => cell.setEditingCell(null)}
          onReload={reload}
          theme={theme}
          tableName={tableName}
          database={database}
          engine={engine}
          privacyMode={privacyMode}
          onUpdateRow={edits.updateRow}
          onDeleteRow={rowActions.deleteRow}
          onDuplicateRow={rowActions.duplicateRow}
          activeOrders={appliedSorts}
          onToggleSort={(col) =>
            edits.guardDiscard(() => {
              const next = toggleHeaderSort(appliedSorts, col, firstColumn);
              setAppliedSorts(next.applied);
              setSortRows(next.rows);
              setPage(1);
            })
          }
        />
      </div>
      <TableDataFooter
        totalRows={totalRows}
        pendingCount={edits.pending.size}
        page={page}
        pageSize={pageSize}
        onPage={(p) => edits.guardDiscard(() => setPage(p))}
        onPageSize={(s) =>
          edits.guardDiscard(() => {
            setPageSize(s);
            setPage(1);
          })
        }
      />
      <JobProgressModal
        isOpen={exportJob !== null}
        jobId={exportJob?.jobId ?? null}
        title={exportJob?.title ?? 'Data Export'}
        type="export"
        saveTarget={exportJob?.target ?? null}
        onClose={closeExport}
      />
    </div>
  );
}
