// The client-side table of a result: search, column filters, sort, pages of 50, copy, paste and edit.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowDown, ArrowUp, ArrowUpDown, Filter } from 'lucide-react';
import {
  filterPositions,
  formatResultCell,
  PAGE_SIZE,
  pageCount,
  pageOf,
  valueText,
  type ColumnFilter,
  type GridRow,
  type SortDir,
} from './gridPipeline';
import { HEAD_ROWS, ResultIndex } from './resultIndex';
import ColumnFilterPopup from './ColumnFilterPopup';
import JsonViewerModal from './JsonViewerModal';
import ResultsGridBar from './ResultsGridBar';
import ResultsGridRow, { cellKey, ROW_HEIGHT, type RowActions } from './ResultsGridRow';
import { exportResultRows, type ExportFormat } from './exportResult';
import { useVirtualRows } from './deps';

export { ROW_HEIGHT };
export const SEARCH_DEBOUNCE_MS = 150;

export interface GridField {
  name: string;
  columnType?: string;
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

interface Props {
  data: readonly GridRow[];
  fields?: readonly GridField[];
  duration?: number;
  onCellChange?: CellChangeHandler;
  /** When set, cells cannot be edited and the grid says why. */
  readOnlyReason?: string | null;
  tableName?: string | null;
  isDark?: boolean;
  /** Window keys (copy, paste) act only while the grid's tab is the visible one. */
  isActive?: boolean;
}

function isEditableTarget(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return (
    tag === 'INPUT' ||
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    (el as HTMLElement).isContentEditable ||
    !!el.closest('.cm-editor')
  );
}

/**
 * Runs `step` in idle time until it answers false; the returned function stops it. `step` is told
 * whether the idle period still has time for more.
 */
function whenIdle(step: (hasTime: () => boolean) => boolean): () => void {
  const idle = typeof window.requestIdleCallback === 'function';
  let handle = 0;
  const next = () => {
    handle = idle ? window.requestIdleCallback(run, { timeout: 2000 }) : window.setTimeout(run, 200);
  };
  const run = (deadline?: IdleDeadline) => {
    const hasTime = () => !!deadline && !deadline.didTimeout && deadline.timeRemaining() > 2;
    if (step(hasTime)) next();
  };
  next();
  return () => (idle ? window.cancelIdleCallback(handle) : window.clearTimeout(handle));
}

interface CellRef {
  pos: number;
  column: string;
}

function ResultsGrid({ data, fields = [], duration, onCellChange, readOnlyReason, tableName, isActive = true }: Props) {
  // The rows (a copy that edits change) and their search and sort caches, replaced together.
  const [model, setModel] = useState(() => new ResultIndex(data.slice()));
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
  /** Counts sort ranks built for a sort shown from its head, so the whole order then replaces the head. */
  const [, setRanksBuilt] = useState(0);
  const root = useRef<HTMLDivElement>(null);

  // New data: a fresh copy, no edits.
  const lastData = useRef(data);
  useEffect(() => {
    if (lastData.current === data) return;
    lastData.current = data;
    setModel(new ResultIndex(data.slice()));
    setEdited(new Set());
    setEditing(null);
  }, [data]);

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

  // The search texts (a column a task), then the sort ranks (slices of rows) are built while the page is
  // idle, so the first search or sort finds them ready.
  useEffect(() => whenIdle((hasTime) => model.warmSearch() || model.warmSort(hasTime)), [model]);

  const searched = useMemo(() => model.search(appliedSearch), [model, appliedSearch]);
  const filtered = useMemo(() => filterPositions(rows, searched, filters), [rows, searched, filters]);
  const total = filtered.length;
  const pages = pageCount(total);
  const shownPage = pageOf(total, page);
  // A sort whose column has no rank yet is shown from its head (the rows up to the shown page, found in
  // one pass), and its rank is built next in idle time; then the whole order takes over, the same rows.
  const headCount = sortCol && !model.hasRank(sortCol) ? shownPage * PAGE_SIZE : 0;
  const fromHead = headCount > 0 && headCount <= HEAD_ROWS;
  const sorted = useMemo(
    () => (fromHead ? null : model.sort(filtered, sortCol, sortDir)),
    [model, filtered, sortCol, sortDir, fromHead],
  );
  const head = useMemo(
    () => (fromHead ? model.sortHead(filtered, sortCol, sortDir, headCount) : null),
    [model, filtered, sortCol, sortDir, fromHead, headCount],
  );
  const ordered = sorted ?? head!;
  const pagePositions = useMemo(
    () => ordered.slice((shownPage - 1) * PAGE_SIZE, shownPage * PAGE_SIZE),
    [ordered, shownPage],
  );
  useEffect(() => {
    if (!fromHead || !sortCol) return;
    return whenIdle((hasTime) => {
      if (!model.buildRank(sortCol, hasTime)) return true;
      setRanksBuilt((n) => n + 1);
      return false;
    });
  }, [model, sortCol, fromHead]);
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

  // Window copy and paste while this grid is the visible one.
  useEffect(() => {
    if (!isActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return;
      const k = e.key.toLowerCase();
      if (k !== 'c' && k !== 'v') return;
      if (!selected || editing || isEditableTarget(document.activeElement)) return;
      if (!root.current || root.current.offsetParent === null) return;
      if (k === 'c') {
        const v = rows[selected.pos]?.[selected.column];
        void copyText(
          v === null || v === undefined ? '' : cellText(selected.pos, selected.column),
          cellKey(selected.pos, selected.column),
        );
        return;
      }
      if (onCellChange && readOnlyReason) {
        refuse();
        return;
      }
      const target = selected;
      navigator.clipboard
        .readText()
        .then((text) => applyValue(target.pos, target.column, text))
        .catch((err) => console.warn('Clipboard read error:', err));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isActive, selected, editing, rows, cellText, copyText, applyValue, onCellChange, readOnlyReason, refuse]);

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

  if (rows.length === 0) {
    return <div className="p-4 text-sm text-[var(--text-muted)]">No rows returned or empty result set.</div>;
  }

  // The cell showing "Copied", split back into its position and column.
  const copiedAt = copied ? copied.indexOf('\u0000') : -1;
  const copiedPos = copiedAt >= 0 ? Number(copied!.slice(0, copiedAt)) : -1;
  const copiedColumn = copiedAt >= 0 ? copied!.slice(copiedAt + 1) : null;
  const drawn = pagePositions.slice(win.start, win.end);
  const firstIndex = (shownPage - 1) * PAGE_SIZE;
  return (
    <div ref={root} className="flex h-full min-h-0 flex-col text-xs text-[var(--text-main)]" data-testid="results-grid">
      <ResultsGridBar
        search={search}
        onSearch={(text) => {
          setSearch(text);
          setPage(1);
        }}
        shownCount={pagePositions.length}
        totalCount={total}
        duration={duration}
        filterCount={filters.size}
        onClearFilters={() => {
          setFilters(new Map());
          setSearch('');
          setAppliedSearch('');
          setPage(1);
        }}
        editedCount={edited.size}
        readOnlyReason={onCellChange ? readOnlyReason : null}
        notice={notice}
        onExport={exportRows}
        page={shownPage}
        pages={pages}
        onPage={setPage}
      />
      <div ref={vw.ref} className="min-h-0 flex-1 overflow-auto">
        <table className="border-collapse font-mono" style={{ minWidth: '100%' }}>
          <thead className="sticky top-0 z-10 bg-[var(--bg-toolbar)]">
            <tr>
              <th className="border-b border-r border-[var(--border)] px-2 text-right text-[var(--text-muted)]">#</th>
              {columns.map((c) => (
                <th
                  key={c}
                  className={`relative border-b border-r border-[var(--border)] px-2 py-1 text-left font-semibold ${filters.has(c) ? 'bg-[var(--blue-bg)]' : ''}`}
                >
                  <div className="flex items-center gap-1">
                    <button title={`Sort by ${c}`} className="flex items-center gap-1" onClick={() => toggleSort(c)}>
                      <span>{c}</span>
                      {sortCol === c ? (
                        sortDir === 'asc' ? (
                          <ArrowUp size={11} />
                        ) : (
                          <ArrowDown size={11} />
                        )
                      ) : (
                        <ArrowUpDown size={11} className="opacity-40" />
                      )}
                    </button>
                    <button
                      title={`Filter column: ${c}`}
                      className={filters.has(c) ? 'text-[var(--blue)]' : 'opacity-50'}
                      onClick={(e) => {
                        e.stopPropagation();
                        setPopup(popup === c ? null : c);
                      }}
                    >
                      <Filter size={11} />
                    </button>
                  </div>
                  {popup === c && (
                    <ColumnFilterPopup
                      column={c}
                      data={rows}
                      currentFilter={filters.get(c)}
                      sortCol={sortCol}
                      sortDir={sortDir}
                      onApplyFilter={(col, f) => {
                        setFilters((m) => {
                          const n = new Map(m);
                          if (f) n.set(col, f);
                          else n.delete(col);
                          return n;
                        });
                        setPage(1);
                      }}
                      onSort={(col, dir) => {
                        setSortCol(col);
                        setSortDir(dir);
                      }}
                      onClose={() => setPopup(null)}
                    />
                  )}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {win.top > 0 && <tr style={{ height: win.top }} />}
            {drawn.map((pos, k) => (
              <ResultsGridRow
                key={pos}
                pos={pos}
                number={firstIndex + win.start + k + 1}
                row={rows[pos]}
                columns={columns}
                cellText={cellText}
                selectedColumn={selected?.pos === pos ? selected.column : null}
                editingColumn={editing?.pos === pos ? editing.column : null}
                copiedColumn={copiedPos === pos ? copiedColumn : null}
                editText={editing?.pos === pos ? editText : ''}
                edited={edited}
                canRevert={writable || !onCellChange}
                actions={actions}
              />
            ))}
            {win.bottom > 0 && <tr style={{ height: win.bottom }} />}
          </tbody>
        </table>
      </div>
      {jsonTarget && (
        <JsonViewerModal
          isOpen
          columnName={jsonTarget.column}
          rawValue={jsonTarget.raw}
          onClose={() => setJsonTarget(null)}
        />
      )}
    </div>
  );
}

export default memo(ResultsGrid);
