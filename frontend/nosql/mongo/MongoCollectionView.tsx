// The MongoDB collection browser tab: filter and sort texts, JSON cards or a table, paging over skip,
// the document editor and the index list. All MongoDB work is done by the service.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  Check,
  ChevronLeft,
  ChevronRight,
  Copy,
  Edit2,
  ListTree,
  Loader2,
  Plus,
  RefreshCw,
  Search,
  Trash2,
} from 'lucide-react';
import { backendApi, requirePin, type ConnectionProfile } from '../deps';
import {
  INITIAL_FILTER,
  INITIAL_SORT,
  LoadSequence,
  PAGE_SIZES,
  cardIdLabel,
  cellText,
  columnSet,
  counterText,
  documentText,
  hasNextPage,
  idText,
  jsonError,
  newDocumentText,
  previousSkip,
  queryText,
  type MongoDocument,
} from './mongoModel';

export interface MongoCollectionViewProps {
  connection?: ConnectionProfile | null;
  database?: string;
  collection?: string;
  theme?: 'light' | 'dark';
  onShowNotification?: (message: string, kind: 'error' | 'success') => void;
}

interface IndexEntry {
  name: string;
  key: Record<string, unknown>;
  unique?: boolean;
}

const message = (err: unknown) => (err instanceof Error ? err.message : err ? String(err) : '');

