// The edits of a table-data tab, each concern kept by a hook of its own and composed by the view: the
// pending map of changed and new rows (asking before a change of what is shown drops them), the cell
// editor's state, saving them (Mod+S in the visible tab too) as INSERT and UPDATE statements, and the
// row actions: draft and duplicated rows, deleting a row.
import { useCallback, useEffect, useState, type Dispatch, type RefObject, type SetStateAction } from 'react';
import {
  backendApi,
  type ConnectionProfile,
  hideLoader,
  showConfirm,
  showError,
  showLoader,
  showToast,
  noRowChangedError,
} from './deps';
import {
  PendingRowMap,
  RowKeyError,
  approximateKeyColumns,
  buildDeleteRowSql,
  identityColumns,
  newDraftKey,
  saveTableChanges,
  type RowRecord,
  type TableTarget,
} from './editSql';
import type { EditingCell } from './editingCell';
import { rowKeyText, valueAsText } from './gridText';
import { isInsideHiddenPanel } from './visibility';

type SetRows = Dispatch<SetStateAction<RowRecord[]>>;

/** The table the edits are written to, and the rows they are made on. */
interface EditedTable {
  connection?: ConnectionProfile | null;
  rows: RowRecord[];
  setRows: SetRows;
  /** The loaded rows as read, by row key: what an UPDATE or DELETE identifies a row by. */
  originals: RefObject<Map<string, RowRecord>>;
  primaryKeyCol: string;
  /** The table, its columns and the columns shown. */
  target: TableTarget;
  reload: () => void;
}

/** The changed and new rows not saved yet. */
export function usePendingRows(setRows: SetRows) {
  const [pending, setPending] = useState<PendingRowMap>(PendingRowMap.empty);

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
  const updateRow = useCallback(
    (_idx: number, next: RowRecord) => {
      setRows((rs) => rs.map((r) => (r.__rowKey === next.__rowKey ? next : r)));
      setPending((p) => p.put(next));
    },
    [setRows],
  );

  return { pending, setPending, updateRow, guardDiscard };
}

export type PendingRows = ReturnType<typeof usePendingRows>;

/** The cell being edited and its text; committing it changes the row. */
export function useCellEditor(rows: RowRecord[], updateRow: PendingRows['updateRow']) {
  const [editingCell, setEditingCell] = useState<EditingCell | null>(null);
  const [editValue, setEditValue] = useState('');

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

  return { editingCell, setEditingCell, editValue, setEditValue, startEditCell, commitEdit, editedRow };
}

export type CellEditor = ReturnType<typeof useCellEditor>;

interface SaveEditsInput extends Omit<EditedTable, 'rows'> {
  edits: PendingRows;
  cell: CellEditor;
  /** The tab's root: Mod+S acts only while it is shown. */
  rootRef: RefObject<HTMLDivElement | null>;
}

/** Saving the pending rows, the cell still being edited with them. */
export function useSaveEdits({
  connection,
  setRows,
  originals,
  primaryKeyCol,
  target,
  reload,
  edits,
  cell,
  rootRef,
}: SaveEditsInput) {
  const [saving, setSaving] = useState(false);
  const { pending, setPending } = edits;
  const { editingCell, setEditingCell, editValue, editedRow } = cell;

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
    showLoader('Saving changes...', `Writing ${map.size} changed row(s) to \`${target.table}\`...`);
    try {
      const outcome = await saveTableChanges(map, originals.current, target, (sql, oneRow) =>
        oneRow
          ? backendApi.executeRowWrite(connection, target.database, sql)
          : backendApi.executeQuery(connection, target.database, sql),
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
  }, [
    pending,
    setPending,
    editingCell,
    setEditingCell,
    editedRow,
    editValue,
    connection,
    target,
    primaryKeyCol,
    reload,
    setRows,
    originals,
  ]);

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
  }, [save, saving, rootRef]);

  return { saving, save };
}

interface RowActionsInput extends EditedTable {
  edits: PendingRows;
  selectedRowIdx: number | null;
  setSelectedRowIdx: (idx: number | null) => void;
}

/** Adding a draft row, duplicating a row as a draft, deleting a row. */
export function useRowActions({
  connection,
  rows,
  setRows,
  originals,
  primaryKeyCol,
  target,
  reload,
  edits,
  selectedRowIdx,
  setSelectedRowIdx,
}: RowActionsInput) {
  const { pending, setPending } = edits;

  const addDraftRow = () => {
    const draft: RowRecord = { __rowKey: newDraftKey(), __isNew: true };
    for (const c of target.displayColumns) draft[c] = '';
    setRows((rs) => [draft, ...rs]);
    setPending((p) => p.put(draft));
    setSelectedRowIdx(0);
  };

  const duplicateRow = (source?: RowRecord) => {
    const row = source ?? (selectedRowIdx !== null ? rows[selectedRowIdx] : undefined);
    if (!row) return;
    const copy: RowRecord = { ...row, __isNew: true, __rowKey: newDraftKey() };
    const keys = identityColumns(target.columns);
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
    const identity = identityColumns(target.columns);
    const keyNames = identity.length ? identity : [primaryKeyCol];
    showConfirm({
      title: 'Delete Row',
      confirmLabel: 'Delete Row',
      isDestructive: true,
      message:
        `Are you sure you want to delete this row where ${rowKeyText(original, keyNames)}? This action cannot be undone.` +
        (others > 0 ? ` ${others} other unsaved change(s) will be discarded.` : ''),
      onConfirm: async () => {
        if (!connection) return;
        try {
          const reply = await backendApi.executeRowWrite(connection, target.database, sql);
          const noRow = noRowChangedError(reply, 'delete', approximateKeyColumns(target.columns));
          if (reply?.success) {
            reload();
            showToast('Row deleted', 'info');
          } else showError(noRow ?? (reply?.error || 'Failed to delete row'), 'Delete Row Failed');
        } catch (e) {
          showError((e instanceof Error && e.message) || 'Database error occurred', 'Delete Row Failed');
        }
      },
    });
  };

  return { addDraftRow, duplicateRow, deleteRow };
}
