// The query tab's side drawer: saved queries of the database, snippets and the run history.
import { useMemo, useState } from 'react';
import { CheckCircle2, ExternalLink, Trash2, X, XCircle } from 'lucide-react';
import type { QueryHistoryEntry } from './history';
import { removeSavedQuery, type SavedQueryRecord } from '../saved/savedQueryStore';
import { backendApi, showConfirm } from '../deps';
import { SqlSnippets, type SqlSnippet } from './snippets';

export type DrawerKind = 'saved' | 'snippets' | 'history' | 'none';

interface Props {
  showDrawer: DrawerKind;
  history: QueryHistoryEntry[];
  database?: string;
  savedQueries: SavedQueryRecord[];
  onClose: () => void;
  onSelectSnippet: (s: SqlSnippet) => void;
  onSelectHistorySql: (sql: string) => void;
  onSelectSavedQuery: (q: SavedQueryRecord) => void;
  onOpenSavedQueryInNewTab?: (q: SavedQueryRecord) => void;
  onClearHistory: () => void;
}

const contains = (hay: string | undefined, needle: string) => (hay ?? '').toLowerCase().includes(needle.toLowerCase());

export default function QueryDrawer(p: Props) {
  const [search, setSearch] = useState('');
  const saved = useMemo(
    () => p.savedQueries.filter((q) => contains(q.name, search) || contains(q.sql, search)),
    [p.savedQueries, search],
  );
  const snippets = useMemo(
    () => SqlSnippets.filter((s) => contains(s.title, search) || contains(s.desc, search) || contains(s.sql, search)),
    [search],
  );
  const history = useMemo(() => p.history.filter((h) => contains(h.sql, search)), [p.history, search]);
  if (p.showDrawer === 'none') return null;

  const title =
    p.showDrawer === 'saved'
      ? `Saved Queries ${p.database ? `(${p.database})` : ''}`
      : p.showDrawer === 'snippets'
        ? 'SQL Snippets'
        : 'Query History';
  const placeholder =
    p.showDrawer === 'saved'
      ? 'Search saved queries...'
      : p.showDrawer === 'snippets'
        ? 'Search snippets...'
        : 'Search query history...';
  const card = 'mb-2 rounded border border-[var(--border)] bg-[var(--bg-card)] p-2 text-xs';
  const askDelete = (q: SavedQueryRecord) =>
    showConfirm({
      title: 'Delete Saved Query',
      message: `Are you sure you want to delete saved query "${q.name}"? This action cannot be undone.`,
      confirmLabel: 'Delete Query',
      isDanger: true,
      onConfirm: () => removeSavedQuery(backendApi, q.id ?? '', q.database),
    });

  return (
    <div
      className="flex h-full w-[320px] shrink-0 flex-col border-l border-[var(--border)] bg-[var(--bg-sidebar)] text-[var(--text-main)]"
      data-testid="query-drawer"
    >
      <div className="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2 text-sm">
        <strong className="truncate">{title}</strong>
        {p.showDrawer === 'history' && p.history.length > 0 && (
          <button className="ml-auto text-xs text-red-600" title="Clear History" onClick={p.onClearHistory}>
            Clear
          </button>
        )}
        <button
          className={p.showDrawer === 'history' && p.history.length > 0 ? '' : 'ml-auto'}
          onClick={p.onClose}
          aria-label="Close drawer"
        >
          <X size={14} />
        </button>
      </div>
      <div className="p-2">
        <input
          className="w-full rounded border border-[var(--border)] bg-transparent px-2 py-1 text-xs"
          placeholder={placeholder}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-auto px-2">
        {p.showDrawer === 'saved' &&
          (saved.length === 0 ? (
            <div className="p-2 text-xs text-[var(--text-muted)]">
              No saved queries found for <strong>{p.database || 'this DB'}</strong>
              <div>
                Click <strong>Save</strong> in toolbar or press <strong>⌘S</strong> to save queries here.
              </div>
            </div>
          ) : (
            saved.map((q) => (
              <div key={q.id ?? q.name} className={card} data-testid="saved-query-card">
                <div className="mb-1 flex items-center gap-1">
                  <strong className="max-w-[170px] truncate">{q.name}</strong>
                  <span className="ml-auto flex gap-1">
                    {p.onOpenSavedQueryInNewTab && (
                      <button title="Open in New Tab" onClick={() => p.onOpenSavedQueryInNewTab!(q)}>
                        <ExternalLink size={11} className="inline" /> Tab
                      </button>
                    )}
                    <button title="Delete Query" className="hover:text-red-600" onClick={() => askDelete(q)}>
                      <Trash2 size={11} />
                    </button>
                  </span>
                </div>
                <pre
                  className="max-h-[75px] cursor-pointer overflow-hidden whitespace-pre-wrap font-mono text-[11px] text-[var(--text-muted)]"
                  title="Click to load into editor"
                  onClick={() => p.onSelectSavedQuery(q)}
                >
                  {q.sql}
                </pre>
                <div className="mt-1 flex items-center text-[10px] text-[var(--text-sub)]">
                  <span>
                    {q.updatedAt || q.createdAt ? new Date(q.updatedAt || q.createdAt || '').toLocaleDateString() : ''}
                  </span>
                  <button className="ml-auto text-[var(--blue)]" onClick={() => p.onSelectSavedQuery(q)}>
                    Load Query
                  </button>
                </div>
              </div>
            ))
          ))}
        {p.showDrawer === 'snippets' &&
          snippets.map((s) => (
            <div
              key={s.title}
              className={`${card} cursor-pointer hover:border-[var(--blue)]`}
              onClick={() => p.onSelectSnippet(s)}
            >
              <strong>{s.title}</strong>
              <div className="text-[var(--text-muted)]">{s.desc}</div>
              <pre className="mt-1 whitespace-pre-wrap font-mono text-[11px]">{s.sql}</pre>
            </div>
          ))}
        {p.showDrawer === 'history' &&
          (history.length === 0 ? (
            <div className="p-2 text-xs text-[var(--text-muted)]">No execution history found</div>
          ) : (
            history.map((h) => (
              <div
                key={h.id}
                className={`${card} cursor-pointer hover:border-[var(--blue)]`}
                onClick={() => p.onSelectHistorySql(h.sql)}
                data-testid="history-entry"
              >
                <div className="mb-1 flex items-center gap-1">
                  {h.status === 'ok' ? (
                    <CheckCircle2 size={11} className="text-[var(--green)]" />
                  ) : (
                    <XCircle size={11} className="text-red-600" />
                  )}
                  <span data-testid="history-status">{h.status === 'ok' ? 'Success' : 'Failed'}</span>
                  <span className="ml-auto text-[var(--text-sub)]">
                    {h.time} ({h.duration}ms)
                  </span>
                </div>
                <pre className="max-h-[75px] overflow-hidden whitespace-pre-wrap font-mono text-[11px]">{h.sql}</pre>
              </div>
            ))
          ))}
      </div>
    </div>
  );
}
