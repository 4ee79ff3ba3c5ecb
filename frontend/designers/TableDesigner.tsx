// The table designer tab: fields, indexes, options, comment and a read-only SQL preview that the
// service writes from the model after every change. Save previews once more and runs that text.
import { useEffect, useRef, useState } from 'react';
import CodeMirror from '@uiw/react-codemirror';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { EditorView } from '@codemirror/view';
import { ArrowDown, ArrowUp, Copy, Loader2, Plus, Save, Table2, Trash2, X } from 'lucide-react';
import { useCopied } from './DesignerParts';
import { editorName, readableHighlight } from './deps';
import { addDesignerColumn, addDesignerIndex, deleteDesignerColumn, moveDesignerColumn } from './tableDesignModel';
import {
  useDdlPreview,
  useDesignerMessages,
  useTableSave,
  useTableStructure,
  type TableDesignerProps,
} from './useTableDesign';
import { TableFieldsTab } from './TableFieldsTab';
import { TableIndexesTab } from './TableIndexesTab';
import { TableCommentTab, TableOptionsTab } from './TableOptionsTab';

export { previewFor, type TableDesignerProps } from './useTableDesign';

type SubTab = 'fields' | 'indexes' | 'options' | 'comment' | 'sql_preview';

// Module constants: the preview editor rebuilds its whole configuration whenever one of these arrives as a new object.
const previewExtensions = [sqlLanguage(), EditorView.lineWrapping, editorName('SQL Preview'), readableHighlight];
const previewSetup = { lineNumbers: true, foldGutter: true };

