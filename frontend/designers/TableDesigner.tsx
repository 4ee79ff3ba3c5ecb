// The table designer tab: fields, indexes, options, comment and a read-only SQL preview that the
// service writes from the model after every change. Save previews once more and runs that text.
import { useCallback, useEffect, useRef, useState } from 'react';
import CodeMirror from '@uiw/react-codemirror';
import { sql as sqlLanguage } from '@codemirror/lang-sql';
import { EditorView } from '@codemirror/view';
import { ArrowDown, ArrowUp, Copy, KeyRound, Loader2, Plus, Save, Table2, Trash2, X } from 'lucide-react';
import { backendApi, showConfirm, type ConnectionProfile, type DdlResult, type DdlPreviewExtra } from './deps';
import { useCopied } from './DesignerParts';
import {
  CHARSETS,
  COLLATIONS,
  COLUMN_TYPES,
  INDEX_METHODS,
  INDEX_TYPES,
  TABLE_ENGINES,
  addDesignerColumn,
  addDesignerIndex,
  applyLoadedStructure,
  applyNewTable,
  deleteDesignerColumn,
  deleteDesignerIndex,
  emptyModel,
  indexNeedsConfirm,
  moveDesignerColumn,
  normalizeDesignerColumns,
  toggleDesignerIndexColumn,
  updateDesignerColumn,
  updateDesignerIndex,
  type DesignerIndex,
  type TableDesignModel,
} from './tableDesignModel';
import { dialectOf, errorText, isNoChanges } from './designerCalls';

export interface TableDesignerProps {
  connection?: ConnectionProfile;
  database: string;
  tableName?: string;
  isNew?: boolean;
  onSaveSuccess?: (tableName: string) => void;
}

type SubTab = 'fields' | 'indexes' | 'options' | 'comment' | 'sql_preview';

/** The preview request for the model: CREATE for a new table, ALTER against the snapshot otherwise. */
export function previewFor(model: TableDesignModel, p: TableDesignerProps): Promise<DdlResult> {
  const dialect = dialectOf(p.connection);
  if (p.isNew) {
    // A new table's options all reach the DDL; an existing table's are never sent.
    const extra: DdlPreviewExtra = {
      dialect,
      collation: model.collation,
      autoIncrementStart: model.autoIncrementStart,
      tableComment: model.tableComment,
    };
    return backendApi.previewCreateTable(
      p.database,
      model.currentTableName,
      normalizeDesignerColumns(model.columns),
      model.engine,
      model.charset,
      model.indexes,
      extra,
    );
  }
  return backendApi.previewAlterTable(
    p.database,
    p.tableName ?? '',
    normalizeDesignerColumns(model.originalColumns),
    normalizeDesignerColumns(model.columns),
    model.originalIndexes,
    model.indexes,
    { dialect },
  );
}

const cell = 'border-b border-[var(--border-color)] px-1';
const input = 'w-full rounded border border-[var(--border-color)] bg-transparent px-1 py-0.5 text-[12px]';
// Module constants: the preview editor rebuilds its whole configuration whenever one of these arrives as a new object.
const previewExtensions = [sqlLanguage(), EditorView.lineWrapping];
const previewSetup = { lineNumbers: true, foldGutter: true };

