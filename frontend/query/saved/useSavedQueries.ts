import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../deps';
import {
  loadSavedQueries,
  matchesSavedQuery,
  readSavedQueryCache,
  SAVED_QUERIES_EVENT,
  savedQueryEventConcerns,
  type SavedQueryRecord,
} from './savedQueryStore';

/** The saved queries of a database (and connection), reloaded whenever a change concerns them. */
export function useSavedQueries(database?: string, connectionId?: string) {
  const [queries, setQueries] = useState<SavedQueryRecord[]>(() =>
    readSavedQueryCache().filter((q) => matchesSavedQuery(q, database, connectionId)),
  );
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);

  const reload = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const list = await loadSavedQueries(backendApi, database, connectionId);
      if (mine === seq.current) setQueries(list);
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [database, connectionId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  useEffect(() => {
    const onChange = (e: Event) => {
      const detail = (e as CustomEvent<{ database?: string } | undefined>).detail;
      if (savedQueryEventConcerns(detail?.database, database)) void reload();
    };
    window.addEventListener(SAVED_QUERIES_EVENT, onChange);
    return () => window.removeEventListener(SAVED_QUERIES_EVENT, onChange);
  }, [database, reload]);

  return { queries, loading, reload };
}
