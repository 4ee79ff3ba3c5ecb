// What the query area offers the other areas.
export { default as ResultsGrid } from './ResultsGrid';
export { SavedQueryContextMenu, SavedQueryItem, type SavedQueryMenuState } from './SavedQueryItem';
export { sqlCompletionSource } from './completion';
export type { GridRow } from './gridPipeline';
export { shownRowsText } from './runFlow';
export { type SavedQueryRecord, duplicateStoredQuery, removeSavedQuery, renameStoredQuery } from './savedQueryStore';
export { useCompletionData } from './useCompletionData';
export { useSavedQueries } from './useSavedQueries';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadQueryEditor = () => import('./QueryEditor');
export const loadSpotlightSqlRunner = () => import('./SpotlightSqlRunner');
