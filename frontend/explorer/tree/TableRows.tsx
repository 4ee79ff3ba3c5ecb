// The rows of a database's Tables folder. A long list is windowed from its first frame (only
// the rows in view are drawn); every row gets the same three handlers, which read the latest
// callbacks through the owner's ref, so a render of the tree above redraws no row whose own
// name, selection or highlight did not change.

import { memo, useCallback, useRef, type MouseEvent, type RefObject } from 'react';
import type { ConnectionProfile } from '../deps';
import { TableTreeItem } from './TableTreeItem';
import { WindowedList, WINDOWED_ABOVE } from './WindowedList';

export const TABLE_ROW_HEIGHT = 22;
export const TABLE_LIST_MAX_HEIGHT = 440;

export interface TableRowHandlers {
  onSelectTable: (c: ConnectionProfile, db: string, t: string) => void;
  onOpenTableData: (c: ConnectionProfile, db: string, t: string) => void;
  onTableContextMenu: (e: MouseEvent, c: ConnectionProfile, db: string, t: string) => void;
}

interface Props {
  /** The latest handlers, kept current by the owner on each of its renders. */
  handlers: RefObject<TableRowHandlers>;
  conn: ConnectionProfile;
  db: string;
  tables: readonly { name: string }[];
  /** The selected table's name when this database is the active one, else ''. */
  selectedTable: string;
  highlightTerm: string;
  /** The rows' depth in the tree and their folder's tree key. */
  treeLevel: number;
  parentKey: string;
}

function TableRowsImpl(p: Props) {
  const live = useRef(p);
  live.current = p;
  const onSelect = useCallback((t: string) => {
    const { handlers, conn, db } = live.current;
    handlers.current.onSelectTable(conn, db, t);
  }, []);
  const onOpen = useCallback((t: string) => {
    const { handlers, conn, db } = live.current;
    handlers.current.onOpenTableData(conn, db, t);
  }, []);
  const onMenu = useCallback((e: MouseEvent, t: string) => {
    const { handlers, conn, db } = live.current;
    handlers.current.onTableContextMenu(e, conn, db, t);
  }, []);
  // A row's place is counted in the whole list (a windowed list draws only the rows in view).
  const render = (t: { name: string }, index: number) => (
    <TableTreeItem
      key={t.name}
      tableName={t.name}
      index={index}
      count={p.tables.length}
      isSelected={p.selectedTable === t.name}
      highlightTerm={p.highlightTerm}
      treeLevel={p.treeLevel}
      parentKey={p.parentKey}
      onSelect={onSelect}
      onOpenData={onOpen}
      onContextMenu={onMenu}
    />
  );
  if (p.tables.length <= WINDOWED_ABOVE) return <>{p.tables.map((t, i) => render(t, i))}</>;
  return (
    <WindowedList
      testId="tables-window"
      items={p.tables}
      rowHeight={TABLE_ROW_HEIGHT}
      maxHeight={TABLE_LIST_MAX_HEIGHT}
      render={render}
    />
  );
}

/** Redrawn only when its list, selection, highlight or node changes (the handlers are read live). */
export const TableRows = memo(
  TableRowsImpl,
  (a, b) =>
    a.tables === b.tables &&
    a.selectedTable === b.selectedTable &&
    a.highlightTerm === b.highlightTerm &&
    a.parentKey === b.parentKey &&
    a.treeLevel === b.treeLevel &&
    a.db === b.db &&
    a.conn === b.conn &&
    a.handlers === b.handlers,
);
