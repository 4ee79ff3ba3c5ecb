// A result grid's search box: the text as typed, and the text the rows are searched for, which follows
// the typing once it pauses.
import { useCallback, useEffect, useState } from 'react';

export const SEARCH_DEBOUNCE_MS = 150;

export function useGridSearch() {
  const [text, setText] = useState('');
  const [applied, setApplied] = useState('');

  useEffect(() => {
    if (text === applied) return;
    const t = setTimeout(() => setApplied(text), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [text, applied]);

  /** Empties the box and the search at once. */
  const clear = useCallback(() => {
    setText('');
    setApplied('');
  }, []);

  return { text, applied, setText, clear };
}
