// The client-side table of a result: search, column filters, sort, pages of 50, copy, paste and edit.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  ChevronFirst,
  ChevronLast,
  ChevronLeft,
  ChevronRight,
  ArrowDown,
  ArrowUp,
  ArrowUpDown,
  Filter,
  RotateCcw,
  FileSpreadsheet,
  FileText,
  Braces,
  Lock,
} from 'lucide-react';
import {
  filterPositions,
  formatResultCell,
  PAGE_SIZE,
  pageCount,
  pageSlice,
  valueText,
  type ColumnFilter,
  type GridRow,
  type SortDir,
} from './gridPipeline';
import { ResultIndex } from './resultIndex';
import ColumnFilterPopup from './ColumnFilterPopup';
import JsonViewerModal from './JsonViewerModal';
import { buildCsv, buildJson, buildXlsx, exportBaseName, isJsonCellText } from './exports';
import { hideLoader, pickSaveTarget, showError, showLoader, showToast, useVirtualRows } from './deps';

export const ROW_HEIGHT = 28;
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

/** Runs `step` in idle time until it answers false; the returned function stops it. */
function whenIdle(step: () => boolean): () => void {
  const idle = typeof window.requestIdleCallback === 'function';
  let handle = 0;
  const next = () => {
    handle = idle ? window.requestIdleCallback(run, { timeout: 2000 }) : window.setTimeout(run, 200);
  };
  const run = () => {
    if (step()) next();
  };
  next();
  return () => (idle ? window.cancelIdleCallback(handle) : window.clearTimeout(handle));
}