export function MongoCollectionView({
  connection,
  database = '',
  collection = '',
  theme = 'light',
  onShowNotification,
}: MongoCollectionViewProps) {
  const conn = (connection ?? {}) as ConnectionProfile;
  const [filterText, setFilterText] = useState(INITIAL_FILTER);
  const [sortText, setSortText] = useState(INITIAL_SORT);
  const [pageSize, setPageSize] = useState(50);
  const [skip, setSkip] = useState(0);
  const [documents, setDocuments] = useState<MongoDocument[]>([]);
  const [totalCount, setTotalCount] = useState(0);
  const [duration, setDuration] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<'json' | 'table'>('json');
  const [editor, setEditor] = useState<{ open: boolean; isNew: boolean; text: string; saving: boolean }>({
    open: false,
    isNew: true,
    text: '',
    saving: false,
  });
  const [indexDialog, setIndexDialog] = useState<{ open: boolean; list: IndexEntry[]; loading: boolean }>({
    open: false,
    list: [],
    loading: false,
  });
  const [copied, setCopied] = useState<number | null>(null);

  const notify = useCallback(
    (text: string, kind: 'error' | 'success') => onShowNotification?.(text, kind),
    [onShowNotification],
  );
  const seq = useRef(new LoadSequence());
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The newest values for loads started from callbacks.
  const latest = useRef({ conn, database, collection, filterText, sortText, pageSize, skip });
  latest.current = { conn, database, collection, filterText, sortText, pageSize, skip };

  const load = useCallback(async () => {
    const q = latest.current;
    const ticket = seq.current.begin();
    setLoading(true);
    setError(null);
    try {
      const reply = await backendApi.getMongoDocuments(
        q.conn,
        q.database,
        q.collection,
        queryText(q.filterText),
        queryText(q.sortText),
        q.pageSize,
        q.skip,
      );
      if (!seq.current.current(ticket)) return;
      if (reply.success) {
        setDocuments((reply.documents ?? []) as MongoDocument[]);
        setTotalCount(reply.totalCount ?? 0);
        setDuration(reply.durationMs ?? 0);
      } else {
        setError(reply.error || 'Failed to query MongoDB collection');
      }
    } catch (err) {
      if (seq.current.current(ticket)) setError(message(err) || 'Error executing MongoDB query');
    } finally {
      if (seq.current.current(ticket)) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [database, collection, pageSize, skip, load]);

  useEffect(
    () => () => {
      if (copyTimer.current) clearTimeout(copyTimer.current);
    },
    [],
  );

  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') void load();
  };

  const copyDocument = (doc: MongoDocument, index: number) => {
    void navigator.clipboard?.writeText(documentText(doc)).catch(() => undefined);
    setCopied(index);
    if (copyTimer.current) clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopied(null), 1500);
  };

  const openInsert = () => setEditor({ open: true, isNew: true, text: newDocumentText(), saving: false });
  const openEdit = (doc: MongoDocument) =>
    setEditor({ open: true, isNew: false, text: documentText(doc), saving: false });

  const beautify = () => {
    const problem = jsonError(editor.text);
    if (problem !== null) {
      notify(`Invalid JSON: ${problem}`, 'error');
      return;
    }
    setEditor((e) => ({ ...e, text: JSON.stringify(JSON.parse(e.text), null, 2) }));
  };

  const save = async () => {
    const { text, isNew } = editor;
    const problem = jsonError(text);
    if (problem !== null) {
      notify(`Invalid JSON syntax: ${problem}`, 'error');
      return;
    }
    setEditor((e) => ({ ...e, saving: true }));
    try {
      const reply = await backendApi.saveMongoDocument(conn, database, collection, text, isNew);
      if (reply.success) {
        notify(isNew ? 'Document inserted successfully!' : 'Document updated successfully!', 'success');
        setEditor((e) => ({ ...e, open: false, saving: false }));
        void load();
        return;
      }
      notify(reply.error || 'Failed saving document', 'error');
    } catch (err) {
      notify(message(err) || 'Error saving document', 'error');
    }
    setEditor((e) => ({ ...e, saving: false }));
  };

  const remove = (doc: MongoDocument) => {
    const hasId = Object.prototype.hasOwnProperty.call(doc, '_id');
    const id = doc._id;
    requirePin({
      title: 'Confirm Document Deletion',
      actionDescription: `DELETE DOCUMENT (_id: ${idText(id)})`,
      warningText: 'This document will be permanently deleted from MongoDB.',
      onVerified: async () => {
        try {
          const reply = await backendApi.deleteMongoDocument(conn, database, collection, hasId ? id : undefined);
          if (reply.success) {
            notify('Document deleted successfully', 'success');
            void load();
          } else {
            notify(reply.error || 'Failed to delete document', 'error');
          }
        } catch (err) {
          notify(message(err), 'error');
        }
      },
    });
  };

  const openIndexes = async () => {
    setIndexDialog((d) => ({ ...d, open: true, loading: true }));
    try {
      const reply = await backendApi.getMongoIndexes(conn, database, collection);
      if (reply.success) setIndexDialog((d) => ({ ...d, list: (reply.indexes ?? []) as IndexEntry[] }));
    } catch (err) {
      console.error('Loading MongoDB indexes failed', err);
    } finally {
      setIndexDialog((d) => ({ ...d, loading: false }));
    }
  };

  const columns = viewMode === 'table' ? columnSet(documents) : [];
  const cardBg = theme === 'dark' ? 'bg-[#1e1f22]' : 'bg-white';
  const button =
    'mac-btn inline-flex items-center gap-1 rounded border border-[var(--border)] px-2 py-1 text-[12px] hover:bg-[var(--bg-subtle,rgba(127,127,127,0.12))] disabled:opacity-50';

  let body: React.ReactNode;
  if (error !== null) {
    body = (
      <div className="m-4 rounded border border-red-400 p-3 text-[12px] text-red-600" data-testid="mongo-error">
        <div className="mb-1 font-semibold">Query Error</div>
        <pre className="whitespace-pre-wrap break-words">{error}</pre>
      </div>
    );
  } else if (loading) {
    body = (
      <div className="flex items-center justify-center gap-2 p-8 text-[var(--text-muted)]">
        <Loader2 size={16} className="animate-spin" /> Querying MongoDB collection...
      </div>
    );
  } else if (documents.length === 0) {
    body = <div className="p-8 text-center text-[var(--text-muted)]">No documents matched your filter</div>;
  } else if (viewMode === 'json') {
    body = (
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
  } else {
    body = (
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
                  <button
                    type="button"
                    className="p-1 text-red-500"
                    aria-label="Delete row"
                    onClick={() => remove(doc)}
                  >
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
              value={filterText}
              placeholder='{ "status": "active" }'
              aria-label="Filter"
              onChange={(e) => setFilterText(e.target.value)}
              onKeyDown={onEnter}
            />
          </label>
          <label className="flex items-center gap-1">
            Sort:
            <input
              className="form-input w-[160px] font-mono"
              value={sortText}
              placeholder='{ "_id": -1 }'
              aria-label="Sort"
              onChange={(e) => setSortText(e.target.value)}
              onKeyDown={onEnter}
            />
          </label>
          <button type="button" className={`${button} primary`} disabled={loading} onClick={() => void load()}>
            {loading ? <Loader2 size={12} className="animate-spin" /> : <Search size={12} />} Find
          </button>
          <button type="button" className={button} onClick={openInsert}>
            <Plus size={12} /> Insert Document
          </button>
          <button type="button" className={button} onClick={() => void openIndexes()}>
            <ListTree size={12} /> Indexes
          </button>
          <button
            type="button"
            className={`${button} icon-only`}
            title="Refresh Documents"
            aria-label="Refresh Documents"
            onClick={() => void load()}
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
                aria-pressed={viewMode === m}
                className={`px-2 py-0.5 ${viewMode === m ? 'bg-[#10b981] text-white' : ''}`}
                onClick={() => setViewMode(m)}
              >
                {m === 'json' ? 'JSON' : 'Table'}
              </button>
            ))}
          </div>
          <span className="text-[var(--text-muted)]">{duration} ms</span>
          <span className="flex-1" />
          <span data-testid="mongo-counter">{counterText(skip, documents.length, totalCount)}</span>
          <button
            type="button"
            className={`${button} icon-only`}
            aria-label="Previous page"
            title="Previous page"
            disabled={skip === 0}
            onClick={() => setSkip((s) => previousSkip(s, pageSize))}
          >
            <ChevronLeft size={12} />
          </button>
          <button
            type="button"
            className={`${button} icon-only`}
            aria-label="Next page"
            title="Next page"
            disabled={!hasNextPage(skip, documents.length, totalCount)}
            onClick={() => setSkip((s) => s + pageSize)}
          >
            <ChevronRight size={12} />
          </button>
          <select
            className="form-input"
            aria-label="Page size"
            value={pageSize}
            onChange={(e) => setPageSize(Number(e.target.value))}
          >
            {PAGE_SIZES.map((n) => (
              <option key={n} value={n}>
                {n} / page
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-auto">{body}</div>

      {editor.open && (
        <div className="modal-overlay fixed inset-0 z-50 flex items-center justify-center bg-black/40">
          <div
            className="mac-dialog w-[560px] rounded bg-[var(--bg-card)] p-3 shadow-xl"
            role="dialog"
            aria-label={editor.isNew ? 'Insert New MongoDB Document' : 'Edit MongoDB Document'}
          >
            <div className="dialog-header mb-2 flex items-center justify-between">
              <span className="dialog-title font-semibold">
                {editor.isNew ? 'Insert New MongoDB Document' : 'Edit MongoDB Document'}
              </span>
              <button type="button" className={button} onClick={beautify}>
                Beautify JSON
              </button>
            </div>
            <textarea
              className="form-input h-[280px] w-full resize-none font-mono text-[12px]"
              spellCheck={false}
              aria-label="Document JSON"
              value={editor.text}
              onChange={(e) => setEditor((d) => ({ ...d, text: e.target.value }))}
            />
            <div className="dialog-footer mt-2 flex justify-end gap-2">
              <button type="button" className={button} onClick={() => setEditor((d) => ({ ...d, open: false }))}>
                Cancel
              </button>
              <button
                type="button"
                className={`${button} primary`}
                disabled={editor.saving}
                onClick={() => void save()}
              >
                {editor.saving && <Loader2 size={12} className="animate-spin" />} Save
              </button>
            </div>
          </div>
        </div>
      )}

      {indexDialog.open && (
        <div className="modal-overlay fixed inset-0 z-50 flex items-center justify-center bg-black/40">
          <div
            className="mac-dialog w-[480px] rounded bg-[var(--bg-card)] p-3 shadow-xl"
            role="dialog"
            aria-label="Indexes"
          >
            <div className="dialog-title mb-2 font-semibold">Indexes for &quot;{collection}&quot;</div>
            {indexDialog.loading ? (
              <div className="flex justify-center p-4">
                <Loader2 size={16} className="animate-spin" />
              </div>
            ) : indexDialog.list.length === 0 ? (
              <div className="p-4 text-center text-[var(--text-muted)]">No indexes found</div>
            ) : (
              <table className="w-full border-collapse text-[12px]" data-testid="mongo-index-table">
                <thead>
                  <tr>
                    <th className="px-2 py-1 text-left">Index Name</th>
                    <th className="px-2 py-1 text-left">Keys</th>
                    <th className="px-2 py-1 text-left">Unique</th>
                  </tr>
                </thead>
                <tbody>
                  {indexDialog.list.map((ix) => (
                    <tr key={ix.name} className="border-t border-[var(--border)]">
                      <td className="px-2 py-1">{ix.name}</td>
                      <td className="px-2 py-1 font-mono">{JSON.stringify(ix.key)}</td>
                      <td className="px-2 py-1">{ix.unique ? 'Yes' : 'No'}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            <div className="dialog-footer mt-2 flex justify-end">
              <button type="button" className={button} onClick={() => setIndexDialog((d) => ({ ...d, open: false }))}>
                Close
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export default MongoCollectionView;