export default function TableDesigner(props: TableDesignerProps) {
  const { connection, database, tableName = '', isNew = false, onSaveSuccess } = props;
  const [model, setModel] = useState<TableDesignModel>(() => emptyModel(isNew ? tableName || 'new_table' : tableName));
  const [activeSubTab, setActiveSubTab] = useState<SubTab>('fields');
  const [sqlViewMode, setSqlViewMode] = useState<'full' | 'alter'>('full');
  const [liveDdl, setLiveDdl] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [copiedDdl, copyText] = useCopied();
  const previewSeq = useRef(0);
  const propsRef = useRef(props);
  propsRef.current = props;

  const load = useCallback(async () => {
    if (isNew) {
      setModel((m) => applyNewTable(m));
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    try {
      if (!connection) throw new Error('No connection selected');
      const reply = await backendApi.getTableStructure(connection, database, tableName);
      if (reply.success) setModel((m) => applyLoadedStructure(m, reply.columns, reply.indexes, reply.ddl));
      else setError(reply.error || 'Failed to load table structure');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setLoading(false);
    }
  }, [connection, database, tableName, isNew]);

  useEffect(() => {
    void load();
  }, [load]);

  // One preview per change; only the reply to the latest request applies.
  useEffect(() => {
    const seq = ++previewSeq.current;
    previewFor(model, propsRef.current)
      .then((reply) => {
        if (seq !== previewSeq.current) return;
        if (reply.success === false) setPreviewError(reply.error || 'The DDL preview failed');
        else {
          setPreviewError(null);
          if (reply.ddl) setLiveDdl(reply.ddl);
        }
      })
      .catch(() => undefined);
    return () => {
      if (previewSeq.current === seq) previewSeq.current++;
    };
  }, [
    isNew,
    tableName,
    database,
    model.currentTableName,
    model.columns,
    model.originalColumns,
    model.indexes,
    model.originalIndexes,
    model.engine,
    model.charset,
    model.collation,
    model.autoIncrementStart,
    model.tableComment,
  ]);

  const hasPendingChanges = isNew || (liveDdl !== '' && !isNoChanges(liveDdl));

  const save = async () => {
    setSaving(true);
    setError(null);
    setNotice(null);
    try {
      const reply = await previewFor(model, props);
      // A failed preview is an error, never "no changes"; nothing runs.
      if (reply.success === false) {
        setError(reply.error || 'The DDL preview failed');
        return;
      }
      if (!reply.ddl || isNoChanges(reply.ddl)) {
        setNotice('No changes detected.');
        return;
      }
      if (!connection) throw new Error('No connection selected');
      const ran = await backendApi.executeDDL(connection, reply.ddl, { database });
      if (ran.success) {
        setNotice('Table structure saved successfully!');
        await load();
        onSaveSuccess?.(model.currentTableName);
      } else {
        setError(ran.error || 'Failed to apply DDL');
      }
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const copySql = () => {
    const text = sqlViewMode === 'full' && model.originalDdl ? model.originalDdl : liveDdl;
    copyText(text);
  };

  const removeIndex = (position: number) => {
    if (indexNeedsConfirm(model, position)) {
      showConfirm({
        title: 'Remove Primary Key',
        message: 'Are you sure you want to remove the PRIMARY KEY index from this table?',
        confirmLabel: 'Remove Primary Key',
        isDanger: true,
        onConfirm: () => setModel((m) => deleteDesignerIndex(m, position)),
      });
    } else {
      setModel((m) => deleteDesignerIndex(m, position));
    }
  };

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center gap-2 text-[12px]" data-testid="designer-loading">
        <Loader2 size={16} className="animate-spin" /> Loading table definition...
      </div>
    );
  }

  const selected = model.columns[model.selectedColIndex];
  const selectedIndex = model.indexes[model.selectedIndexIdx];
  const nullableOf = (c: { nullable?: boolean; isNullable?: boolean }) =>
    c.nullable !== undefined ? c.nullable : c.isNullable !== false;
  const btn = 'flex items-center gap-1 rounded px-2 py-1 text-[12px] hover:bg-[var(--hover-bg)] disabled:opacity-40';
  const previewText =
    sqlViewMode === 'full'
      ? model.originalDdl || liveDdl || '-- Loading table DDL...'
      : liveDdl || '-- No changes detected';

  return (
    <div className="flex h-full flex-col text-[12px]" data-testid="table-designer">
      <div className="flex h-[38px] items-center gap-1 border-b border-[var(--border-color)] px-2">
        <button type="button" className={btn} disabled={saving} onClick={() => void save()}>
          {saving ? <Loader2 size={14} className="animate-spin" /> : <Save size={14} />}Save
          <span className="text-[10px] opacity-60">⌘S</span>
        </button>
        {activeSubTab === 'fields' && (
          <>
            <button
              type="button"
              className={btn}
              title="Add Field"
              onClick={() => setModel((m) => addDesignerColumn(m))}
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
        {activeSubTab === 'fields' && (
          <div className="flex h-full flex-col">
            <table className="w-full border-collapse" data-testid="fields-grid">
              <thead className="sticky top-0 bg-[var(--panel-bg)]">
                <tr>
                  {['#', 'Name', 'Type', 'Length', 'Decimals', 'Not Null', 'Key', 'Comment'].map((h) => (
                    <th key={h} className={`${cell} text-left`}>
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {model.columns.map((c, i) => (
                  <tr
                    key={c.id}
                    className={`h-[27px] ${i === model.selectedColIndex ? 'bg-[#0969da22]' : i % 2 ? 'bg-[var(--hover-bg)]' : ''}`}
                    onClick={() => setModel((m) => ({ ...m, selectedColIndex: i }))}
                  >
                    <td className={cell}>{i + 1}</td>
                    <td className={cell}>
                      <input
                        aria-label={`Name of field ${i + 1}`}
                        className={`${input} ${c.isPrimaryKey ? 'font-bold' : ''}`}
                        value={c.name}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'name', e.target.value))}
                      />
                    </td>
                    <td className={cell}>
                      <select
                        aria-label={`Type of field ${i + 1}`}
                        className={input}
                        value={c.dataType}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'dataType', e.target.value))}
                      >
                        {!(COLUMN_TYPES as readonly string[]).includes(c.dataType) && (
                          <option value={c.dataType}>{c.dataType}</option>
                        )}
                        {COLUMN_TYPES.map((t) => (
                          <option key={t} value={t}>
                            {t}
                          </option>
                        ))}
                      </select>
                    </td>
                    <td className={cell}>
                      <input
                        aria-label={`Length of field ${i + 1}`}
                        className={input}
                        value={c.length ?? ''}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'length', e.target.value))}
                      />
                    </td>
                    <td className={cell}>
                      <input
                        aria-label={`Decimals of field ${i + 1}`}
                        className={input}
                        value={c.decimals ?? ''}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'decimals', e.target.value))}
                      />
                    </td>
                    <td className={cell}>
                      <input
                        type="checkbox"
                        aria-label={`Not null ${i + 1}`}
                        checked={!nullableOf(c)}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'isNullable', !e.target.checked))}
                      />
                    </td>
                    <td className={cell}>{c.isPrimaryKey ? <KeyRound size={13} color="#d4a017" /> : null}</td>
                    <td className={cell}>
                      <input
                        aria-label={`Comment of field ${i + 1}`}
                        className={input}
                        placeholder="Comment..."
                        value={c.comment ?? ''}
                        onChange={(e) => setModel((m) => updateDesignerColumn(m, i, 'comment', e.target.value))}
                      />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
            {selected && (
              <div className="mt-auto h-[140px] border-t border-[var(--border-color)] p-2">
                <div className="mb-1">
                  Field Properties: <b>{selected.name}</b> ({selected.dataType})
                </div>
                <div className="grid grid-cols-5 gap-2">
                  <label>
                    Default Value:
                    <input
                      aria-label="Default value"
                      className={input}
                      placeholder="NULL or value"
                      value={selected.defaultValue ?? ''}
                      onChange={(e) =>
                        setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'defaultValue', e.target.value))
                      }
                    />
                  </label>
                  <label>
                    Not Null:
                    <br />
                    <input
                      type="checkbox"
                      checked={!nullableOf(selected)}
                      onChange={(e) =>
                        setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'isNullable', !e.target.checked))
                      }
                    />{' '}
                    Not Null
                  </label>
                  <label>
                    Auto Increment:
                    <br />
                    <input
                      type="checkbox"
                      checked={selected.isAutoIncrement}
                      onChange={(e) =>
                        setModel((m) =>
                          updateDesignerColumn(m, m.selectedColIndex, 'isAutoIncrement', e.target.checked),
                        )
                      }
                    />{' '}
                    Auto Increment
                  </label>
                  <label>
                    Primary Key:
                    <br />
                    <input
                      type="checkbox"
                      checked={selected.isPrimaryKey}
                      onChange={(e) =>
                        setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'isPrimaryKey', e.target.checked))
                      }
                    />{' '}
                    Primary Key
                  </label>
                  <label>
                    Comment:
                    <input
                      className={input}
                      placeholder="Field comment"
                      value={selected.comment ?? ''}
                      onChange={(e) =>
                        setModel((m) => updateDesignerColumn(m, m.selectedColIndex, 'comment', e.target.value))
                      }
                    />
                  </label>
                </div>
              </div>
            )}
          </div>
        )}

        {activeSubTab === 'indexes' && (
          <div className="flex h-full flex-col">
            <table className="w-full border-collapse" data-testid="indexes-grid">
              <thead className="sticky top-0 bg-[var(--panel-bg)]">
                <tr>
                  {['#', 'Index Name', 'Indexed Columns', 'Type', 'Method', 'Comment', ''].map((h) => (
                    <th key={h} className={`${cell} text-left`}>
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {model.indexes.length === 0 && (
                  <tr>
                    <td colSpan={7} className="p-3 text-center">
                      No indexes defined. Click <b>+ Add Index</b> above to create one.
                    </td>
                  </tr>
                )}
                {model.indexes.map((ix: DesignerIndex, i) => {
                  const primary = ix.name === 'PRIMARY';
                  return (
                    <tr
                      key={ix.id}
                      className={`h-[27px] ${i === model.selectedIndexIdx ? 'bg-[#0969da22]' : ''}`}
                      onClick={() => setModel((m) => ({ ...m, selectedIndexIdx: i }))}
                    >
                      <td className={cell}>{i + 1}</td>
                      <td className={cell}>
                        <span className="flex items-center gap-1">
                          {primary ? (
                            <KeyRound size={12} color="#d4a017" />
                          ) : (
                            <span className={ix.isUnique ? 'text-[#0969da]' : ''}>◆</span>
                          )}
                          <input
                            aria-label={`Index name ${i + 1}`}
                            className={`${input} ${primary ? 'text-[#d4a017]' : ''}`}
                            disabled={primary}
                            value={ix.name}
                            onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'name', e.target.value))}
                          />
                        </span>
                      </td>
                      <td className={cell}>({ix.columns.join(', ')})</td>
                      <td className={cell}>
                        <select
                          aria-label={`Index type ${i + 1}`}
                          className={input}
                          disabled={primary}
                          value={ix.type}
                          onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'type', e.target.value))}
                        >
                          {INDEX_TYPES.map((t) => (
                            <option key={t}>{t}</option>
                          ))}
                        </select>
                      </td>
                      <td className={cell}>
                        <select
                          className={input}
                          value={ix.method}
                          onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'method', e.target.value))}
                        >
                          {INDEX_METHODS.map((t) => (
                            <option key={t}>{t}</option>
                          ))}
                        </select>
                      </td>
                      <td className={cell}>
                        <input
                          className={input}
                          placeholder="Comment..."
                          value={ix.comment}
                          onChange={(e) => setModel((m) => updateDesignerIndex(m, i, 'comment', e.target.value))}
                        />
                      </td>
                      <td className={cell}>
                        <button
                          type="button"
                          title="Delete Index"
                          onClick={(e) => {
                            e.stopPropagation();
                            setModel((m) => ({ ...m, selectedIndexIdx: i }));
                            removeIndex(i);
                          }}
                        >
                          <Trash2 size={12} />
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            {selectedIndex && (
              <div className="mt-auto h-[140px] border-t border-[var(--border-color)] p-2">
                <div className="mb-1">
                  Index Columns &amp; Properties: <b>{selectedIndex.name}</b>{' '}
                  <span className="opacity-60">Select columns to include in this index</span>
                </div>
                <div className="flex flex-wrap gap-2">
                  {model.columns.map((c) => (
                    <label
                      key={c.id}
                      className="flex items-center gap-1 rounded border border-[var(--border-color)] px-1"
                    >
                      <input
                        type="checkbox"
                        checked={selectedIndex.columns.includes(c.name)}
                        onChange={() => setModel((m) => toggleDesignerIndexColumn(m, m.selectedIndexIdx, c.name))}
                      />
                      {c.name}
                    </label>
                  ))}
                </div>
              </div>
            )}
          </div>
        )}

        {activeSubTab === 'options' && (
          <div className="max-w-[600px] p-3">
            <h3 className="mb-2 font-semibold">Table Options</h3>
            {!isNew && <p className="mb-2 opacity-70">The options of an existing table are not changed by Save.</p>}
            <div className="grid grid-cols-2 gap-2">
              <label>Storage Engine:</label>
              <select
                className={input}
                value={model.engine}
                onChange={(e) => setModel((m) => ({ ...m, engine: e.target.value }))}
              >
                {TABLE_ENGINES.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
              <label>Character Set:</label>
              <select
                className={input}
                value={model.charset}
                onChange={(e) => setModel((m) => ({ ...m, charset: e.target.value }))}
              >
                {CHARSETS.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
              <label>Collation:</label>
              <select
                className={input}
                value={model.collation}
                onChange={(e) => setModel((m) => ({ ...m, collation: e.target.value }))}
              >
                {COLLATIONS.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
              <label>Auto Increment Start:</label>
              <input
                aria-label="Auto Increment Start"
                className={input}
                placeholder="e.g. 1"
                value={model.autoIncrementStart}
                onChange={(e) => setModel((m) => ({ ...m, autoIncrementStart: e.target.value }))}
              />
            </div>
          </div>
        )}

        {activeSubTab === 'comment' && (
          <div className="flex h-full flex-col p-3">
            <label className="mb-1">Table Description / Comment:</label>
            <textarea
              aria-label="Table comment"
              className={`${input} flex-1`}
              placeholder="Write table description here..."
              value={model.tableComment}
              onChange={(e) => setModel((m) => ({ ...m, tableComment: e.target.value }))}
            />
          </div>
        )}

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
