// The client-side table of a result: search, column filters, sort, pages of 50, copy, paste and edit.
import { memo } from 'react';
import { PAGE_SIZE, type GridRow } from './gridPipeline';
import JsonViewerModal from './JsonViewerModal';
import ResultsGridBar from './ResultsGridBar';
import ResultsGridHead from './ResultsGridHead';
import ResultsGridRow, { ROW_HEIGHT } from './ResultsGridRow';
import { useResultsGrid, type CellChangeHandler, type GridField } from './useResultsGrid';

export { ROW_HEIGHT };
export { SEARCH_DEBOUNCE_MS, type CellChangeHandler, type GridField } from './useResultsGrid';

interface Props {
  data: readonly GridRow[];
  fields?: readonly GridField[];
  duration?: number;
  onCellChange?: CellChangeHandler;
  /** When set, cells cannot be edited and the grid says why. */
  readOnlyReason?: string | null;
  tableName?: string | null;
  isDark?: boolean;
  /** Window keys (copy, paste) act only while the grid's tab is the visible one. */
  isActive?: boolean;
}

function ResultsGrid({ data, fields = [], duration, onCellChange, readOnlyReason, tableName, isActive = true }: Props) {
  const {
    rows,
    columns,
    search,
    setSearch,
    setAppliedSearch,
    sortCol,
    sortDir,
    toggleSort,
    sortBy,
    setPage,
    filters,
    setFilters,
    applyFilter,
    popup,
    setPopup,
    selected,
    editing,
    editText,
    edited,
    copied,
    jsonTarget,
    setJsonTarget,
    notice,
    root,
    total,
    pages,
    shownPage,
    pagePositions,
    vw,
    win,
    cellText,
    writable,
    exportRows,
    actions,
  } = useResultsGrid({ data, fields, onCellChange, readOnlyReason, tableName, isActive });

  if (rows.length === 0) {
    return <div className="p-4 text-sm text-[var(--text-muted)]">No rows returned or empty result set.</div>;
  }

  // The cell showing "Copied", split back into its position and column.
  const copiedAt = copied ? copied.indexOf('\u0000') : -1;
  const copiedPos = copiedAt >= 0 ? Number(copied!.slice(0, copiedAt)) : -1;
  const copiedColumn = copiedAt >= 0 ? copied!.slice(copiedAt + 1) : null;
  const drawn = pagePositions.slice(win.start, win.end);
  const firstIndex = (shownPage - 1) * PAGE_SIZE;
  return (
    <div ref={root} className="flex h-full min-h-0 flex-col text-xs text-[var(--text-main)]" data-testid="results-grid">
      <ResultsGridBar
        search={search}
        onSearch={(text) => {
          setSearch(text);
          setPage(1);
        }}
        shownCount={pagePositions.length}
        totalCount={total}
        duration={duration}
        filterCount={filters.size}
        onClearFilters={() => {
          setFilters(new Map());
          setSearch('');
          setAppliedSearch('');
          setPage(1);
        }}
        editedCount={edited.size}
        readOnlyReason={onCellChange ? readOnlyReason : null}
        notice={notice}
        onExport={exportRows}
        page={shownPage}
        pages={pages}
        onPage={setPage}
      />
      <div ref={vw.ref} className="min-h-0 flex-1 overflow-auto">
        <table className="border-collapse font-mono" style={{ minWidth: '100%' }}>
          <ResultsGridHead
            columns={columns}
            rows={rows}
            filters={filters}
            sortCol={sortCol}
            sortDir={sortDir}
            popup={popup}
            onToggleSort={toggleSort}
            onPopup={setPopup}
            onApplyFilter={applyFilter}
            onSort={sortBy}
          />
          <tbody>
            {win.top > 0 && <tr style={{ height: win.top }} />}
            {drawn.map((pos, k) => (
              <ResultsGridRow
                key={pos}
                pos={pos}
                number={firstIndex + win.start + k + 1}
                row={rows[pos]}
                columns={columns}
                cellText={cellText}
                selectedColumn={selected?.pos === pos ? selected.column : null}
                editingColumn={editing?.pos === pos ? editing.column : null}
                copiedColumn={copiedPos === pos ? copiedColumn : null}
                editText={editing?.pos === pos ? editText : ''}
                edited={edited}
                canRevert={writable || !onCellChange}
                actions={actions}
              />
            ))}
            {win.bottom > 0 && <tr style={{ height: win.bottom }} />}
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
