// A result grid's column filters and sort, and the column whose filter popup is open (and whether the
// keyboard opened it: then the popup takes the focus and gives it back to the grid when it closes).
import { useCallback, useState } from 'react';
import type { ColumnFilter, SortDir } from './gridPipeline';

export function useGridFilters() {
  const [filters, setFilters] = useState<Map<string, ColumnFilter>>(() => new Map());
  const [popup, setPopupState] = useState<{ column: string; byKey: boolean } | null>(null);
  const setPopup = useCallback(
    (column: string | null, byKey = false) => setPopupState(column === null ? null : { column, byKey }),
    [],
  );

  /** Sets a column's filter; null removes it. */
  const applyFilter = useCallback((column: string, filter: ColumnFilter | null) => {
    setFilters((m) => {
      const n = new Map(m);
      if (filter) n.set(column, filter);
      else n.delete(column);
      return n;
    });
  }, []);
  const clearFilters = useCallback(() => setFilters(new Map()), []);

  return {
    filters,
    applyFilter,
    clearFilters,
    popup: popup?.column ?? null,
    popupByKey: popup?.byKey ?? false,
    setPopup,
  };
}

export function useGridSort() {
  const [column, setColumn] = useState<string | null>(null);
  const [dir, setDir] = useState<SortDir>('asc');

  /** A heading's sort: ascending, then descending, then none. */
  const toggle = useCallback(
    (c: string) => {
      if (column !== c) {
        setColumn(c);
        setDir('asc');
      } else if (dir === 'asc') setDir('desc');
      else setColumn(null);
    },
    [column, dir],
  );
  const sortBy = useCallback((c: string, d: SortDir) => {
    setColumn(c);
    setDir(d);
  }, []);

  return { column, dir, toggle, sortBy };
}
