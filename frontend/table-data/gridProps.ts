// What a table-data tab hands its grid: the page of rows and its columns, the edit in progress and the
// pending changes, and the callbacks that change them.
import type { RefObject } from 'react';
import type { PendingRowMap, EditColumn, RowRecord } from './editSql';
import type { OrderRow } from './queryBuilders';
import type { EditingCell } from './editingCell';

export interface TableDataGridProps {
  loading: boolean;
  /** Which page of which query the rows are; a new one is shown from its top. */
  rowsKey?: string;
  error: string | null;
  data: RowRecord[];
  displayColumns: string[];
  columns: EditColumn[];
  primaryKeyCol: string;
  selectedRowIdx: number | null;
  editingCell: EditingCell | null;
  editValue: string;
  dirtyRows: PendingRowMap;
  editInputRef: RefObject<HTMLInputElement | null>;
  onSelectRow: (idx: number | null) => void;
  onStartEditCell: (rowIdx: number, col: string, value: string) => void;
  onEditValueChange: (text: string) => void;
  onCommitEdit: (override?: { value: string | null }) => void;
  onCancelEdit: () => void;
  onReload: () => void;
  theme?: string;
  tableName: string;
  database: string;
  engine: string;
  privacyMode?: boolean;
  onUpdateRow: (rowIdx: number, row: RowRecord) => void;
  onDeleteRow: (row: RowRecord) => void;
  onDuplicateRow: (row: RowRecord) => void;
  activeOrders: OrderRow[];
  onToggleSort: (col: string) => void;
}
