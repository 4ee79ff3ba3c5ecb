// A result grid's rows: a copy of the result that edits change (with its search and sort caches), the
// cells edited so far, and the writes that change a cell and put it back when the owner refuses.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { formatResultCell, valueText, type GridRow } from './gridPipeline';
import { ResultIndex } from './resultIndex';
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
  data: readonly GridRow[],
  fields: readonly GridField[],
  onCellChange: CellChangeHandler | undefined,
) {
  // The rows and their caches, replaced together.
  const decimals = useMemo(() => decimalColumns(fields), [fields]);
  const [model, setModel] = useState(() => new ResultIndex(data.slice(), undefined, decimals));
  const [edited, setEdited] = useState<Set<string>>(() => new Set());
  const rows = model.rows;

  // New data: a fresh copy, no edits.
  const lastData = useRef(data);
  useEffect(() => {
    if (lastData.current === data) return;
    lastData.current = data;
    setModel(new ResultIndex(data.slice(), undefined, decimals));
    setEdited(new Set());
  }, [data, decimals]);

  const columns = useMemo(() => {
    if (fields.length > 0) return fields.map((f) => f.name);
    return rows.length > 0 ? Object.keys(rows[0]) : [];
  }, [fields, rows]);
  const columnTypes = useMemo(() => {
    const m = new Map<string, string>();
    for (const f of fields) if (f.name && f.columnType) m.set(f.name, f.columnType.toUpperCase());
    return m;
  }, [fields]);

  const cellText = useCallback(
    (pos: number, column: string) => formatResultCell(rows[pos]?.[column], column, columnTypes.get(column)),
    [rows, columnTypes],
  );

  const write: CellWrite = useCallback(
    async (pos, column, value, options) => {
      const oldRow = rows[pos];
      const oldValue = oldRow[column];
      const key = cellKey(pos, column);
      const put = (v: unknown) =>
        setModel((m) => {
          const next = m.rows.slice();
          next[pos] = { ...next[pos], [column]: v };
          return m.withEdit(next, column);
        });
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
      const original = data[pos]?.[column];
      const value = original === null || original === undefined ? null : valueText(original);
      void write(pos, column, value, { exact: true }).then(() => setEdited((s) => without(s, cellKey(pos, column))));
    },
    [data, write],
  );

  return { model, columns, cellText, edited, write, revert };
}
