// The client-side table of a result: search, column filters, sort, pages of 50, copy, paste and edit.
import { memo, useId, type KeyboardEvent } from 'react';
import { PAGE_SIZE, type GridRow } from './gridPipeline';
import JsonViewerModal from './JsonViewerModal';
import ResultsGridBar from './ResultsGridBar';
import ResultsGridHead from './ResultsGridHead';
import ResultsGridRow, { ROW_HEIGHT, cellId } from './ResultsGridRow';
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
    setSelected,
  } = useResultsGrid({ data, fields, onCellChange, readOnlyReason, tableName, isActive });
  const gridId = useId();

  if (rows.length === 0) {
    return <div className="p-4 text-sm text-[var(--text-muted)]">No rows returned or empty result set.</div>;
  }

  // The cell showing "Copied", split back into its position and column.
  const copiedAt = copied ? copied.indexOf('\u0000') : -1;
  const copiedPos = copiedAt >= 0 ? Number(copied!.slice(0, copiedAt)) : -1;
  const copiedColumn = copiedAt >= 0 ? copied!.slice(copiedAt + 1) : null;
  const drawn = pagePositions.slice(win.start, win.end);
  const firstIndex = (shownPage - 1) * PAGE_SIZE;

  // The grid is one tab stop; the arrows move its active cell (`aria-activedescendant`), scrolling a row
  // below or above the fold into view so that it is drawn; Enter or F2 edits the cell.
  const activeIndex = selected ? pagePositions.indexOf(selected.pos) : -1;
  const activeColumn = selected ? columns.indexOf(selected.column) : -1;
  const activeId = activeIndex >= 0 && activeColumn >= 0 ? cellId(gridId, selected!.pos, activeColumn) : undefined;
  const onGridKey = (e: KeyboardEvent<HTMLTableElement>) => {
    if (e.target !== e.currentTarget || editing || pagePositions.length === 0 || columns.length === 0) return;
    const box = e.currentTarget.parentElement;
    const head = box?.querySelector('thead')?.getBoundingClientRect().height ?? ROW_HEIGHT;
    const perPage = box ? Math.max(1, Math.floor((box.clientHeight - head) / ROW_HEIGHT)) : 10;
    const mod = e.ctrlKey || e.metaKey;
    let r = Math.max(0, activeIndex);
    let c = Math.max(0, activeColumn);
    const start = activeIndex < 0 || activeColumn < 0;
    switch (e.key) {
      case 'ArrowDown':
        if (!start) r += 1;
        break;
      case 'ArrowUp':
        if (!start) r -= 1;
        break;
      case 'ArrowRight':
        if (!start) c += 1;
        break;
      case 'ArrowLeft':
        if (!start) c -= 1;
        break;
      case 'PageDown':
        r += perPage;
        break;
      case 'PageUp':
        r -= perPage;
        break;
      case 'Home':
        c = 0;
        if (mod) r = 0;
        break;
      case 'End':
        c = columns.length - 1;
        if (mod) r = pagePositions.length - 1;
        break;
      case 'Enter':
      case 'F2':
        if (!start) actions.startEdit(pagePositions[r], columns[c]);
        e.preventDefault();
        return;
      default:
        return;
    }
    e.preventDefault();
    r = Math.min(pagePositions.length - 1, Math.max(0, r));
    c = Math.min(columns.length - 1, Math.max(0, c));
    setSelected({ pos: pagePositions[r], column: columns[c] });
    if (box) {
      const top = r * ROW_HEIGHT;
      if (top < box.scrollTop) box.scrollTop = top;
      else if (top + ROW_HEIGHT + head > box.scrollTop + box.clientHeight)
        box.scrollTop = top + ROW_HEIGHT + head - box.clientHeight;
    }
  };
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
        <table
          className="focus-ring-inset border-collapse font-mono"
          style={{ minWidth: '100%' }}
          role="grid"
          aria-label={tableName ? `Result of ${tableName}` : 'Query result'}
          aria-rowcount={pagePositions.length + 1}
          aria-colcount={columns.length + 1}
          aria-readonly={!onCellChange || !!readOnlyReason}
          tabIndex={0}
          aria-activedescendant={activeId}
          onKeyDown={onGridKey}
          data-testid="results-table"
        >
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
            {win.top > 0 && <tr aria-hidden="true" style={{ height: win.top }} />}
            {drawn.map((pos, k) => (
              <ResultsGridRow
                key={pos}
                pos={pos}
                number={firstIndex + win.start + k + 1}
                rowIndex={win.start + k + 2}
                gridId={gridId}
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
