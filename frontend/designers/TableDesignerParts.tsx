// The table designer's pieces as they look: its toolbar (save, the shown tab's own buttons, the database
// and table name), the row of tabs, the error and notice lines and the SQL preview. The designer holds
// the state and hands each piece what it shows and what it changes.
import type { Dispatch, SetStateAction } from 'react';
import CodeMirror from '@uiw/react-codemirror';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { EditorView } from '@codemirror/view';
import { ArrowDown, ArrowUp, Copy, Loader2, Plus, Save, Table2, Trash2, X } from 'lucide-react';
import { editorName, readableHighlight } from './deps';
import { addDesignerIndex, deleteDesignerColumn, moveDesignerColumn, type TableDesignModel } from './tableDesignModel';

export type SubTab = 'fields' | 'indexes' | 'options' | 'comment' | 'sql_preview';
type SetModel = Dispatch<SetStateAction<TableDesignModel>>;

const btn = 'flex items-center gap-1 rounded px-2 py-1 text-[12px] hover:bg-[var(--hover-bg)] disabled:opacity-40';

// Module constants: the preview editor rebuilds its whole configuration whenever one of these arrives as a new object.
const previewExtensions = [sqlLanguage(), EditorView.lineWrapping, editorName('SQL Preview'), readableHighlight];
const previewSetup = { lineNumbers: true, foldGutter: true };

export function DesignerToolbar({
  activeSubTab,
  model,
  setModel,
  saving,
  save,
  onAddField,
  removeIndex,
  copySql,
  copiedDdl,
  database,
  tableName,
  isNew,
}: {
  activeSubTab: SubTab;
  model: TableDesignModel;
  setModel: SetModel;
  saving: boolean;
  save: () => Promise<unknown>;
  onAddField: () => void;
  removeIndex: (index: number) => void;
  copySql: () => void;
  copiedDdl: boolean;
  database: string;
  tableName: string;
  isNew: boolean;
}) {
  return (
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
          <button type="button" className={btn} title="Add Field" onClick={onAddField}>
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
          <button type="button" className={btn} title="Add Index" onClick={() => setModel((m) => addDesignerIndex(m))}>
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
  );
}

export function DesignerTabs({
  model,
  activeSubTab,
  onSelect,
  hasPendingChanges,
}: {
  model: TableDesignModel;
  activeSubTab: SubTab;
  onSelect: (tab: SubTab) => void;
  hasPendingChanges: boolean;
}) {
  return (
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
          onClick={() => onSelect(id)}
        >
          {label}
          {id === 'sql_preview' && hasPendingChanges ? (
            <span className="ml-1 inline-block h-1.5 w-1.5 rounded-full bg-amber-500" data-testid="pending-dot" />
          ) : null}
        </button>
      ))}
    </div>
  );
}

export function DesignerMessages({
  error,
  previewError,
  notice,
  closeError,
  closeNotice,
}: {
  error: string | null;
  previewError: string | null;
  notice: string | null;
  closeError: () => void;
  closeNotice: () => void;
}) {
  return (
    <>
      {(error || previewError) && (
        <div
          className="flex items-start gap-2 bg-red-600/10 px-3 py-1.5 text-red-600"
          role="alert"
          data-testid="designer-error"
        >
          <span className="flex-1 whitespace-pre-wrap">{error || previewError}</span>
          <button type="button" aria-label="Close error" onClick={closeError}>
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
          <button type="button" aria-label="Close notice" onClick={closeNotice}>
            <X size={12} />
          </button>
        </div>
      )}
    </>
  );
}

export function SqlPreviewPane({
  sqlViewMode,
  setSqlViewMode,
  hasPendingChanges,
  copySql,
  copiedDdl,
  previewText,
}: {
  sqlViewMode: 'full' | 'alter';
  setSqlViewMode: (mode: 'full' | 'alter') => void;
  hasPendingChanges: boolean;
  copySql: () => void;
  copiedDdl: boolean;
  previewText: string;
}) {
  return (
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
          {hasPendingChanges ? <span className="ml-1 inline-block h-1.5 w-1.5 rounded-full bg-amber-500" /> : null}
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
  );
}
