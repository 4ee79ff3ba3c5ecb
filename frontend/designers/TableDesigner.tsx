// The table designer tab: fields, indexes, options, comment and a read-only SQL preview that the
// service writes from the model after every change. Save previews once more and runs that text.
import { useEffect, useRef, useState } from 'react';
import { Loader2 } from 'lucide-react';
import { useCopied } from './DesignerParts';
import { addDesignerColumn } from './tableDesignModel';
import { DesignerMessages, DesignerTabs, DesignerToolbar, SqlPreviewPane, type SubTab } from './TableDesignerParts';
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

  const previewText =
    sqlViewMode === 'full'
      ? model.originalDdl || liveDdl || '-- Loading table DDL...'
      : liveDdl || '-- No changes detected';

  return (
    <div ref={rootRef} className="flex h-full flex-col text-[12px]" data-testid="table-designer">
      <DesignerToolbar
        activeSubTab={activeSubTab}
        model={model}
        setModel={setModel}
        saving={saving}
        save={save}
        onAddField={() => {
          focusNewField.current = true;
          setModel((m) => addDesignerColumn(m));
        }}
        removeIndex={removeIndex}
        copySql={copySql}
        copiedDdl={copiedDdl}
        database={database}
        tableName={tableName}
        isNew={isNew}
      />
      <DesignerTabs
        model={model}
        activeSubTab={activeSubTab}
        onSelect={setActiveSubTab}
        hasPendingChanges={hasPendingChanges}
      />
      <DesignerMessages
        error={error}
        previewError={previewError}
        notice={notice}
        closeError={() => (error ? setError(null) : setPreviewError(null))}
        closeNotice={() => setNotice(null)}
      />
      <div className="min-h-0 flex-1 overflow-auto">
        {activeSubTab === 'fields' && <TableFieldsTab model={model} setModel={setModel} />}
        {activeSubTab === 'indexes' && <TableIndexesTab model={model} setModel={setModel} removeIndex={removeIndex} />}
        {activeSubTab === 'options' && <TableOptionsTab model={model} setModel={setModel} isNew={isNew} />}
        {activeSubTab === 'comment' && <TableCommentTab model={model} setModel={setModel} />}

        {activeSubTab === 'sql_preview' && (
          <SqlPreviewPane
            sqlViewMode={sqlViewMode}
            setSqlViewMode={setSqlViewMode}
            hasPendingChanges={hasPendingChanges}
            copySql={copySql}
            copiedDdl={copiedDdl}
            previewText={previewText}
          />
        )}
      </div>
    </div>
  );
}
