// The Objects tab's tables, as a sortable list (virtualised above 40 rows) or as tiles; selection,
// opening and the context menu are the view's. Either is one tab stop that points at the current table;
// the view's keys move it, and the menu key opens the current table's menu. The list's column headings are
// the row above its first: ArrowUp from the first table reaches them, Enter or Space sorts.
import { useId, useState, type Dispatch, type KeyboardEvent, type MouseEvent, type SetStateAction } from 'react';
import { ArrowDown, ArrowUp, ArrowUpDown } from 'lucide-react';
import type { TableSummary } from '../state/records';
import {
  formatDataLength,
  formatRecords,
  nextSort,
  OBJECTS_ROW_HEIGHT,
  type SortField,
  type SortOrder,
} from './objectsModel';
import { TableIcon } from '../tree/TableIcon';
import { entersHeadings, headingKey } from '../deps';
import { OBJECTS_LIST_ATTR } from './useObjectsKeys';

const COLUMNS: { field: SortField; label: string; width?: number; right?: boolean }[] = [
  { field: 'name', label: 'Name', width: 260 },
  { field: 'rows', label: 'Records', width: 100, right: true },
  { field: 'dataLength', label: 'Data Length', width: 110, right: true },
  { field: 'engine', label: 'Engine', width: 110 },
  { field: 'collation', label: 'Collation', width: 170 },
  { field: 'comment', label: 'Comment' },
];

export interface ObjectsTableProps {
  mode: 'list' | 'grid';
  shown: TableSummary[];
  /** The drawn slice of the list: all rows, or the virtual window with spacers. */
  virtual: boolean;
  first: number;
  last: number;
  sort: { field: SortField; order: SortOrder };
  setSort: Dispatch<SetStateAction<{ field: SortField; order: SortOrder }>>;
  isSel: (name: string) => boolean;
  /** The table the keys act on. */
  current: string | null;
  onRowClick: (e: MouseEvent, index: number) => void;
  onRowContextMenu: (e: MouseEvent, name: string) => void;
  /** The menu key (or Shift+F10) on the list: the current table's menu, by the element that shows it. */
  onListMenu: (table: string, at: HTMLElement) => void;
  /** Makes the table at a place in `shown` the current one (alone). */
  onSelectIndex: (index: number) => void;
  onOpenTableData?: (t: string) => void;
  /** The list has not arrived yet: an empty list says so instead of "no tables". */
  loading?: boolean;
}

