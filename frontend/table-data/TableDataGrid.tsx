// The editable grid of a table-data tab: sticky header with sort marks, virtualised rows, in-place
// cell editing, keyboard navigation, the row menu and the privacy blur.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { AlertTriangle, Calendar, Check, Loader2, X, ArrowUp, ArrowDown, ArrowUpDown } from 'lucide-react';
import { useVirtualRows, showToast } from './deps';
import type { PendingRowMap, EditColumn, RowRecord } from './editSql';
import type { OrderRow } from './queryBuilders';
import {
  TEMPORAL_PLACEHOLDER,
  cellText,
  columnType,
  copyText,
  datePart,
  isSensitiveColumn,
  nowForColumn,
  rowAsCsv,
  rowAsInsert,
  rowAsJson,
  temporalKind,
  truncateForToast,
  uuidV4,
} from './gridText';
import TableDataRowMenu, { ROW_MENU_ICONS as I, type RowMenuItem } from './TableDataRowMenu';
import DateTimePicker from './DateTimePicker';
import RecordEditorModal from './RecordEditorModal';
import { isInsideHiddenPanel } from './visibility';

export const ROW_HEIGHT = 28;

export interface EditingCell {
  /** Position of the row when editing started; rows may move (a draft added above) before the commit. */
  rowIdx: number;
  col: string;
  /** The edited row's `__rowKey`: the commit finds the row by it, never by position. */
  rowKey?: string;
  /** The text the editor opened with: leaving it unchanged changes nothing. */
  startText?: string;
}

/** Whether the cell editor belongs to this drawn cell (by the row's identity when it has one). */
export function isEditingCell(editing: EditingCell | null, row: RowRecord, rowIdx: number, col: string): boolean {
  if (!editing || editing.col !== col) return false;
  return editing.rowKey !== undefined ? editing.rowKey === row.__rowKey : editing.rowIdx === rowIdx;
}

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

interface FocusedCell {
  row: number;
  col: number;
}

interface MenuState {
  x: number;
  y: number;
  rowIdx: number;
  col?: string;
}

const isTypingTarget = (el: EventTarget | null) =>
  el instanceof HTMLElement && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);

async function writeClipboard(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
}

