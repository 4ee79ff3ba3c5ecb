// The client-side table of a result: search, column filters, sort, pages of 50, copy, paste and edit.
// Each concern keeps its state in a hook of its own; this component wires them to the parts it draws.
import { memo, useId, useRef, useState } from 'react';
import { PAGE_SIZE, type GridRow } from './gridPipeline';
import type { ResultRows, ResultTable } from '../reply/resultTable';
import JsonViewerModal from './JsonViewerModal';
import ResultsGridBar from './ResultsGridBar';
import ResultsGridHead from './ResultsGridHead';
import ResultsGridRow, { CELL_TITLE, ROW_HEIGHT, cellKey, type RowActions } from './ResultsGridRow';
import { exportResultRows, type ExportFormat } from './exportResult';
import type { CellChangeHandler, GridField } from './gridTypes';
import { useCellEditing, useWriteGuard } from './useCellEditing';
import { useGridClipboard } from './useGridClipboard';
import { useGridFilters, useGridSort } from './useGridFilters';
import { useGridNavigation } from './useGridNavigation';
import { useGridOrder } from './useGridOrder';
import { useGridSearch } from './useGridSearch';
import { useResultRows } from './useResultRows';
import { useVirtualRows } from '../deps';

export { ROW_HEIGHT };
export { SEARCH_DEBOUNCE_MS } from './useGridSearch';
export type { CellChangeHandler, GridField } from './gridTypes';

interface Props {
  /** The result's rows: objects, or the compact table a query run brings. */
  data: ResultRows;
  fields?: readonly GridField[];
  duration?: number;
  onCellChange?: CellChangeHandler;
  /** When set, cells cannot be edited and the grid says why. */
  readOnlyReason?: string | null;
  tableName?: string | null;
  isDark?: boolean;
  /** Window keys (copy, paste) act only while the grid's tab is the visible one. */
  isActive?: boolean;
  /** The rows are the first of a result whose rest is still arriving. */
  arriving?: boolean;
}