interface CellRef {
  pos: number;
  column: string;
}
const cellKey = (pos: number, column: string) => `${pos}\u0000${column}`;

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

  // The search text is built a column a task while the page is idle, so the first search finds it ready.
  useEffect(() => whenIdle(() => model.warmSearch()), [model]);

  const searched = useMemo(() => model.search(appliedSearch), [model, appliedSearch]);
  const filtered = useMemo(() => filterPositions(rows, searched, filters), [rows, searched, filters]);
  const sorted = useMemo(() => model.sort(filtered, sortCol, sortDir), [model, filtered, sortCol, sortDir]);
  const pages = pageCount(sorted.length);
  const { page: shownPage, items: pagePositions } = useMemo(() => pageSlice(sorted, page), [sorted, page]);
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

  const exportRows = async (format: 'xlsx' | 'csv' | 'json') => {
    if (rows.length === 0) return;
    const list = sorted.map((i) => rows[i]);
    const spec = {
      xlsx: {
        ext: 'xlsx',
        mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
        title: 'Exporting to Excel...',
        message: `Preparing ${tableName || 'Query Results'}...`,
        ok: 'Excel saved: ',
        err: 'Excel export error: ',
      },
      csv: {
        ext: 'csv',
        mime: 'text/csv',
        title: 'Exporting to CSV...',
        message: `Generating CSV for ${list.length} row(s)...`,
        ok: 'CSV saved: ',
        err: 'CSV export error: ',
      },
      json: {
        ext: 'json',
        mime: 'application/json',
        title: 'Exporting to JSON...',
        message: `Formatting JSON for ${list.length} row(s)...`,
        ok: 'JSON saved: ',
        err: 'JSON export error: ',
      },
    }[format];
    let target;
    try {
      target = await pickSaveTarget(exportBaseName(tableName, Date.now()), spec.ext, spec.mime);
    } catch (err) {
      showError(spec.err + (err instanceof Error ? err.message : String(err)), 'Export Error');
      return;
    }
    if (!target) return;
    showLoader(spec.title, spec.message);
    try {
      if (format === 'xlsx') await target.writeBinary(await buildXlsx(columns, list, tableName));
      else await target.writeText(format === 'csv' ? buildCsv(columns, list) : buildJson(list));
      showToast(spec.ok + target.filename, 'success');
    } catch (err) {
      showError(spec.err + (err instanceof Error ? err.message : String(err)), 'Export Error');
    } finally {
      hideLoader();
    }
  };

  if (rows.length === 0) {
    return <div className="p-4 text-sm text-[var(--text-muted)]">No rows returned or empty result set.</div>;
  }

  const btn = 'rounded px-1.5 py-0.5 hover:bg-[var(--bg-hover)] disabled:opacity-40';
  const drawn = pagePositions.slice(win.start, win.end);
  const firstIndex = (shownPage - 1) * PAGE_SIZE;
  return (
    <div ref={root} className="flex h-full min-h-0 flex-col text-xs text-[var(--text-main)]" data-testid="results-grid">
      <div className="flex flex-wrap items-center gap-2 border-b border-[var(--border)] bg-[var(--bg-subbar)] px-2 py-1">
        <input
          className="w-56 rounded border border-[var(--border)] bg-transparent px-2 py-0.5"
          placeholder="Search in results..."
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
        <span data-testid="grid-showing">
          Showing {pagePositions.length} of {sorted.length} rows{duration !== undefined ? ` (${duration} ms)` : ''}
        </span>
        {filters.size > 0 && (
          <span className="rounded bg-[var(--blue-bg)] px-1.5 text-[var(--blue)]">
            {filters.size} filter{filters.size > 1 ? 's' : ''} active{' '}
            <button
              title="Clear all column filters"
              className="underline"
              onClick={() => {
                setFilters(new Map());
                setSearch('');
                setAppliedSearch('');
                setPage(1);
              }}
            >
              Clear
            </button>
          </span>
        )}
        {edited.size > 0 && (
          <span className="rounded bg-amber-500/20 px-1.5 text-amber-600">{edited.size} cell(s) edited</span>
        )}
        {onCellChange && readOnlyReason && (
          <span
            className="flex items-center gap-1 text-[var(--text-muted)]"
            title={readOnlyReason}
            data-testid="grid-readonly"
          >
            <Lock size={11} /> Read-only
          </span>
        )}
        {notice && (
          <span className="text-amber-600" data-testid="grid-notice">
            {notice}
          </span>
        )}
        <div className="ml-auto flex items-center gap-1">
          <button className={btn} title="Download as Microsoft Excel (.xlsx)" onClick={() => void exportRows('xlsx')}>
            <FileSpreadsheet size={12} className="inline" /> Excel
          </button>
          <button className={btn} title="Export to CSV" onClick={() => void exportRows('csv')}>
            <FileText size={12} className="inline" /> CSV
          </button>
          <button className={btn} title="Export to JSON" onClick={() => void exportRows('json')}>
            <Braces size={12} className="inline" /> JSON
          </button>
          <button className={btn} title="First Page" disabled={shownPage <= 1} onClick={() => setPage(1)}>
            <ChevronFirst size={12} />
          </button>
          <button
            className={btn}
            title="Previous Page"
            disabled={shownPage <= 1}
            onClick={() => setPage(shownPage - 1)}
          >
            <ChevronLeft size={12} />
          </button>
          <span data-testid="grid-page">
            {shownPage} / {pages}
          </span>
          <button
            className={btn}
            title="Next Page"
            disabled={shownPage >= pages}
            onClick={() => setPage(shownPage + 1)}
          >
            <ChevronRight size={12} />
          </button>
          <button className={btn} title="Last Page" disabled={shownPage >= pages} onClick={() => setPage(pages)}>
            <ChevronLast size={12} />
          </button>
        </div>
      </div>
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
              <tr key={pos} style={{ height: ROW_HEIGHT }} className="odd:bg-[var(--bg-card)]" data-row-position={pos}>
                <td className="border-r border-[var(--border-light)] px-2 text-right text-[var(--text-muted)]">
                  {firstIndex + win.start + k + 1}
                </td>
                {columns.map((c) => {
                  const key = cellKey(pos, c);
                  const v = rows[pos][c];
                  const isEditing = editing?.pos === pos && editing.column === c;
                  const isSel = selected?.pos === pos && selected.column === c;
                  const isEdited = edited.has(key);
                  return (
                    <td
                      key={c}
                      className={`max-w-[300px] cursor-default truncate border-r border-[var(--border-light)] px-2 ${isSel ? 'outline outline-1 outline-[var(--blue)]' : ''} ${isEdited ? 'bg-amber-500/20' : ''}`}
                      title="Click to select/copy (Ctrl+C) • Double-click to EDIT"
                      onClick={() => {
                        setSelected({ pos, column: c });
                        void copyText(cellText(pos, c), key);
                      }}
                      onDoubleClick={() => startEdit(pos, c)}
                    >
                      {isEditing ? (
                        <input
                          autoFocus
                          className="w-full bg-[var(--bg-window)] px-1 outline outline-1 outline-[var(--blue)]"
                          value={editText}
                          onFocus={(e) => e.currentTarget.select()}
                          onChange={(e) => setEditText(e.target.value)}
                          onBlur={commitEdit}
                          onKeyDown={(e) => {
                            if (e.key === 'Enter') commitEdit();
                            else if (e.key === 'Escape') setEditing(null);
                          }}
                        />
                      ) : (
                        <span className="flex items-center gap-1">
                          {isJsonCellText(v) && (
                            <button
                              title="Open formatted JSON Viewer"
                              className="rounded bg-[var(--blue-bg)] px-1 text-[10px] text-[var(--blue)]"
                              onClick={(e) => {
                                e.stopPropagation();
                                setJsonTarget({ column: c, raw: v as string });
                              }}
                            >
                              JSON
                            </button>
                          )}
                          {v === null || v === undefined ? (
                            <span className="italic text-amber-600">NULL</span>
                          ) : (
                            <span className="truncate">{cellText(pos, c)}</span>
                          )}
                          {copied === key && (
                            <span className="rounded bg-[var(--green)] px-1 text-[10px] text-white">Copied</span>
                          )}
                          {isEdited && (writable || !onCellChange) && (
                            <button
                              title="Revert change"
                              onClick={(e) => {
                                e.stopPropagation();
                                revert(pos, c);
                              }}
                            >
                              <RotateCcw size={10} />
                            </button>
                          )}
                        </span>
                      )}
                    </td>
                  );
                })}
              </tr>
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
