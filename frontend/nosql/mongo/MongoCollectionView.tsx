// The MongoDB collection browser tab: filter and sort texts, JSON cards or a table, paging over skip,
// the document editor and the index list. All MongoDB work is done by the service.
import { ChevronLeft, ChevronRight, ListTree, Loader2, Plus, RefreshCw, Search } from 'lucide-react';
import type { ConnectionProfile } from '../deps';
import { PAGE_SIZES, counterText, hasNextPage, previousSkip } from './mongoModel';
import { MONGO_BUTTON as button, MongoDocumentEditor, MongoIndexList } from './MongoDialogs';
import { MongoDocuments } from './MongoDocuments';
import { useMongoCollection } from './useMongoCollection';

export interface MongoCollectionViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  collection?: string;
  theme?: 'light' | 'dark';
  onShowNotification?: (message: string, kind: 'error' | 'success') => void;
}

export function MongoCollectionView({
  connection,
  database = '',
  collection = '',
  theme = 'light',
  onShowNotification,
}: MongoCollectionViewProps) {
  const state = useMongoCollection(connection, database, collection, onShowNotification);

  return (
    <div
      className="flex h-full w-full flex-col bg-[var(--bg-window)] text-[var(--text-main)]"
      data-testid="mongo-collection-view"
    >
      <div className="flex flex-col gap-2 border-b border-[var(--border)] bg-[var(--bg-toolbar)] p-2 text-[12px]">
        <div className="flex flex-wrap items-center gap-2">
          <span
            className="rounded bg-[#10b981] px-2 py-0.5 font-semibold text-white"
            data-testid="mongo-collection-badge"
          >
            {collection}
          </span>
          <label className="flex items-center gap-1">
            Filter:
            <input
              className="form-input w-[260px] font-mono"
              value={state.query.filterText}
              placeholder='{ "status": "active" }'
              aria-label="Filter"
              onChange={(e) => state.query.setFilterText(e.target.value)}
              onKeyDown={state.query.onEnter}
            />
          </label>
          <label className="flex items-center gap-1">
            Sort:
            <input
              className="form-input w-[160px] font-mono"
              value={state.query.sortText}
              placeholder='{ "_id": -1 }'
              aria-label="Sort"
              onChange={(e) => state.query.setSortText(e.target.value)}
              onKeyDown={state.query.onEnter}
            />
          </label>
          <button
            type="button"
            className={`${button} primary`}
            disabled={state.results.loading}
            onClick={() => void state.results.load()}
          >
            {state.results.loading ? <Loader2 size={12} className="animate-spin" /> : <Search size={12} />} Find
          </button>
          <button type="button" className={button} onClick={state.edits.openInsert}>
            <Plus size={12} /> Insert Document
          </button>
          <button type="button" className={button} onClick={() => void state.indexes.openIndexes()}>
            <ListTree size={12} /> Indexes
          </button>
          <button
            type="button"
            className={`${button} icon-only`}
            title="Refresh Documents"
            aria-label="Refresh Documents"
            onClick={() => void state.results.load()}
          >
            <RefreshCw size={12} />
          </button>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <div className="inline-flex overflow-hidden rounded border border-[var(--border)]">
            {(['json', 'table'] as const).map((m) => (
              <button
                key={m}
                type="button"
                aria-pressed={state.results.viewMode === m}
                className={`px-2 py-0.5 ${state.results.viewMode === m ? 'bg-[#047857] text-white' : ''}`}
                onClick={() => state.results.setViewMode(m)}
              >
                {m === 'json' ? 'JSON' : 'Table'}
              </button>
            ))}
          </div>
          <span className="text-[var(--text-muted)]">{state.results.duration} ms</span>
          <span className="flex-1" />
          <span data-testid="mongo-counter">
            {counterText(state.query.skip, state.results.documents.length, state.results.totalCount)}
          </span>
          <button
            type="button"
            className={`${button} icon-only`}
            aria-label="Previous page"
            title="Previous page"
            disabled={state.query.skip === 0}
            onClick={() => state.query.setSkip((s) => previousSkip(s, state.query.pageSize))}
          >
            <ChevronLeft size={12} />
          </button>
          <button
            type="button"
            className={`${button} icon-only`}
            aria-label="Next page"
            title="Next page"
            disabled={!hasNextPage(state.query.skip, state.results.documents.length, state.results.totalCount)}
            onClick={() => state.query.setSkip((s) => s + state.query.pageSize)}
          >
            <ChevronRight size={12} />
          </button>
          <select
            className="form-input"
            aria-label="Page size"
            value={state.query.pageSize}
            onChange={(e) => state.query.setPageSize(Number(e.target.value))}
          >
            {PAGE_SIZES.map((n) => (
              <option key={n} value={n}>
                {n} / page
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-auto">
        <MongoDocuments state={state} theme={theme} />
      </div>

      <MongoDocumentEditor state={state} />
      <MongoIndexList state={state} collection={collection} />
    </div>
  );
}

export default MongoCollectionView;