export default function TableDataGrid(props: TableDataGridProps) {
  const {
    loading,
    error,
    data,
    displayColumns,
    columns,
    primaryKeyCol,
    selectedRowIdx,
    editingCell,
    editValue,
    dirtyRows,
    editInputRef,
    onSelectRow,
    onStartEditCell,
    onEditValueChange,
    onCommitEdit,
    onCancelEdit,
    onReload,
    tableName,
    database,
    engine,
    privacyMode = false,
    onUpdateRow,
    onDeleteRow,
    onDuplicateRow,
    activeOrders,
    onToggleSort,
    rowsKey,
  } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState<FocusedCell | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [recordIdx, setRecordIdx] = useState<number | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [hovered, setHovered] = useState<string | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const columnOf = useCallback((name: string) => columns.find((c) => c.name === name), [columns]);
  const win = useVirtualRows({ totalCount: data.length, rowHeight: ROW_HEIGHT, overscan: 10, listKey: rowsKey });
  const scrollRef = win.element;

  useEffect(() => setPickerOpen(false), [editingCell?.rowIdx, editingCell?.col]);
  // The blur commit waits 150 ms; by then the edit may have been cancelled or replaced by another
  // one, and then it must not touch anything.
  const editingRef = useRef(editingCell);
  editingRef.current = editingCell;
  const commitRef = useRef(onCommitEdit);
  commitRef.current = onCommitEdit;
  useEffect(
    () => () => {
      if (blurTimer.current) clearTimeout(blurTimer.current);
    },
    [],
  );

  const startEdit = useCallback(
    (rowIdx: number, col: string) => {
      const value = data[rowIdx]?.[col];
      let text =
        value === null || value === undefined
          ? 'NULL'
          : typeof value === 'object'
            ? JSON.stringify(value)
            : String(value);
      if (columnType(columnOf(col)) === 'date' && text !== 'NULL') text = datePart(text);
      onStartEditCell(rowIdx, col, text);
    },
    [data, columnOf, onStartEditCell],
  );

  const setCell = useCallback(
    (rowIdx: number, col: string, value: unknown) => {
      const row = data[rowIdx];
      if (!row) return;
      onUpdateRow(rowIdx, { ...row, [col]: value });
    },
    [data, onUpdateRow],
  );

  // Bring the focused cell into view; an undrawn row is reached through the scroll position.
  useEffect(() => {
    if (!focused) return;
    const el = rootRef.current?.querySelector<HTMLElement>(`[data-cell="${focused.row}:${focused.col}"]`);
    if (el) el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    else if (scrollRef.current) scrollRef.current.scrollTop = focused.row * ROW_HEIGHT;
  }, [focused]);

  // Window keys: only while this grid's tab is the visible one and no cell is being edited.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!rootRef.current || isInsideHiddenPanel(rootRef.current) || editingCell) return;
      if (e.ctrlKey || e.metaKey) {
        if (isTypingTarget(document.activeElement)) return;
        const key = e.key.toLowerCase();
        if (key === 'c') {
          if (focused) {
            const col = displayColumns[focused.col];
            const text = copyText(data[focused.row]?.[col], columnOf(col));
            void writeClipboard(text).then(() => showToast(`Copied: ${truncateForToast(text)}`, 'info'));
          } else if (selectedRowIdx !== null && data[selectedRowIdx]) {
            void writeClipboard(rowAsJson(data[selectedRowIdx])).then(() => showToast('Copied row as JSON', 'info'));
          }
        } else if (key === 'v' && focused) {
          const col = displayColumns[focused.col];
          const row = focused.row;
          navigator.clipboard
            .readText()
            .then((text) => {
              setCell(row, col, text);
              showToast(`Pasted to ${col}`, 'success');
            })
            .catch((err) => console.error('Clipboard read failed', err));
        }
        return;
      }
      if (
        isTypingTarget(e.target) ||
        isTypingTarget(document.activeElement) ||
        displayColumns.length === 0 ||
        data.length === 0
      )
        return;
      const current: FocusedCell = focused ?? { row: selectedRowIdx ?? 0, col: 0 };
      const lastCol = displayColumns.length - 1;
      const lastRow = data.length - 1;
      const move = (next: FocusedCell) => {
        setFocused(next);
        if (next.row !== current.row || selectedRowIdx !== next.row) onSelectRow(next.row);
      };
      switch (e.key) {
        case 'ArrowUp':
          e.preventDefault();
          move({ row: Math.max(0, current.row - 1), col: current.col });
          break;
        case 'ArrowDown':
          e.preventDefault();
          move({ row: Math.min(lastRow, current.row + 1), col: current.col });
          break;
        case 'ArrowLeft':
          e.preventDefault();
          setFocused({ row: current.row, col: Math.max(0, current.col - 1) });
          break;
        case 'ArrowRight':
          e.preventDefault();
          setFocused({ row: current.row, col: Math.min(lastCol, current.col + 1) });
          break;
        case 'Tab': {
          e.preventDefault();
          const next = tabMove(current, e.shiftKey, lastRow, lastCol);
          if (next) move(next);
          break;
        }
        case 'Enter':
          e.preventDefault();
          startEdit(current.row, displayColumns[current.col]);
          setFocused(current);
          break;
        case 'Escape':
          setFocused(null);
          break;
        default:
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [focused, selectedRowIdx, editingCell, data, displayColumns, columnOf, onSelectRow, startEdit, setCell]);

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center gap-2 text-sm" style={{ color: 'var(--text-muted)' }}>
        <Loader2 size={16} className="animate-spin" /> Loading records...
      </div>
    );
  }
  if (error) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-sm">
        <div className="flex items-center gap-2 font-semibold" style={{ color: 'var(--red)' }}>
          <AlertTriangle size={16} /> Error Loading Data
        </div>
        <pre
          className="max-w-[80%] whitespace-pre-wrap break-words rounded border p-3 font-mono text-xs"
          style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
        >
          {error}
        </pre>
        <button
          type="button"
          onClick={onReload}
          className="rounded-md px-3 py-1.5 text-white"
          style={{ background: 'var(--blue)' }}
        >
          Try Again
        </button>
      </div>
    );
  }

  const commitAndMove = (next: FocusedCell | null) => {
    onCommitEdit();
    if (next) {
      setFocused(next);
      onSelectRow(next.row);
    }
  };

  const menuItems = (m: MenuState): RowMenuItem[] => {
    const row = data[m.rowIdx];
    const items: RowMenuItem[] = [
      { label: 'Open Row Details Modal...', icon: <I.Eye size={13} />, onSelect: () => setRecordIdx(m.rowIdx) },
    ];
    if (m.col) {
      const col = m.col;
      const column = columnOf(col);
      items.push(
        {
          label: `Copy Cell (${col})`,
          icon: <I.Copy size={13} />,
          separatorBefore: true,
          onSelect: () =>
            void writeClipboard(copyText(row[col], column)).then(() => showToast('Cell value copied', 'success')),
        },
        {
          label: `Paste to Cell (${col})`,
          icon: <I.Clipboard size={13} />,
          onSelect: () =>
            void navigator.clipboard
              .readText()
              .then((text) => {
                setCell(m.rowIdx, col, text);
                showToast(`Pasted to ${col}`, 'success');
              })
              .catch(() => showToast('Clipboard read failed', 'error')),
        },
        {
          label: 'Set to NULL',
          icon: <I.Ban size={13} />,
          onSelect: () => {
            setCell(m.rowIdx, col, null);
            showToast(`Set ${col} to NULL`, 'info');
          },
        },
        {
          label: "Set to Empty String ''",
          icon: <I.Type size={13} />,
          onSelect: () => {
            setCell(m.rowIdx, col, '');
            showToast(`Set ${col} to empty string`, 'info');
          },
        },
      );
      const type = columnType(column);
      if (type.includes('date') || type.includes('time')) {
        items.push({
          label: 'Set to NOW() Timestamp',
          icon: <I.Clock size={13} />,
          onSelect: () => {
            setCell(m.rowIdx, col, nowForColumn(column));
            showToast(`Set ${col} to NOW()`, 'info');
          },
        });
      }
      items.push({
        label: 'Set to UUID',
        icon: <I.Hash size={13} />,
        onSelect: () => {
          setCell(m.rowIdx, col, uuidV4());
          showToast(`Set ${col} to UUID`, 'info');
        },
      });
    }
    items.push(
      {
        label: 'Copy Row as JSON',
        icon: <I.FileJson size={13} />,
        separatorBefore: true,
        onSelect: () => void writeClipboard(rowAsJson(row)).then(() => showToast('Row copied as JSON', 'success')),
      },
      {
        label: 'Copy Row as CSV',
        icon: <I.FileText size={13} />,
        onSelect: () =>
          void writeClipboard(rowAsCsv(row, displayColumns)).then(() => showToast('Row copied as CSV', 'success')),
      },
      {
        label: 'Copy as SQL INSERT',
        icon: <I.Code size={13} />,
        onSelect: () =>
          void writeClipboard(rowAsInsert(row, displayColumns, tableName || 'table', engine)).then(() =>
            showToast('SQL INSERT copied', 'success'),
          ),
      },
      { label: 'Duplicate Row', icon: <I.Files size={13} />, onSelect: () => onDuplicateRow(row) },
      {
        label: 'Delete Row',
        icon: <I.Trash2 size={13} />,
        danger: true,
        separatorBefore: true,
        onSelect: () => onDeleteRow(row),
      },
    );
    return items;
  };

  const sortOf = (col: string) => activeOrders.find((o) => o.col === col)?.dir;
  const rows = data.slice(win.startIndex, win.endIndex);

  return (
    <div ref={rootRef} className="relative flex h-full min-h-0 flex-col" data-testid="table-data-grid">
      <div ref={win.ref} className="min-h-0 flex-1 overflow-auto">
        <table className="min-w-full border-separate border-spacing-0 text-xs">
          <thead className="sticky top-0 z-10" style={{ background: 'var(--bg-toolbar)' }}>
            <tr>
              <th
                className="w-[45px] min-w-[45px] border-b border-r px-2 py-1.5 text-right font-medium"
                style={{ borderColor: 'var(--border)' }}
              >
                #
              </th>
              {displayColumns.map((name) => {
                const column = columnOf(name);
                const isKey = !!column?.primaryKey || !!column?.isPrimaryKey || name === primaryKeyCol;
                const dir = sortOf(name);
                return (
                  <th
                    key={name}
                    onClick={() => onToggleSort(name)}
                    title={dir ? `Sorted ${dir}. Click to toggle.` : `Click to sort by ${name}`}
                    className="cursor-pointer select-none whitespace-nowrap border-b border-r px-2 py-1.5 text-left font-semibold"
                    style={{ borderColor: 'var(--border)' }}
                  >
                    <span className="inline-flex items-center gap-1">
                      <span style={{ color: isKey ? 'var(--blue)' : undefined }}>{name}</span>
                      {column?.type && (
                        <span className="font-normal" style={{ color: 'var(--text-sub)' }}>
                          ({column.type.toLowerCase()})
                        </span>
                      )}
                      {isKey && (
                        <span
                          className="rounded px-1 text-[9px] font-bold"
                          style={{ background: 'var(--blue-bg)', color: 'var(--blue)' }}
                        >
                          PK
                        </span>
                      )}
                      {dir === 'ASC' ? (
                        <ArrowUp size={11} />
                      ) : dir === 'DESC' ? (
                        <ArrowDown size={11} />
                      ) : (
                        <ArrowUpDown size={11} className="opacity-30" />
                      )}
                    </span>
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {data.length === 0 && (
              <tr>
                <td
                  colSpan={displayColumns.length + 1}
                  className="px-4 py-10 text-center"
                  style={{ color: 'var(--text-muted)' }}
                >
                  <div className="font-semibold">Table is empty (0 records)</div>
                  <div className="mt-1">
                    Click <b>+ Insert</b> or <b>Add Row</b> in the toolbar above to add new data
                  </div>
                </td>
              </tr>
            )}
            {win.topSpacerHeight > 0 && <tr style={{ height: win.topSpacerHeight }} />}
            {rows.map((row, i) => {
              const rowIdx = win.startIndex + i;
              const key = row.__rowKey ?? String(rowIdx);
              const pending = dirtyRows.has(key);
              const selected = selectedRowIdx === rowIdx;
              const background = row.__isNew
                ? 'rgba(26, 127, 55, 0.14)'
                : pending
                  ? 'rgba(212, 167, 44, 0.18)'
                  : selected
                    ? 'var(--blue-bg)'
                    : rowIdx % 2 === 1
                      ? 'var(--bg-subbar)'
                      : undefined;
              return (
                <tr
                  key={key}
                  style={{ height: ROW_HEIGHT, background }}
                  data-row-index={rowIdx}
                  onClick={() => onSelectRow(rowIdx)}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    onSelectRow(rowIdx);
                    setMenu({ x: e.clientX, y: e.clientY, rowIdx });
                  }}
                >
                  <td
                    className="border-b border-r px-2 text-right"
                    style={{
                      borderColor: 'var(--border-light)',
                      color: pending ? '#b45309' : 'var(--text-sub)',
                      fontWeight: pending ? 700 : undefined,
                    }}
                    title="Right-click or double-click to view row modal"
                    onDoubleClick={() => setRecordIdx(rowIdx)}
                  >
                    {row.__isNew ? '*' : rowIdx + 1}
                  </td>
                  {displayColumns.map((col, colIdx) => {
                    const column = columnOf(col);
                    const isEditing = isEditingCell(editingCell, row, rowIdx, col);
                    const isFocused = focused?.row === rowIdx && focused?.col === colIdx;
                    const value = row[col];
                    const blurred = privacyMode && isSensitiveColumn(col) && hovered !== `${rowIdx}:${col}`;
                    const kind = temporalKind(column);
                    return (
                      <td
                        key={col}
                        data-cell={`${rowIdx}:${colIdx}`}
                        className="max-w-[360px] border-b border-r px-2"
                        style={{
                          borderColor: 'var(--border-light)',
                          outline: isFocused ? '2px solid var(--blue)' : undefined,
                          outlineOffset: -2,
                        }}
                        onClick={(e) => {
                          e.stopPropagation();
                          onSelectRow(rowIdx);
                          setFocused({ row: rowIdx, col: colIdx });
                        }}
                        onDoubleClick={() => startEdit(rowIdx, col)}
                        onContextMenu={(e) => {
                          e.preventDefault();
                          e.stopPropagation();
                          onSelectRow(rowIdx);
                          setFocused({ row: rowIdx, col: colIdx });
                          setMenu({ x: e.clientX, y: e.clientY, rowIdx, col });
                        }}
                        onMouseEnter={privacyMode ? () => setHovered(`${rowIdx}:${col}`) : undefined}
                        onMouseLeave={privacyMode ? () => setHovered(null) : undefined}
                        title={
                          privacyMode && isSensitiveColumn(col)
                            ? 'Privacy Mode active: Sensitive data blurred (Hover to peek)'
                            : undefined
                        }
                      >
                        {isEditing ? (
                          <div className="relative flex items-center gap-1">
                            <input
                              ref={editInputRef}
                              autoFocus
                              value={editValue === 'NULL' ? '' : editValue}
                              placeholder={kind ? TEMPORAL_PLACEHOLDER[kind] : undefined}
                              onFocus={(e) => e.currentTarget.select()}
                              onChange={(e) => onEditValueChange(e.target.value)}
                              onBlur={() => {
                                if (pickerOpen) return;
                                const cell = editingCell;
                                if (blurTimer.current) clearTimeout(blurTimer.current);
                                blurTimer.current = setTimeout(() => {
                                  if (editingRef.current === cell) commitRef.current();
                                }, 150);
                              }}
                              onKeyDown={(e) => {
                                // The editor's keys end here: the grid's window keys must not act on them again.
                                if (e.key === 'Enter' || e.key === 'Tab' || e.key === 'Escape') e.stopPropagation();
                                if (e.key === 'Enter') {
                                  e.preventDefault();
                                  commitAndMove(rowIdx < data.length - 1 ? { row: rowIdx + 1, col: colIdx } : null);
                                } else if (e.key === 'Tab') {
                                  e.preventDefault();
                                  commitAndMove(
                                    tabMove(
                                      { row: rowIdx, col: colIdx },
                                      e.shiftKey,
                                      data.length - 1,
                                      displayColumns.length - 1,
                                    ),
                                  );
                                } else if (e.key === 'Escape') {
                                  e.preventDefault();
                                  onCancelEdit();
                                }
                              }}
                              className={`w-full rounded border px-1 py-0.5 text-xs outline-none ${kind ? 'font-mono' : ''}`}
                              style={{
                                borderColor: 'var(--blue)',
                                background: 'var(--bg-window)',
                                minWidth:
                                  kind === 'date' ? 145 : kind === 'time' ? 115 : kind === 'datetime' ? 185 : undefined,
                              }}
                            />
                            {kind && (
                              <button
                                type="button"
                                title="Open Calendar / Time Picker"
                                onMouseDown={(e) => {
                                  e.preventDefault();
                                  setPickerOpen((o) => !o);
                                }}
                              >
                                <Calendar size={12} />
                              </button>
                            )}
                            <button
                              type="button"
                              title="Save changes"
                              onMouseDown={(e) => {
                                e.preventDefault();
                                onCommitEdit();
                              }}
                            >
                              <Check size={12} />
                            </button>
                            <button
                              type="button"
                              title="Cancel"
                              onMouseDown={(e) => {
                                e.preventDefault();
                                onCancelEdit();
                              }}
                            >
                              <X size={12} />
                            </button>
                            {kind && pickerOpen && (
                              <div className="absolute left-0 top-full mt-1">
                                <DateTimePicker
                                  value={editValue}
                                  type={kind}
                                  onChange={onEditValueChange}
                                  onCommit={() => {
                                    setPickerOpen(false);
                                    onCommitEdit();
                                  }}
                                  onCancel={() => {
                                    setPickerOpen(false);
                                    onCancelEdit();
                                  }}
                                  onSetNull={() => {
                                    setPickerOpen(false);
                                    onCommitEdit({ value: null });
                                  }}
                                />
                              </div>
                            )}
                          </div>
                        ) : (
                          <div
                            className="truncate"
                            style={{
                              color: value === null || value === undefined ? 'var(--text-sub)' : undefined,
                              fontStyle: value === null || value === undefined ? 'italic' : undefined,
                              filter: blurred ? 'blur(4.5px)' : undefined,
                              userSelect: privacyMode && isSensitiveColumn(col) ? 'none' : undefined,
                            }}
                          >
                            {cellText(value, column)}
                          </div>
                        )}
                      </td>
                    );
                  })}
                </tr>
              );
            })}
            {win.bottomSpacerHeight > 0 && <tr style={{ height: win.bottomSpacerHeight }} />}
          </tbody>
        </table>
      </div>
      {menu && data[menu.rowIdx] && (
        <TableDataRowMenu x={menu.x} y={menu.y} items={menuItems(menu)} onClose={() => setMenu(null)} />
      )}
      <RecordEditorModal
        isOpen={recordIdx !== null}
        onClose={() => setRecordIdx(null)}
        row={recordIdx !== null ? (data[recordIdx] ?? null) : null}
        rowIdx={recordIdx ?? 0}
        totalRows={data.length}
        tableName={tableName || 'Record'}
        database={database}
        engine={engine}
        columns={columns}
        displayColumns={displayColumns}
        primaryKeyCol={primaryKeyCol}
        onSaveRow={(idx, next) => onUpdateRow(idx, next)}
        onNavigateRow={(idx) => {
          if (idx < 0 || idx >= data.length) return;
          setRecordIdx(idx);
          onSelectRow(idx);
        }}
      />
    </div>
  );
}

/** Tab moves across row ends; nothing moves at the first or last cell of the page. */
export function tabMove(current: FocusedCell, back: boolean, lastRow: number, lastCol: number): FocusedCell | null {
  if (!back) {
    if (current.col < lastCol) return { row: current.row, col: current.col + 1 };
    if (current.row < lastRow) return { row: current.row + 1, col: 0 };
    return null;
  }
  if (current.col > 0) return { row: current.row, col: current.col - 1 };
  if (current.row > 0) return { row: current.row - 1, col: lastCol };
  return null;
}
