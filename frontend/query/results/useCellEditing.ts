// A result grid's cell editor: the cell being edited and its text, and the guard that turns an edit or a
// paste on a read-only result into a notice saying why.
import { useCallback, useEffect, useRef, useState } from 'react';
import { valueText } from './gridPipeline';
import type { ResultTable } from '../reply/resultTable';
import type { CellChangeHandler, CellRef, CellWrite } from './gridTypes';

const shownText = (v: unknown) => (v === null || v === undefined ? '' : valueText(v));

/**
 * Whether the grid may change a cell: a grid whose owner takes edits but whose result is read-only refuses,
 * and shows the reason.
 */
export function useWriteGuard(onCellChange: CellChangeHandler | undefined, readOnlyReason: string | null | undefined) {
  const [notice, setNotice] = useState<string | null>(null);
  const refused = !!onCellChange && !!readOnlyReason;
  const mayWrite = useCallback(() => {
    if (refused) setNotice(readOnlyReason!);
    return !refused;
  }, [refused, readOnlyReason]);
  return { notice, mayWrite };
}

export function useCellEditing(data: ResultTable, rows: ResultTable, write: CellWrite, mayWrite: () => boolean) {
  const [editing, setEditing] = useState<CellRef | null>(null);
  const [text, setText] = useState('');

  // A new result ends the edit.
  const lastData = useRef(data);
  useEffect(() => {
    if (lastData.current === data) return;
    lastData.current = data;
    setEditing(null);
  }, [data]);

  const start = (pos: number, column: string) => {
    if (!mayWrite()) return;
    setEditing({ pos, column });
    setText(shownText(rows.value(pos, column)));
  };
  /** Ends the edit, writing the text when it differs from what the cell shows. */
  const commit = () => {
    if (!editing) return;
    const { pos, column } = editing;
    setEditing(null);
    if (text === shownText(rows.value(pos, column))) return;
    void write(pos, column, text);
  };
  const cancel = () => setEditing(null);

  return { editing, text, setText, start, commit, cancel };
}
