// Writing edited result cells back: for the shown result set, check once whether its rows can be edited
// (one table, its key columns present; read through the table's structure) and turn a cell edit into
// an UPDATE run on the connection.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, escapeSqlText, noRowChangedError, quoteIdent, showError, type ConnectionProfile } from '../deps';
import { buildCellUpdate, checkEditable, readEditSource, resolvedSource, type EditCheck } from './cellWriter';
import { splitStatements } from '../run/statements';
import { errorText, resultSets, type RunReply } from '../run/runFlow';
import type { GridRow } from './gridPipeline';
import { rowColumns } from '../reply/resultTable';

interface CellWriterInput {
  result: RunReply | null;
  resultIdx: number;
  /** Counts runs: each run's sets are checked afresh. */
  runSerial: number;
  /** The text that was run. */
  runText: string;
  connection?: ConnectionProfile | null;
  database: string;
  /** A cell was written; `duration` as the service reported it. */
  onWritten: (duration: number | undefined) => void;
}

export function useCellWriter({
  result,
  resultIdx,
  runSerial,
  runText,
  connection,
  database,
  onWritten,
}: CellWriterInput) {
  const [editChecks, setEditChecks] = useState<Map<string, EditCheck>>(() => new Map());
  const written = useRef(onWritten);
  written.current = onWritten;
  const sets = resultSets(result);
  const setIdx = sets[resultIdx] ? resultIdx : 0;
  const checkKey = `${runSerial}:${setIdx}`;
  const currentCheck = editChecks.get(checkKey);
  useEffect(() => {
    if (!result || !connection || editChecks.has(checkKey)) return;
    const set = resultSets(result)[setIdx];
    if (!set?.rows?.length) return;
    const statements = splitStatements(runText, connection.type);
    const count = resultSets(result).length;
    const statement =
      statements.length === count ? statements[setIdx] : count === 1 && statements.length === 1 ? statements[0] : null;
    const read = statement ? readEditSource(statement) : null;
    // The table the engine found (a name without a schema may resolve outside the tab's schema).
    const source = read ? resolvedSource(read, set.fields) : null;
    const fieldNames = set.fields?.length ? set.fields.map((f) => f.name) : [...rowColumns(set.rows)];
    const conn = connection;
    let stale = false;
    const finish = (check: EditCheck) => {
      if (!stale) setEditChecks((m) => new Map(m).set(checkKey, check));
    };
    if (!source) {
      finish(checkEditable(null, fieldNames, null, database));
      return;
    }
    const db = source.database ?? database;
    backendApi
      .getTableStructure(conn, db, source.table)
      .then((r) =>
        finish(
          checkEditable(
            source,
            fieldNames,
            r?.success !== false && Array.isArray(r?.columns) ? r.columns : null,
            database,
          ),
        ),
      )
      .catch(() => finish(checkEditable(source, fieldNames, null, database)));
    return () => {
      stale = true;
    };
  }, [result, connection, database, runText, setIdx, checkKey, editChecks]);

  const readOnlyReason = !currentCheck
    ? 'Checking whether these rows can be edited…'
    : currentCheck.editable
      ? null
      : currentCheck.reason;

  const onCellChange = useCallback(
    async (
      _pos: number,
      column: string,
      value: string | null,
      oldRow: GridRow,
      options?: { exact?: boolean },
    ): Promise<boolean> => {
      const conn = connection;
      if (!conn || !currentCheck?.editable) return false;
      const built = buildCellUpdate(
        currentCheck.target,
        column,
        value,
        oldRow,
        quoteIdent,
        (v) => escapeSqlText(v, conn.type),
        options,
      );
      if ('error' in built) {
        showError(built.error, 'Update Cell Error');
        return false;
      }
      try {
        const r = await backendApi.executeRowWrite(conn, database, built.sql);
        const noRow = noRowChangedError(r, 'update');
        if (noRow) {
          showError(noRow, 'Update Cell Error');
          return false;
        }
        if (r?.success) {
          written.current(r.duration);
          return true;
        }
        showError(r?.error || 'Failed updating row', 'Update Cell Error');
        return false;
      } catch (err) {
        showError(errorText(err, 'Database error occurred'), 'Update Cell Error');
        return false;
      }
    },
    [connection, database, currentCheck],
  );

  const clearChecks = useCallback(() => setEditChecks(new Map()), []);
  return { readOnlyReason, onCellChange, clearChecks };
}
