// The query tab's history list: read from local storage, each run added as it is reported. A full
// store is said once per tab.
import { useCallback, useState, type RefObject } from 'react';
import { showToast, type ConnectionProfile } from '../deps';
import { addHistoryEntry, readHistory, type QueryHistoryEntry } from '../editor/history';

export type HistoryRecord = Omit<QueryHistoryEntry, 'id' | 'time'>;

export function useQueryHistory(
  live: RefObject<{ connection?: ConnectionProfile | null }>,
  /** Set once local storage refused a write, so the warning shows once per tab. */
  quotaWarned: RefObject<boolean>,
) {
  const [history, setHistory] = useState<QueryHistoryEntry[]>(() => readHistory());

  const recordHistory = useCallback(
    (entry: HistoryRecord) => {
      const { list, stored } = addHistoryEntry(entry, undefined, live.current.connection?.type);
      setHistory(list);
      if (!stored && !quotaWarned.current) {
        quotaWarned.current = true;
        showToast('The query history could not be stored: local storage is full.', 'warning');
      }
    },
    [live, quotaWarned],
  );

  return { history, setHistory, recordHistory };
}
