// The Queries folder of a database node: the saved queries of that database and connection.

import { useEffect } from 'react';
import { useSavedQueries, SavedQueryItem } from '../deps';
import type { SavedQueriesFolderProps } from './DatabaseTreeNode';
import { treePlace } from './treeModel';

export function SavedQueriesFolder({
  conn,
  db,
  onOpenSavedQuery,
  onQueryContextMenu,
  onCount,
  treeLevel = 4,
}: SavedQueriesFolderProps) {
  const { queries } = useSavedQueries(db, conn.id);
  useEffect(() => {
    onCount(queries.length);
  }, [onCount, queries.length]);
  if (queries.length === 0) {
    return (
      <div className="px-2 py-0.5 text-[11px] italic" style={{ color: 'var(--text-muted)' }}>
        No saved queries (click + to create)
      </div>
    );
  }
  return (
    <>
      {queries.map((q, i) => (
        <div
          key={q.id ?? q.name}
          role="treeitem"
          aria-level={treeLevel}
          aria-selected={false}
          aria-label={q.name}
          {...treePlace(i, queries.length)}
          tabIndex={-1}
          data-tree-key={`q:${conn.id ?? ''}:${db}:${q.id ?? q.name}`}
          data-tree-parent={`f:${conn.id ?? ''}:${db}:queries`}
          data-tree-enter="click"
          data-tree-target="child"
        >
          <SavedQueryItem
            query={q}
            onOpen={() => onOpenSavedQuery?.(q, conn)}
            onContextMenu={(e) => onQueryContextMenu?.(e, q, conn, db)}
          />
        </div>
      ))}
    </>
  );
}

/** Counts without drawing, for a closed Queries folder. */
export function SavedQueriesCount({
  conn,
  db,
  onCount,
}: {
  conn: SavedQueriesFolderProps['conn'];
  db: string;
  onCount: (n: number) => void;
}) {
  const { queries } = useSavedQueries(db, conn.id);
  useEffect(() => {
    onCount(queries.length);
  }, [onCount, queries.length]);
  return null;
}
