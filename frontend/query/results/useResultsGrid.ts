// A result grid's state: the rows and their edits, the search, filters, sort and page that pick the
// rows drawn, the selection, the cell being edited, and window copy and paste.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { formatResultCell, valueText, type ColumnFilter, type GridRow, type SortDir } from './gridPipeline';
import { ResultIndex } from './resultIndex';
import { cellKey, ROW_HEIGHT, type RowActions } from './ResultsGridRow';
import { exportResultRows, type ExportFormat } from './exportResult';
import { useVirtualRows } from '../deps';
import { useGridClipboard } from './useGridClipboard';
import { useGridOrder } from './useGridOrder';

export const SEARCH_DEBOUNCE_MS = 150;

export interface GridField {
  name: string;
  columnType?: string;
}

/** The result's columns of a decimal type (their exact-text values sort as numbers). */
export function decimalColumns(fields: readonly GridField[]): ReadonlySet<string> {
  return new Set(fields.filter((f) => /^(NUMERIC|DECIMAL|NEWDECIMAL)\b/i.test(f.columnType ?? '')).map((f) => f.name));
}

/**
 * Reports an edit. Answer false (or reject) when the change could not be written: the grid then
 * puts the old value back.
 */
export type CellChangeHandler = (
  rowPosition: number,
  column: string,
  newValue: string | null,
  oldRow: GridRow,
  /** `exact`: a revert, whose value must be written back exactly as it was read. */
  options?: { exact?: boolean },
) => Promise<boolean | void> | boolean | void;

export interface ResultsGridOptions {
  data: readonly GridRow[];
  fields: readonly GridField[];
  onCellChange?: CellChangeHandler;
  readOnlyReason?: string | null;
  tableName?: string | null;
  isActive: boolean;
}

export interface CellRef {
  pos: number;
  column: string;
}

