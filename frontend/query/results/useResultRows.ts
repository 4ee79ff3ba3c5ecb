// A result grid's rows: a table over the result that edits change (with its search and sort caches), the
// cells edited so far, and the writes that change a cell and put it back when the owner refuses.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { formatResultCell, valueText } from './gridPipeline';
import { ResultIndex } from './resultIndex';
import { asTable, type ResultRows } from '../reply/resultTable';
import { cellKey } from './ResultsGridRow';
import type { CellChangeHandler, CellWrite, GridField } from './gridTypes';

/** The result's columns of a decimal type (their exact-text values sort as numbers). */
export function decimalColumns(fields: readonly GridField[]): ReadonlySet<string> {
  return new Set(fields.filter((f) => /^(NUMERIC|DECIMAL|NEWDECIMAL)\b/i.test(f.columnType ?? '')).map((f) => f.name));
}

const without = (s: Set<string>, key: string) => {
  const n = new Set(s);
  n.delete(key);
  return n;
};

export function useResultRows(
  data: ResultRows,
  fields: readonly GridField[],
  onCellChange: CellChangeHandler | undefined,
) {
  // The result as it came (edits make new tables over it, never change it).
  const original = useMemo(() => asTable(data), [data]);
  // The rows and their caches, replaced together.
  const decimals = useMemo(() => decimalColumns(fields), [fields]);
  const [model, setModel] = useState(() => new ResultIndex(original, undefined, decimals));
  const [edited, setEdited] = useState<Set<string>>(() => new Set());
  const rows = model.table;

  // New data: a fresh table, no edits.
  const lastData = useRef(original);
  useEffect(() => {
    if (lastData.current === original) return;
    lastData.current = original;
    setModel(new ResultIndex(original, undefined, decimals));
    setEdited(new Set());
  }, [original, decimals]);

  const columns = useMemo(() => {
    if (fields.length > 0) return fields.map((f) => f.name);
    return rows.length > 0 ? Object.keys(rows.row(0)) : [];
  }, [fields, rows]);
  const columnTypes = useMemo(() => {
    const m = new Map<string, string>();
    for (const f of fields) if (f.name && f.columnType) m.set(f.name, f.columnType.toUpperCase());
    return m;
  }, [fields]);

  const cellText = useCallback(
    (pos: number, column: string) => formatResultCell(rows.value(pos, column), column, columnTypes.get(column)),
    [rows, columnTypes],
  );

  const write: CellWrite = useCallback(
    async (pos, column, value, options) => {
      const oldRow = rows.row(pos);
      const oldValue = oldRow[column];
      const key = cellKey(pos, column);
      const put = (v: unknown) => setModel((m) => m.withEdit(m.table.withValue(pos, column, v), column));
      put(value);
      setEdited((s) => new Set(s).add(key));
      if (!onCellChange) return;
      let ok: boolean | void;
      try {
        ok = await (options
          ? onCellChange(pos, column, value, oldRow, options)
          : onCellChange(pos, column, value, oldRow));
      } catch {
        ok = false;
      }
      if (ok === false) {
        put(oldValue);
        setEdited((s) => without(s, key));
      }
    },
    [rows, onCellChange],
  );

  /** Writes back the value the result brought, exactly as it was read, and drops the cell's edit mark. */
  const revert = useCallback(
    (pos: number, column: string) => {
      const was = original.value(pos, column);
      const value = was === null || was === undefined ? null : valueText(was);
      void write(pos, column, value, { exact: true }).then(() => setEdited((s) => without(s, cellKey(pos, column))));
    },
    [original, write],
  );

  return { model, original, columns, cellText, edited, write, revert };
}
