// The order a result grid draws its rows in: the search, the column filters, the sort (shown from its head
// while the column's rank is built in idle time) and the page.
import { useEffect, useMemo, useState } from 'react';
import { filterPositions, PAGE_SIZE, pageCount, pageOf, type ColumnFilter, type SortDir } from './gridPipeline';
import { HEAD_ROWS, type ResultIndex } from './resultIndex';
import { whenIdle } from '../run/whenIdle';

export function useGridOrder(
  model: ResultIndex,
  appliedSearch: string,
  filters: Map<string, ColumnFilter>,
  sortCol: string | null,
  sortDir: SortDir,
  page: number,
) {
  const rows = model.table;
  /** Counts sort ranks built for a sort shown from its head, so the whole order then replaces the head. */
  const [, setRanksBuilt] = useState(0);
  // The search texts (a column a task), then the sort ranks (slices of rows) are built while the page is
  // idle, so the first search or sort finds them ready.
  useEffect(() => whenIdle((hasTime) => model.warmSearch(hasTime) || model.warmSort(hasTime)), [model]);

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
  return { filtered, sorted, total, pages, shownPage, pagePositions };
}
