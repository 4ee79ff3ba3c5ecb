// The editable grid of a table-data tab: the headings as its first row, virtualised rows, in-place cell
// editing, keyboard navigation (with its way out told), the row menu and the privacy blur.
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { KeyHint, useVirtualRows } from './deps';
import type { TableDataGridProps } from './gridProps';
import { GridOverlays, type MenuState } from './GridOverlays';
import { HEADINGS, useGridKeys, type FocusedCell } from './useGridKeys';
import { EmptyRow, GridError, GridHeader, GridLoading } from './GridParts';
import { GridRow } from './GridRow';
import { useGridEditing } from './useGridEditing';

export const ROW_HEIGHT = 28;
export type { TableDataGridProps } from './gridProps';

/** Tab moves between the cells; this is the way out, shown while the grid has the focus. */
export const GRID_EXIT_HINT = 'Tab moves to the next cell · Esc then Tab leaves the grid';

export default function TableDataGrid(props: TableDataGridProps) {
  const { loading, error, data, displayColumns, columns, selectedRowIdx } = props;
  const { tableName, privacyMode = false, activeOrders, onToggleSort, rowsKey } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLTableElement>(null);
  const gridId = useId();
  const [focused, setFocused] = useState<FocusedCell | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [recordIdx, setRecordIdx] = useState<number | null>(null);
  const [hovered, setHovered] = useState<string | null>(null);

  const columnOf = useCallback((name: string) => columns.find((c) => c.name === name), [columns]);
  const win = useVirtualRows({ totalCount: data.length, rowHeight: ROW_HEIGHT, overscan: 10, listKey: rowsKey });
  const scrollRef = win.element;
  const editing = useGridEditing({ ...props, columnOf, gridRef, setFocused });
  const { startEdit, setCell } = editing;

  // Bring the focused cell into view; an undrawn row is reached through the scroll position.
  useEffect(() => {
    if (!focused) return;
    const el = rootRef.current?.querySelector<HTMLElement>(`[data-cell="${focused.row}:${focused.col}"]`);
    if (el) el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    else if (scrollRef.current) scrollRef.current.scrollTop = focused.row * ROW_HEIGHT;
  }, [focused, scrollRef]);

  useGridKeys({ ...props, rootRef, focused, setFocused, columnOf, startEdit, setCell });

  if (loading) return <GridLoading />;
  if (error) return <GridError error={error} onReload={props.onReload} />;

  const activeId =
    focused?.row === HEADINGS
      ? `${gridId}-h-${focused.col}`
      : focused && focused.row >= win.startIndex && focused.row < win.endIndex
        ? `${gridId}-${focused.row}-${focused.col}`
        : undefined;
  const rows = data.slice(win.startIndex, win.endIndex);

  return (
    <div ref={rootRef} className="group relative flex h-full min-h-0 flex-col" data-testid="table-data-grid">
      <div ref={win.ref} className="min-h-0 flex-1 overflow-auto">
        <table
          ref={gridRef}
          className="focus-ring-inset min-w-full border-separate border-spacing-0 text-xs"
          role="grid"
          aria-label={tableName ? `Data of ${tableName}` : 'Table data'}
          aria-describedby={`${gridId}-hint`}
          aria-rowcount={data.length + 1}
          aria-colcount={displayColumns.length + 1}
          tabIndex={0}
          aria-activedescendant={activeId}
          onKeyDown={(e) => {
            if (e.target !== e.currentTarget || !focused || focused.row === HEADINGS) return;
            if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
              e.preventDefault();
              const r = e.currentTarget
                .querySelector(`[data-cell="${focused.row}:${focused.col}"]`)
                ?.getBoundingClientRect();
              setMenu({ x: r?.left ?? 0, y: r?.bottom ?? 0, rowIdx: focused.row, col: displayColumns[focused.col] });
            }
          }}
          data-testid="table-data-table"
        >
          <GridHeader
            gridId={gridId}
            displayColumns={displayColumns}
            columnOf={columnOf}
            activeOrders={activeOrders}
            onToggleSort={onToggleSort}
            focusedCol={focused?.row === HEADINGS ? focused.col : null}
          />
          <tbody>
            {data.length === 0 && <EmptyRow span={displayColumns.length + 1} />}
            {win.topSpacerHeight > 0 && <tr aria-hidden="true" style={{ height: win.topSpacerHeight }} />}
            {rows.map((row, i) => {
              const rowIdx = win.startIndex + i;
              const key = row.__rowKey ?? String(rowIdx);
              return (
                <GridRow
                  key={key}
                  {...props}
                  row={row}
                  rowIdx={rowIdx}
                  gridId={gridId}
                  height={ROW_HEIGHT}
                  columnOf={columnOf}
                  pending={props.dirtyRows.has(key)}
                  selected={selectedRowIdx === rowIdx}
                  focused={focused}
                  editing={editing}
                  privacyMode={privacyMode}
                  hovered={hovered}
                  setHovered={setHovered}
                  setFocused={setFocused}
                  openRecord={setRecordIdx}
                  openMenu={setMenu}
                />
              );
            })}
            {win.bottomSpacerHeight > 0 && <tr aria-hidden="true" style={{ height: win.bottomSpacerHeight }} />}
          </tbody>
        </table>
      </div>
      <KeyHint id={`${gridId}-hint`} text={GRID_EXIT_HINT} />
      <GridOverlays
        {...props}
        menu={menu}
        setMenu={setMenu}
        recordIdx={recordIdx}
        setRecordIdx={setRecordIdx}
        columnOf={columnOf}
        setCell={setCell}
      />
    </div>
  );
}