export function ObjectsTable({
  mode,
  shown,
  virtual,
  first,
  last,
  sort,
  setSort,
  isSel,
  current,
  onRowClick,
  onRowContextMenu,
  onListMenu,
  onSelectIndex,
  onOpenTableData,
  loading = false,
}: ObjectsTableProps) {
  const listId = useId();
  // The keyboard's place on the heading row: whether it is there, and on which heading.
  const [inHead, setInHead] = useState(false);
  const [headCol, setHeadCol] = useState(0);
  const at = current === null ? -1 : shown.findIndex((t) => t.name === current);
  // Only a drawn row can be pointed at (the list draws a window of its rows above 40).
  const pointed = at >= first && at < last ? `${listId}-${at}` : undefined;
  const listProps = {
    [OBJECTS_LIST_ATTR]: '',
    tabIndex: 0,
    'aria-label': 'Tables',
    'aria-multiselectable': true,
    'aria-activedescendant': mode === 'list' ? pointed : at >= 0 ? `${listId}-${at}` : undefined,
    onContextMenu: (e: MouseEvent<HTMLElement>) => {
      // A right click lands on a row, whose own handler answers; this one is the keyboard's.
      if (e.target !== e.currentTarget) return;
      e.preventDefault();
      e.stopPropagation();
      const row = at >= 0 ? document.getElementById(`${listId}-${at}`) : null;
      if (current !== null) onListMenu(current, row ?? e.currentTarget);
    },
  };
  const sortIcon = (f: SortField) =>
    sort.field !== f ? (
      <ArrowUpDown size={11} className="opacity-30" />
    ) : sort.order === 'asc' ? (
      <ArrowUp size={11} />
    ) : (
      <ArrowDown size={11} />
    );
  // A row and a tile alike: found by its table's name, selected by a click, opened by a double click.
  const itemProps = (name: string, index: number) => ({
    'data-table-name': name,
    onClick: (e: MouseEvent) => {
      setInHead(false);
      onRowClick(e, index);
    },
    onDoubleClick: () => onOpenTableData?.(name),
    onContextMenu: (e: MouseEvent) => onRowContextMenu(e, name),
  });
  const sortBy = (col: number) => setSort((s) => nextSort(s, COLUMNS[col].field));
  // The heading row's keys; the rows' are the view's (they reach it unless taken here).
  const onListKeyDown = (e: KeyboardEvent<HTMLTableElement>) => {
    if (e.target !== e.currentTarget || e.altKey || e.ctrlKey || e.metaKey || shown.length === 0) return;
    if (!inHead) {
      if (!entersHeadings(e.key, at)) return;
      setInHead(true);
    } else {
      const to = headingKey(e.key, headCol, COLUMNS.length);
      if (to === null) {
        // Any other key is the rows' again (type-ahead, Delete…).
        setInHead(false);
        return;
      }
      if (to === 'sort') sortBy(headCol);
      else if (to === 'rows') {
        setInHead(false);
        onSelectIndex(0);
      } else setHeadCol(to);
    }
    e.preventDefault();
  };
  if (mode === 'list') {
    return (
      <table
        className="focus-ring-inset w-full border-collapse text-[12px]"
        style={{ tableLayout: 'fixed' }}
        role="grid"
        aria-readonly="true"
        {...listProps}
        aria-activedescendant={inHead ? `${listId}-h${headCol}` : pointed}
        onKeyDown={onListKeyDown}
      >
        <thead className="sticky top-0 z-10" style={{ background: 'var(--bg-subbar)' }}>
          <tr>
            {COLUMNS.map((c, ci) => (
              <th
                key={c.field}
                id={`${listId}-h${ci}`}
                title={`Click to sort by ${c.label}`}
                style={{ width: c.width, textAlign: c.right ? 'right' : 'left' }}
                className={`h-7 cursor-pointer border-b px-2 font-medium ${inHead && headCol === ci ? 'outline outline-2 -outline-offset-2 outline-[#0969da]' : ''}`}
                aria-sort={sort.field !== c.field ? 'none' : sort.order === 'asc' ? 'ascending' : 'descending'}
                aria-keyshortcuts="Enter Space"
                onClick={() => {
                  setHeadCol(ci);
                  sortBy(ci);
                }}
              >
                <span className="inline-flex items-center gap-1">
                  {c.label}
                  {sortIcon(c.field)}
                </span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 ? (
            <tr>
              <td colSpan={6} className="px-2 py-3 text-center" style={{ color: 'var(--text-muted)' }}>
                {loading ? 'Loading tables…' : 'No tables in this database'}
              </td>
            </tr>
          ) : (
            <>
              {virtual && first > 0 && <tr style={{ height: first * OBJECTS_ROW_HEIGHT }} aria-hidden="true" />}
              {shown.slice(first, last).map((t, k) => {
                const i = first + k;
                const sel = isSel(t.name);
                return (
                  <tr
                    key={t.name}
                    {...itemProps(t.name, i)}
                    data-testid="objects-row"
                    aria-selected={sel}
                    style={{
                      height: OBJECTS_ROW_HEIGHT,
                      background: sel ? '#0969da' : i % 2 ? 'var(--bg-subbar)' : undefined,
                      color: sel ? '#fff' : undefined,
                      borderBottom: '1px solid var(--border)',
                    }}
                  >
                    <td id={`${listId}-${i}`} className="truncate px-2">
                      <span className="inline-flex items-center gap-1.5">
                        <TableIcon />
                        {t.name}
                      </span>
                    </td>
                    <td className="px-2 text-right">{formatRecords(t.rows)}</td>
                    <td className="px-2 text-right">{formatDataLength(t.dataLength)}</td>
                    <td className="truncate px-2">{t.engine || 'InnoDB'}</td>
                    <td className="truncate px-2">{t.collation || 'utf8mb4_unicode_ci'}</td>
                    <td className="truncate px-2">{t.comment || '-'}</td>
                  </tr>
                );
              })}
              {virtual && last < shown.length && (
                <tr style={{ height: (shown.length - last) * OBJECTS_ROW_HEIGHT }} aria-hidden="true" />
              )}
            </>
          )}
        </tbody>
      </table>
    );
  }
  return (
    <div
      className="focus-ring-inset grid gap-3 p-3"
      style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(130px, 1fr))' }}
      role="listbox"
      {...listProps}
    >
      {shown.map((t, i) => {
        const sel = isSel(t.name);
        return (
          <div
            key={t.name}
            {...itemProps(t.name, i)}
            data-testid="objects-tile"
            id={`${listId}-${i}`}
            role="option"
            aria-selected={sel}
            className="flex cursor-default flex-col items-center gap-1 rounded p-2 text-[12px]"
            style={{ background: sel ? '#0969da' : undefined, color: sel ? '#fff' : undefined }}
          >
            <span style={{ transform: 'scale(1.8)', margin: 8 }}>
              <TableIcon />
            </span>
            <span className="max-w-[110px] truncate">{t.name}</span>
            <span className="text-[10px] opacity-70">{formatRecords(t.rows)} rows</span>
          </div>
        );
      })}
    </div>
  );
}
