// What the query area offers the other areas.
export { default as ResultsGrid } from './results/ResultsGrid';
export { SavedQueryContextMenu, SavedQueryItem, type SavedQueryMenuState } from './saved/SavedQueryItem';
export { sqlCompletionSource } from './editor/completion';
export type { GridRow } from './results/gridPipeline';
export { shownRowsText } from './run/runFlow';
export {
  type SavedQueryRecord,
  duplicateStoredQuery,
  removeSavedQuery,
  renameStoredQuery,
} from './saved/savedQueryStore';
export { useCompletionData } from './editor/useCompletionData';
export { useSavedQueries } from './saved/useSavedQueries';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadQueryEditor = () => import('./editor/QueryEditor');
export const loadSpotlightSqlRunner = () => import('./spotlight/SpotlightSqlRunner');
