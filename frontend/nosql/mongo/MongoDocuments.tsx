// The MongoDB collection browser's document list: an error, the loading mark, JSON cards or a table.
import { Check, Copy, Edit2, Loader2, Trash2 } from 'lucide-react';
import { cardIdLabel, cellText, columnSet, documentText } from './mongoModel';
import type { MongoCollectionState } from './useMongoCollection';

export function MongoDocuments({ state, theme }: { state: MongoCollectionState; theme: 'light' | 'dark' }) {
  const { error, loading, documents, viewMode } = state.results;
  const { skip } = state.query;
  const { copied, copyDocument, openEdit, remove } = state.edits;
  const columns = viewMode === 'table' ? columnSet(documents) : [];
  const cardBg = theme === 'dark' ? 'bg-[#1e1f22]' : 'bg-white';

  if (error !== null) {
    return (
      <div className="m-4 rounded border border-red-400 p-3 text-[12px] text-red-600" data-testid="mongo-error">
        <div className="mb-1 font-semibold">Query Error</div>
        <pre className="whitespace-pre-wrap break-words">{error}</pre>
      </div>
    );
  }
  if (loading) {
    return (
      <div className="flex items-center justify-center gap-2 p-8 text-[var(--text-muted)]">
        <Loader2 size={16} className="animate-spin" /> Querying MongoDB collection...
      </div>
    );
  }
  if (documents.length === 0) {
    return <div className="p-8 text-center text-[var(--text-muted)]">No documents matched your filter</div>;
  }
  if (viewMode === 'json') {
    return (
      <div className="flex flex-col gap-2 p-3" data-testid="mongo-cards">
        {documents.map((doc, i) => (
          <div key={i} className={`rounded border border-[var(--border)] ${cardBg}`} data-testid="mongo-card">
            <div className="flex items-center gap-2 border-b border-[var(--border)] px-2 py-1 text-[12px]">
              <span className="text-[var(--text-muted)]">#{skip + i + 1}</span>
              <span className="min-w-0 flex-1 truncate font-mono" data-testid="mongo-card-id">
                _id: {cardIdLabel(doc, i)}
              </span>
              <button type="button" className="p-1" title="Copy Document JSON" onClick={() => copyDocument(doc, i)}>
                {copied === i ? <Check size={13} className="text-[#10b981]" /> : <Copy size={13} />}
              </button>
              <button type="button" className="p-1" title="Edit Document" onClick={() => openEdit(doc)}>
                <Edit2 size={13} />
              </button>
              <button type="button" className="p-1 text-red-500" title="Delete Document" onClick={() => remove(doc)}>
                <Trash2 size={13} />
              </button>
            </div>
            <pre className="overflow-x-auto p-2 font-mono text-[12px] text-[var(--text-main)]">{documentText(doc)}</pre>
          </div>
        ))}
      </div>
    );
  }
  return (
    <div className="overflow-auto" data-testid="mongo-table">
      <table className="border-collapse text-[12px]">
        <thead>
          <tr className="sticky top-0 bg-[var(--bg-toolbar)]">
            <th className="border border-[var(--border)] px-2 py-1">#</th>
            <th className="border border-[var(--border)] px-2 py-1">Actions</th>
            {columns.map((c) => (
              <th key={c} className="border border-[var(--border)] px-2 py-1 text-left">
                {c}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {documents.map((doc, i) => (
            <tr key={i} className="hover:bg-[var(--bg-subtle,rgba(127,127,127,0.12))]">
              <td className="border border-[var(--border)] px-2 py-1 text-[var(--text-muted)]">{skip + i + 1}</td>
              <td className="border border-[var(--border)] px-1 py-1 whitespace-nowrap">
                <button type="button" className="p-1" aria-label="Edit row" onClick={() => openEdit(doc)}>
                  <Edit2 size={12} />
                </button>
                <button type="button" className="p-1 text-red-500" aria-label="Delete row" onClick={() => remove(doc)}>
                  <Trash2 size={12} />
                </button>
              </td>
              {columns.map((c) => {
                const text = cellText(doc, c);
                return (
                  <td
                    key={c}
                    className="max-w-[260px] truncate border border-[var(--border)] px-2 py-1 font-mono"
                    title={text}
                  >
                    {text}
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
