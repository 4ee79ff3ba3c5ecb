// The MongoDB collection browser's state: the filter, sort and page, the loaded documents (newest load
// wins), and the document editor and index list with the service calls behind them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, requirePin, type ConnectionProfile } from '../deps';
import {
  INITIAL_FILTER,
  INITIAL_SORT,
  LoadSequence,
  documentText,
  idText,
  jsonError,
  newDocumentText,
  queryText,
  type MongoDocument,
} from './mongoModel';

export interface IndexEntry {
  name: string;
  key: Record<string, unknown>;
  unique?: boolean;
}

export interface MongoEditor {
  open: boolean;
  isNew: boolean;
  text: string;
  saving: boolean;
}

export interface MongoIndexDialog {
  open: boolean;
  list: IndexEntry[];
  loading: boolean;
}

const message = (err: unknown) => (err instanceof Error ? err.message : err ? String(err) : '');

export function useMongoCollection(
  connection: ConnectionProfile | null | undefined,
  database: string,
  collection: string,
  onShowNotification?: (message: string, kind: 'error' | 'success') => void,
) {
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
  const [editor, setEditor] = useState<MongoEditor>({
    open: false,
    isNew: true,
    text: '',
    saving: false,
  });
  const [indexDialog, setIndexDialog] = useState<MongoIndexDialog>({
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
  // One part per concern: the query typed, the page of results, editing documents, the index list.
  return {
    query: { filterText, setFilterText, sortText, setSortText, pageSize, setPageSize, skip, setSkip, onEnter },
    results: { documents, totalCount, duration, loading, error, load, viewMode, setViewMode },
    edits: { editor, setEditor, copied, copyDocument, openInsert, openEdit, beautify, save, remove },
    indexes: { indexDialog, setIndexDialog, openIndexes },
  };
}

export type MongoCollectionState = ReturnType<typeof useMongoCollection>;