export default function TableDesigner(props: TableDesignerProps) {
  const { database, tableName = '', isNew = false } = props;
  const { error, setError, notice, setNotice } = useDesignerMessages();
  const { model, setModel, loading, reload, removeIndex } = useTableStructure(props, setError);
  const { liveDdl, previewError, setPreviewError, hasPendingChanges } = useDdlPreview(model, props);
  const { saving, save } = useTableSave(model, props, reload, { setError, setNotice });
  const [activeSubTab, setActiveSubTab] = useState<SubTab>('fields');
  const [sqlViewMode, setSqlViewMode] = useState<'full' | 'alter'>('full');
  const [copiedDdl, copyText] = useCopied();
  const rootRef = useRef<HTMLDivElement>(null);
  // Set by "Add Field": the new field's name takes the focus once its row is drawn.
  const focusNewField = useRef(false);
  const saveRef = useRef(save);
  saveRef.current = save;
  const savingRef = useRef(saving);
  savingRef.current = saving;

  // The field that had the focus when Ctrl/⌘+S saved: a new field's row is drawn anew once the table is
  // loaded again, and the focus goes back to the field of the same name rather than to the page.
  const refocusLabel = useRef<string | null>(null);

  // Ctrl/⌘+S saves while this designer is the tab shown.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== 's') return;
      const root = rootRef.current;
      if (!root || root.closest('[hidden]')) return;
      e.preventDefault();
      if (savingRef.current) return;
      const at = document.activeElement;
      refocusLabel.current = at && root.contains(at) ? at.getAttribute('aria-label') : null;
      void saveRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    const label = refocusLabel.current;
    if (saving || !label) return;
    refocusLabel.current = null;
    if (document.activeElement && document.activeElement !== document.body) return;
    rootRef.current?.querySelector<HTMLElement>(`[aria-label="${CSS.escape(label)}"]`)?.focus();
  }, [saving]);

  const fieldCount = model.columns.length;
  useEffect(() => {
    if (!focusNewField.current) return;
    focusNewField.current = false;
    const name = rootRef.current?.querySelector<HTMLInputElement>(`input[aria-label="Name of field ${fieldCount}"]`);
    name?.focus();
    name?.select();
  }, [fieldCount]);

  const copySql = () => {
    const text = sqlViewMode === 'full' && model.originalDdl ? model.originalDdl : liveDdl;
    copyText(text);
  };

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center gap-2 text-[12px]" data-testid="designer-loading">
        <Loader2 size={16} className="animate-spin" /> Loading table definition...
      </div>
    );
  }

  const btn = 'flex items-center gap-1 rounded px-2 py-1 text-[12px] hover:bg-[var(--hover-bg)] disabled:opacity-40';
  const previewText =
    sqlViewMode === 'full'
      ? model.originalDdl || liveDdl || '-- Loading table DDL...'
      : liveDdl || '-- No changes detected';

  return (
    <div ref={rootRef} className="flex h-full flex-col text-[12px]" data-testid="table-designer">
      <div className="flex h-[38px] items-center gap-1 border-b border-[var(--border-color)] px-2">
        {/* Busy, not disabled, while saving: a disabled button drops the keyboard focus to the page. */}
        <button
          type="button"
          className={`${btn} ${saving ? 'opacity-40' : ''}`}
          aria-disabled={saving}
          aria-keyshortcuts="Control+S Meta+S"
          onClick={() => {
            if (!saving) void save();
          }}
        >
          {saving ? <Loader2 size={14} className="animate-spin" /> : <Save size={14} />}Save
          <span className="text-[10px] text-[var(--text-muted)]" aria-hidden="true">
            ⌘S
          </span>
        </button>
        {activeSubTab === 'fields' && (
          <>
            <button
              type="button"
              className={btn}
              title="Add Field"
              onClick={() => {
                focusNewField.current = true;
                setModel((m) => addDesignerColumn(m));
              }}
            >
              <Plus size={14} />
              Add Field
            </button>
            <button
              type="button"
              className={btn}
              title="Delete Selected Field"
              disabled={model.columns.length === 0}
              onClick={() => setModel((m) => deleteDesignerColumn(m))}
            >
              <Trash2 size={14} />
              Delete Field
            </button>
            <button
              type="button"
              className={btn}
              title="Move Field Up"
              disabled={model.selectedColIndex <= 0}
              onClick={() => setModel((m) => moveDesignerColumn(m, 'up'))}
            >
              <ArrowUp size={14} />
            </button>
            <button
              type="button"
              className={btn}
              title="Move Field Down"
              disabled={model.selectedColIndex >= model.columns.length - 1}
              onClick={() => setModel((m) => moveDesignerColumn(m, 'down'))}
            >
              <ArrowDown size={14} />
            </button>
          </>
        )}
        {activeSubTab === 'indexes' && (
          <>
            <button
              type="button"
              className={btn}
              title="Add Index"
              onClick={() => setModel((m) => addDesignerIndex(m))}
            >
              <Plus size={14} />
              Add Index
            </button>
            <button
              type="button"
              className={btn}
              title="Delete Selected Index"
              disabled={model.indexes.length === 0}
              onClick={() => removeIndex(model.selectedIndexIdx)}
            >
              <Trash2 size={14} />
              Delete Index
            </button>
          </>
        )}
        {activeSubTab === 'sql_preview' && (
          <button type="button" className={btn} onClick={copySql}>
            <Copy size={14} />
            {copiedDdl ? 'Copied!' : 'Copy SQL'}
          </button>
        )}
        <div className="ml-auto flex items-center gap-2">
          <span>
            Database: <b>{database}</b>
          </span>
          <span className="flex items-center gap-1 rounded border border-[var(--border-color)] px-1">
            <Table2 size={13} />
            {isNew ? (
              <input
                aria-label="Table name"
                className="bg-transparent text-[12px] outline-none"
                placeholder="new_table_name"
                value={model.currentTableName}
                onChange={(e) => setModel((m) => ({ ...m, currentTableName: e.target.value }))}
              />
            ) : (
              <span>{tableName}</span>
            )}
          </span>
        </div>
      </div>

      <div className="flex gap-1 border-b border-[var(--border-color)] px-2 py-1" role="tablist">
        {(
          [
            ['fields', `Fields (${model.columns.length})`],
            ['indexes', `Indexes (${model.indexes.length})`],
            ['options', 'Options'],
            ['comment', 'Comment'],
            ['sql_preview', 'SQL Preview'],
          ] as [SubTab, string][]
        ).map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={activeSubTab === id}
            className={`rounded px-2 py-0.5 ${activeSubTab === id ? 'bg-[#0969da] text-white' : ''}`}
            onClick={() => setActiveSubTab(id)}
          >
            {label}
            {id === 'sql_preview' && hasPendingChanges ? (
              <span className="ml-1 inline-block h-1.5 w-1.5 rounded-full bg-amber-500" data-testid="pending-dot" />
            ) : null}
          </button>
        ))}
      </div>

      {(error || previewError) && (
        <div
          className="flex items-start gap-2 bg-red-600/10 px-3 py-1.5 text-red-600"
          role="alert"
          data-testid="designer-error"
        >
          <span className="flex-1 whitespace-pre-wrap">{error || previewError}</span>
          <button
            type="button"
            aria-label="Close error"
            onClick={() => (error ? setError(null) : setPreviewError(null))}
          >
            <X size={12} />
          </button>
        </div>
      )}
      {notice && (
        <div
          className="flex items-start gap-2 bg-green-600/10 px-3 py-1.5 text-green-700"
          role="status"
          data-testid="designer-notice"
        >
          <span className="flex-1">{notice}</span>
          <button type="button" aria-label="Close notice" onClick={() => setNotice(null)}>
            <X size={12} />
          </button>
        </div>
      )}

      <div className="min-h-0 flex-1 overflow-auto">
        {activeSubTab === 'fields' && <TableFieldsTab model={model} setModel={setModel} />}
        {activeSubTab === 'indexes' && <TableIndexesTab model={model} setModel={setModel} removeIndex={removeIndex} />}
        {activeSubTab === 'options' && <TableOptionsTab model={model} setModel={setModel} isNew={isNew} />}
        {activeSubTab === 'comment' && <TableCommentTab model={model} setModel={setModel} />}

        {activeSubTab === 'sql_preview' && (
          <div className="flex h-full flex-col">
            <div className="flex items-center gap-2 border-b border-[var(--border-color)] px-2 py-1">
              <button
                type="button"
                className={`${btn} ${sqlViewMode === 'full' ? 'bg-[#0969da] text-white' : ''}`}
                onClick={() => setSqlViewMode('full')}
              >
                Table DDL (CREATE TABLE)
              </button>
              <button
                type="button"
                className={`${btn} ${sqlViewMode === 'alter' ? 'bg-[#0969da] text-white' : ''}`}
                onClick={() => setSqlViewMode('alter')}
              >
                Pending Alter Changes
                {hasPendingChanges ? (
                  <span className="ml-1 inline-block h-1.5 w-1.5 rounded-full bg-amber-500" />
                ) : null}
              </button>
              <button type="button" className={`${btn} ml-auto`} onClick={copySql}>
                <Copy size={14} />
                {copiedDdl ? 'Copied!' : 'Copy SQL'}
              </button>
            </div>
            <div className="min-h-0 flex-1" data-testid="sql-preview">
              <CodeMirror
                value={previewText}
                editable={false}
                readOnly
                height="100%"
                extensions={previewExtensions}
                basicSetup={previewSetup}
              />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