export function useResultsGrid({
  data,
  fields,
  onCellChange,
  readOnlyReason,
  tableName,
  isActive,
}: ResultsGridOptions) {
  // The rows (a copy that edits change) and their search and sort caches, replaced together.
  const decimals = useMemo(() => decimalColumns(fields), [fields]);
  const [model, setModel] = useState(() => new ResultIndex(data.slice(), undefined, decimals));
  const rows = model.rows;
  const [search, setSearch] = useState('');
  const [appliedSearch, setAppliedSearch] = useState('');
  const [sortCol, setSortCol] = useState<string | null>(null);
  const [sortDir, setSortDir] = useState<SortDir>('asc');
  const [page, setPage] = useState(1);
  const [filters, setFilters] = useState<Map<string, ColumnFilter>>(() => new Map());
  const [popup, setPopup] = useState<string | null>(null);
  const [selected, setSelected] = useState<CellRef | null>(null);
  const [editing, setEditing] = useState<CellRef | null>(null);
  const [editText, setEditText] = useState('');
  const [edited, setEdited] = useState<Set<string>>(() => new Set());
  const [copied, setCopied] = useState<string | null>(null);
  const [jsonTarget, setJsonTarget] = useState<{ column: string; raw: string } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);

  // New data: a fresh copy, no edits.
  const lastData = useRef(data);
  useEffect(() => {
    if (lastData.current === data) return;
    lastData.current = data;
    setModel(new ResultIndex(data.slice(), undefined, decimals));
    setEdited(new Set());
    setEditing(null);
  }, [data, decimals]);

  useEffect(() => {
    if (search === appliedSearch) return;
    const t = setTimeout(() => {
      setAppliedSearch(search);
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [search, appliedSearch]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(null), 1200);
    return () => clearTimeout(t);
  }, [copied]);

  const columns = useMemo(() => {
    if (fields.length > 0) return fields.map((f) => f.name);
    return rows.length > 0 ? Object.keys(rows[0]) : [];
  }, [fields, rows]);
  const columnTypes = useMemo(() => {
    const m = new Map<string, string>();
    for (const f of fields) if (f.name && f.columnType) m.set(f.name, f.columnType.toUpperCase());
    return m;
  }, [fields]);

  const { filtered, sorted, total, pages, shownPage, pagePositions } = useGridOrder(
    model,
    appliedSearch,
    filters,
    sortCol,
    sortDir,
    page,
  );
  const vw = useVirtualRows({
    totalCount: pagePositions.length,
    rowHeight: ROW_HEIGHT,
    overscan: 10,
    listKey: shownPage,
  });
  const win = { start: vw.startIndex, end: vw.endIndex, top: vw.topSpacerHeight, bottom: vw.bottomSpacerHeight };

  const cellText = useCallback(
    (pos: number, column: string) => formatResultCell(rows[pos]?.[column], column, columnTypes.get(column)),
    [rows, columnTypes],
  );

  const copyText = useCallback(async (text: string, key: string) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (err) {
      console.warn('Clipboard write error:', err);
    }
    setCopied(key);
  }, []);

  const writable = !!onCellChange && !readOnlyReason;

  const applyValue = useCallback(
    async (pos: number, column: string, value: string | null, options?: { exact?: boolean }) => {
      const oldRow = rows[pos];
      const oldValue = oldRow[column];
      const key = cellKey(pos, column);
      setModel((m) => {
        const next = m.rows.slice();
        next[pos] = { ...next[pos], [column]: value };
        return m.withEdit(next, column);
      });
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
        setModel((m) => {
          const next = m.rows.slice();
          next[pos] = { ...next[pos], [column]: oldValue };
          return m.withEdit(next, column);
        });
        setEdited((s) => {
          const n = new Set(s);
          n.delete(key);
          return n;
        });
      }
    },
    [rows, onCellChange],
  );

  const refuse = useCallback(() => {
    if (readOnlyReason) setNotice(readOnlyReason);
  }, [readOnlyReason]);

  useGridClipboard({
    isActive,
    root,
    selected,
    editing,
    rows,
    cellText,
    copyText,
    applyValue,
    onCellChange,
    readOnlyReason,
    refuse,
  });

  const startEdit = (pos: number, column: string) => {
    if (onCellChange && readOnlyReason) {
      refuse();
      return;
    }
    const v = rows[pos][column];
    setEditing({ pos, column });
    setEditText(v === null || v === undefined ? '' : valueText(v));
  };
  const commitEdit = () => {
    if (!editing) return;
    const { pos, column } = editing;
    setEditing(null);
    const v = rows[pos][column];
    const before = v === null || v === undefined ? '' : valueText(v);
    if (editText === before) return;
    void applyValue(pos, column, editText);
  };
  const revert = (pos: number, column: string) => {
    const original = data[pos]?.[column];
    const value = original === null || original === undefined ? null : valueText(original);
    void applyValue(pos, column, value, { exact: true }).then(() =>
      setEdited((s) => {
        const n = new Set(s);
        n.delete(cellKey(pos, column));
        return n;
      }),
    );
  };

  const toggleSort = (column: string) => {
    if (sortCol !== column) {
      setSortCol(column);
      setSortDir('asc');
    } else if (sortDir === 'asc') setSortDir('desc');
    else setSortCol(null);
  };

  const exportRows = (format: ExportFormat) => {
    if (rows.length === 0) return;
    void exportResultRows(
      format,
      columns,
      (sorted ?? model.sort(filtered, sortCol, sortDir)).map((i) => rows[i]),
      tableName,
    );
  };

  // The rows' handlers, one object for the grid's life (rows are memoised), reading the latest state.
  const latest = useRef({ copyText, cellText, startEdit, commitEdit, revert });
  latest.current = { copyText, cellText, startEdit, commitEdit, revert };
  const actions = useRef<RowActions>({
    select: (pos, column) => {
      setSelected({ pos, column });
      void latest.current.copyText(latest.current.cellText(pos, column), cellKey(pos, column));
    },
    startEdit: (pos, column) => latest.current.startEdit(pos, column),
    changeEditText: (text) => setEditText(text),
    commitEdit: () => latest.current.commitEdit(),
    cancelEdit: () => setEditing(null),
    revert: (pos, column) => latest.current.revert(pos, column),
    openJson: (column, raw) => setJsonTarget({ column, raw }),
  }).current;

  // A filter chosen in a column's popup, and a sort chosen there.
  const applyFilter = (column: string, filter: ColumnFilter | null) => {
    setFilters((m) => {
      const n = new Map(m);
      if (filter) n.set(column, filter);
      else n.delete(column);
      return n;
    });
    setPage(1);
  };
  const sortBy = (column: string, dir: SortDir) => {
    setSortCol(column);
    setSortDir(dir);
  };

  return {
    rows,
    columns,
    search,
    setSearch,
    setAppliedSearch,
    sortCol,
    sortDir,
    toggleSort,
    sortBy,
    setPage,
    filters,
    setFilters,
    applyFilter,
    popup,
    setPopup,
    selected,
    editing,
    editText,
    edited,
    copied,
    jsonTarget,
    setJsonTarget,
    notice,
    root,
    total,
    pages,
    shownPage,
    pagePositions,
    vw,
    win,
    cellText,
    writable,
    exportRows,
    actions,
    /** Makes a cell the grid's active one (the keyboard's move: nothing is copied). */
    setSelected,
  };
}