function ResultsGrid({
  data,
  fields = [],
  duration,
  onCellChange,
  readOnlyReason,
  tableName,
  isActive = true,
  arriving = false,
}: Props) {
  const gridId = useId();
  const root = useRef<HTMLDivElement>(null);
  const table = useRef<HTMLTableElement>(null);
  const { model, original, columns, cellText, edited, write, revert } = useResultRows(data, fields, onCellChange);
  const rows = model.table;
  const search = useGridSearch();
  const filter = useGridFilters();
  const sort = useGridSort();
  const [page, setPage] = useState(1);
  const order = useGridOrder(model, search.applied, filter.filters, sort.column, sort.dir, page);
  const { notice, mayWrite } = useWriteGuard(onCellChange, readOnlyReason);
  const edit = useCellEditing(original, rows, write, mayWrite);
  const nav = useGridNavigation({
    gridId,
    columns,
    pagePositions: order.pagePositions,
    editing: !!edit.editing,
    startEdit: edit.start,
    sort: sort.toggle,
    openFilter: (column) => filter.setPopup(column, true),
  });
  const selected = nav.selected;
  const target = edit.editing ? null : selected;
  const { copied, copyText } = useGridClipboard({ isActive, root, target, rows, cellText, write, mayWrite });
  const [jsonTarget, setJsonTarget] = useState<{ column: string; raw: string } | null>(null);
  // Row objects for the drawn rows only, kept while the table stands so drawn rows stay memoised.
  const drawnRows = useRef<{ table: ResultTable; made: Map<number, GridRow> } | null>(null);
  const vw = useVirtualRows({
    totalCount: order.pagePositions.length,
    rowHeight: ROW_HEIGHT,
    overscan: 10,
    listKey: order.shownPage,
  });

  // The rows' handlers, one object for the grid's life (rows are memoised), reading the latest state.
  const latest = useRef({ copyText, cellText, edit, revert, select: nav.select });
  latest.current = { copyText, cellText, edit, revert, select: nav.select };
  const actions = useRef<RowActions>({
    select: (pos, column) => {
      latest.current.select({ pos, column });
      void latest.current.copyText(latest.current.cellText(pos, column), cellKey(pos, column));
    },
    startEdit: (pos, column) => latest.current.edit.start(pos, column),
    changeEditText: (text) => latest.current.edit.setText(text),
    commitEdit: () => latest.current.edit.commit(),
    cancelEdit: () => latest.current.edit.cancel(),
    revert: (pos, column) => latest.current.revert(pos, column),
    openJson: (column, raw) => setJsonTarget({ column, raw }),
  }).current;

  if (rows.length === 0) {
    return <div className="p-4 text-sm text-[var(--text-muted)]">No rows returned or empty result set.</div>;
  }

  const exportRows = (format: ExportFormat) => {
    const sorted = order.sorted ?? model.sort(order.filtered, sort.column, sort.dir);
    void exportResultRows(
      format,
      columns,
      sorted.map((i) => rows.row(i)),
      tableName,
    );
  };
  // The cell showing "Copied", split back into its position and column.
  const copiedAt = copied ? copied.indexOf('\u0000') : -1;
  const copiedPos = copiedAt >= 0 ? Number(copied!.slice(0, copiedAt)) : -1;
  const copiedColumn = copiedAt >= 0 ? copied!.slice(copiedAt + 1) : null;
  const win = { start: vw.startIndex, end: vw.endIndex, top: vw.topSpacerHeight, bottom: vw.bottomSpacerHeight };
  const drawn = order.pagePositions.slice(win.start, win.end);
  const kept = drawnRows.current?.table === rows ? drawnRows.current.made : null;
  const made = new Map<number, GridRow>();
  for (const pos of drawn) made.set(pos, kept?.get(pos) ?? rows.row(pos));
  drawnRows.current = { table: rows, made };
  const firstIndex = (order.shownPage - 1) * PAGE_SIZE;
  const writable = !!onCellChange && !readOnlyReason;
  const editing = edit.editing;
  return (
    <div ref={root} className="flex h-full min-h-0 flex-col text-xs text-[var(--text-main)]" data-testid="results-grid">
      <ResultsGridBar
        search={search.text}
        onSearch={(text) => {
          search.setText(text);
          setPage(1);
        }}
        shownCount={order.pagePositions.length}
        totalCount={order.total}
        arriving={arriving}
        duration={duration}
        filterCount={filter.filters.size}
        onClearFilters={() => {
          filter.clearFilters();
          search.clear();
          setPage(1);
        }}
        editedCount={edited.size}
        readOnlyReason={onCellChange ? readOnlyReason : null}
        notice={notice}
        onExport={exportRows}
        page={order.shownPage}
        pages={order.pages}
        onPage={setPage}
      />
      <span id={`${gridId}-use`} className="sr-only">
        {CELL_TITLE}
      </span>
      <div ref={vw.ref} className="min-h-0 flex-1 overflow-auto">
        <table
          ref={table}
          className="focus-ring-inset border-collapse font-mono"
          style={{ minWidth: '100%' }}
          role="grid"
          aria-label={tableName ? `Result of ${tableName}` : 'Query result'}
          aria-rowcount={order.pagePositions.length + 1}
          aria-colcount={columns.length + 1}
          aria-readonly={!onCellChange || !!readOnlyReason}
          tabIndex={0}
          aria-activedescendant={nav.activeId}
          aria-describedby={`${gridId}-use`}
          onKeyDown={nav.onKeyDown}
          data-testid="results-table"
        >
          <ResultsGridHead
            gridId={gridId}
            columns={columns}
            rows={rows}
            filters={filter.filters}
            sortCol={sort.column}
            sortDir={sort.dir}
            activeColumn={nav.headColumn}
            popup={filter.popup}
            popupFocus={filter.popupByKey}
            onToggleSort={sort.toggle}
            onPopup={(column) => {
              // A popup the keyboard opened gives the focus back to the grid.
              if (column === null && filter.popupByKey) table.current?.focus({ preventScroll: true });
              filter.setPopup(column);
            }}
            onApplyFilter={(column, f) => {
              filter.applyFilter(column, f);
              setPage(1);
            }}
            onSort={sort.sortBy}
          />
          <tbody title={CELL_TITLE}>
            {win.top > 0 && <tr aria-hidden="true" style={{ height: win.top }} />}
            {drawn.map((pos, k) => (
              <ResultsGridRow
                key={pos}
                pos={pos}
                number={firstIndex + win.start + k + 1}
                rowIndex={win.start + k + 2}
                gridId={gridId}
                row={made.get(pos)!}
                columns={columns}
                cellText={cellText}
                selectedColumn={selected?.pos === pos ? selected.column : null}
                editingColumn={editing?.pos === pos ? editing.column : null}
                copiedColumn={copiedPos === pos ? copiedColumn : null}
                editText={editing?.pos === pos ? edit.text : ''}
                edited={edited}
                canRevert={writable || !onCellChange}
                actions={actions}
              />
            ))}
            {win.bottom > 0 && <tr aria-hidden="true" style={{ height: win.bottom }} />}
          </tbody>
        </table>
      </div>
      {jsonTarget && (
        <JsonViewerModal
          isOpen
          columnName={jsonTarget.column}
          rawValue={jsonTarget.raw}
          onClose={() => setJsonTarget(null)}
        />
      )}
    </div>
  );
}

export default memo(ResultsGrid);
