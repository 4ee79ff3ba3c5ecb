// The table-data tab: reads a table page by page, builds WHERE and ORDER BY from the filter and sort
// bars, collects edits in a pending map and saves them as INSERT and UPDATE statements.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  backendApi,
  type ConnectionProfile,
  type QueryResult,
  hideLoader,
  showConfirm,
  showError,
  showLoader,
  showToast,
  noRowChangedError,
  JobProgressModal,
} from './deps';
import {
  PendingRowMap,
  RowKeyError,
  buildDeleteRowSql,
  identityColumns,
  loadedRowKey,
  newDraftKey,
  pickKeyColumn,
  saveTableChanges,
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
import TableDataGrid, { type EditingCell } from './TableDataGrid';
import { FilterBar, SortBar, TableDataFooter, TableDataToolbar } from './TableDataBars';
import { isInsideHiddenPanel } from './visibility';
import { useTableExport } from './useTableExport';

export interface TableDataViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  tableName?: string;
  theme?: string;
  privacyMode?: boolean;
  onOpenMockData?: () => void;
  onOpenExport?: unknown;
}

const valueAsText = (v: unknown) =>
  v === null || v === undefined ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);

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
}: TableDataViewProps) {
  const engine = String(connection?.type ?? 'mysql');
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
  const [pending, setPending] = useState<PendingRowMap>(PendingRowMap.empty);
  const [selectedRowIdx, setSelectedRowIdx] = useState<number | null>(null);
  const [editingCell, setEditingCell] = useState<EditingCell | null>(null);
  const [editValue, setEditValue] = useState('');
  const [saving, setSaving] = useState(false);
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
          setPending(PendingRowMap.empty);
          setEditingCell(null);
          setSelectedRowIdx(null);
        } else {
          setError(reply?.error || 'Failed to load table records');
        }
      } catch (e) {
        if (current()) setError(e instanceof Error ? e.message : String(e));
      } finally {
        if (current()) setLoading(false);
      }
    })();
  }, [connection, database, tableName, engine, page, pageSize, appliedFilters, appliedSorts, reloadToken]);

  // A reload reads the structure again too: the table may have been altered since it was opened.
  const reload = useCallback(() => {
    structureFor.current = null;
    setReloadToken((t) => t + 1);
  }, []);

  /** Changing what is shown drops pending edits: ask first when there are any. */
  const guardDiscard = useCallback(
    (action: () => void) => {
      if (pending.size === 0) {
        action();
        return;
      }
      showConfirm({
        title: 'Discard Changes',
        message: `Discard ${pending.size} unsaved change(s)?`,
        confirmLabel: 'Discard',
        isDanger: false,
        onConfirm: action,
      });
    },
    [pending.size],
  );

  // Rows are replaced by their identity: a draft added above moves every index.
  const updateRow = useCallback((_idx: number, next: RowRecord) => {
    setRows((rs) => rs.map((r) => (r.__rowKey === next.__rowKey ? next : r)));
    setPending((p) => p.put(next));
  }, []);

  const startEditCell = useCallback(
    (rowIdx: number, col: string, value: string) => {
      setEditingCell({ rowIdx, col, rowKey: rows[rowIdx]?.__rowKey, startText: value });
      setEditValue(value);
    },
    [rows],
  );

  const editedRow = useCallback(
    (cell: EditingCell) =>
      cell.rowKey !== undefined ? rows.find((r) => r.__rowKey === cell.rowKey) : rows[cell.rowIdx],
    [rows],
  );

  const commitEdit = useCallback(
    (override?: { value: string | null }) => {
      if (!editingCell) return;
      const row = editedRow(editingCell);
      setEditingCell(null);
      if (!row) return;
      const old = row[editingCell.col];
      if (override) {
        if (override.value === null && (old === null || old === undefined)) return;
        updateRow(-1, { ...row, [editingCell.col]: override.value });
        return;
      }
      const untouchedNull = (old === null || old === undefined) && (editValue === 'NULL' || editValue === '');
      // The editor may open on a shortened text (the date part of a date cell): unchanged, it writes nothing.
      if (untouchedNull || editValue === valueAsText(old) || editValue === editingCell.startText) return;
      updateRow(-1, { ...row, [editingCell.col]: editValue });
    },
    [editingCell, editValue, editedRow, updateRow],
  );

  const save = useCallback(async () => {
    let map = pending;
    if (editingCell) {
      const row = editedRow(editingCell);
      if (row) {
        const old = row[editingCell.col];
        const keep =
          ((old === null || old === undefined) && editValue === 'NULL') || editValue === editingCell.startText;
        const next = { ...row, [editingCell.col]: keep ? old : editValue };
        setRows((rs) => rs.map((r) => (r.__rowKey === next.__rowKey ? next : r)));
        map = map.put(next);
      }
      setEditingCell(null);
    }
    if (map.size === 0 || !connection) {
      setPending(map);
      return;
    }
    setSaving(true);
    showLoader('Saving changes...', `Writing ${map.size} changed row(s) to \`${tableName}\`...`);
    try {
      const outcome = await saveTableChanges(map, originals.current, target, (sql) =>
        backendApi.executeQuery(connection, database, sql),
      );
      setPending(outcome.pending);
      if (outcome.failure) {
        // Rows written before the failure are in the database now: they are no longer drafts.
        const written = map.keys().filter((k) => !outcome.pending.has(k));
        if (written.length) {
          setRows((rs) =>
            rs.map((r) => (written.includes(r.__rowKey as string) && r.__isNew ? { ...r, __isNew: false } : r)),
          );
          for (const k of written) originals.current.set(k, { ...(map.get(k) as RowRecord), __isNew: false });
        }
        const f = outcome.failure;
        const detail = `${f.error}\n\nSQL: ${f.sql ?? ''}`;
        if (f.kind === 'insert') showError(`Failed to insert new row:\n\n${detail}`, 'Insert Row Failed');
        else if (f.kind === 'update') {
          const keyValue = valueAsText((originals.current.get(f.row.__rowKey as string) ?? f.row)[primaryKeyCol]);
          showError(`Failed to update row (${primaryKeyCol} = ${keyValue}):\n\n${detail}`, 'Update Row Failed');
        } else showError(f.error, 'Update Row Error');
        return;
      }
      reload();
      showToast('Changes saved successfully', 'success');
    } catch (e) {
      showError(`Save changes failed: ${e instanceof Error ? e.message : String(e)}`, 'Save Error');
    } finally {
      setSaving(false);
      hideLoader();
    }
  }, [pending, editingCell, editedRow, editValue, connection, database, tableName, target, primaryKeyCol, reload]);

  // Mod+S saves, in the visible tab only.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 's' || e.altKey || e.shiftKey) return;
      if (!rootRef.current || isInsideHiddenPanel(rootRef.current)) return;
      e.preventDefault();
      if (!saving) void save();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [save, saving]);

  const addDraftRow = () => {
    const draft: RowRecord = { __rowKey: newDraftKey(), __isNew: true };
    for (const c of displayColumns) draft[c] = '';
    setRows((rs) => [draft, ...rs]);
    setPending((p) => p.put(draft));
    setSelectedRowIdx(0);
  };

  const duplicateRow = (source?: RowRecord) => {
    const row = source ?? (selectedRowIdx !== null ? rows[selectedRowIdx] : undefined);
    if (!row) return;
    const copy: RowRecord = { ...row, __isNew: true, __rowKey: newDraftKey() };
    const keys = identityColumns(columns);
    for (const k of keys.length ? keys : [primaryKeyCol]) copy[k] = '';
    setRows((rs) => [copy, ...rs]);
    setPending((p) => p.put(copy));
    setSelectedRowIdx(0);
    showToast('Row duplicated as new draft row. Click Save Changes to persist.', 'info');
  };

  const deleteRow = (source?: RowRecord) => {
    const row = source ?? (selectedRowIdx !== null ? rows[selectedRowIdx] : undefined);
    if (!row) {
      showToast('Please select a row to delete first.', 'warning');
      return;
    }
    const key = row.__rowKey as string;
    if (row.__isNew) {
      setRows((rs) => rs.filter((r) => r.__rowKey !== key));
      setPending((p) => p.remove(key));
      setSelectedRowIdx(null);
      return;
    }
    const original = originals.current.get(key) ?? row;
    let sql: string;
    try {
      sql = buildDeleteRowSql(original, target);
    } catch (e) {
      showError(e instanceof RowKeyError ? e.message : String(e), 'Delete Row');
      return;
    }
    const others = pending.size - (pending.has(key) ? 1 : 0);
    showConfirm({
      title: 'Delete Row',
      confirmLabel: 'Delete Row',
      isDestructive: true,
      message:
        `Are you sure you want to delete this row where ${primaryKeyCol} = "${valueAsText(original[primaryKeyCol])}"? This action cannot be undone.` +
        (others > 0 ? ` ${others} other unsaved change(s) will be discarded.` : ''),
      onConfirm: async () => {
        if (!connection) return;
        try {
          const reply = await backendApi.executeQuery(connection, database, sql);
          const noRow = reply?.success ? noRowChangedError(reply, 'delete') : null;
          if (reply?.success && !noRow) {
            reload();
            showToast('Row deleted', 'info');
          } else showError(noRow ?? (reply?.error || 'Failed to delete row'), 'Delete Row Failed');
        } catch (e) {
          showError((e instanceof Error && e.message) || 'Database error occurred', 'Delete Row Failed');
        }
      },
    });
  };

  const firstColumn = displayColumns[0] ?? '';

  return (
    <div ref={rootRef} className="flex h-full min-h-0 flex-col" data-theme={theme} data-testid="table-data-view">
      <TableDataToolbar
        pendingCount={pending.size}
        saving={saving}
        loading={loading}
        hasSelection={selectedRowIdx !== null}
        filterCount={appliedFilters.length}
        sortCount={appliedSorts.length}
        totalRows={totalRows}
        onSave={() => void save()}
        onDiscardReload={() => {
          const had = pending.size > 0;
          reload();
          showToast(had ? 'Unsaved changes discarded' : 'Table data refreshed', 'info');
        }}
        onAddRow={addDraftRow}
        onDeleteRow={() => deleteRow()}
        onOpenMockData={onOpenMockData}
        onToggleFilter={() => setShowFilter((s) => !s)}
        onToggleSort={() => setShowSort((s) => !s)}
        onRefresh={() => guardDiscard(reload)}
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
            guardDiscard(() => {
              setAppliedFilters(filterRows.map((r) => ({ ...r, col: r.col || firstColumn })));
              setPage(1);
            })
          }
          onClear={() =>
            guardDiscard(() => {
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
            guardDiscard(() => {
              setAppliedSorts(sortRows.map((r) => ({ ...r, col: r.col || firstColumn })));
              setPage(1);
            })
          }
          onClear={() =>
            guardDiscard(() => {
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
          editingCell={editingCell}
          editValue={editValue}
          dirtyRows={pending}
          editInputRef={editInputRef}
          onSelectRow={setSelectedRowIdx}
          onStartEditCell={startEditCell}
          onEditValueChange={setEditValue}
          onCommitEdit={commitEdit}
          onCancelEdit={() => setEditingCell(null)}
          onReload={reload}
          theme={theme}
          tableName={tableName}
          database={database}
          engine={engine}
          privacyMode={privacyMode}
          onUpdateRow={updateRow}
          onDeleteRow={deleteRow}
          onDuplicateRow={duplicateRow}
          activeOrders={appliedSorts}
          onToggleSort={(col) =>
            guardDiscard(() => {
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
        pendingCount={pending.size}
        page={page}
        pageSize={pageSize}
        onPage={(p) => guardDiscard(() => setPage(p))}
        onPageSize={(s) =>
          guardDiscard(() => {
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
