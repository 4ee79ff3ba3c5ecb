// The query tab: SQL editor, toolbar, result panel and drawer, with the run flow.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import CodeMirror, { type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import {
  detectModifyingOps,
  type ModifyingOp,
  formatSql,
  noRowChangedError,
  connectionKey,
  emit,
  maskSqlSecrets,
  backendApi,
  escapeSqlText,
  notifyDesktop,
  quoteIdent,
  showConfirm,
  showError,
  showToast,
  type ConnectionProfile,
} from './deps';
import ConfirmQueryModal from './ConfirmQueryModal';
import ResultPanel from './ResultPanel';
import QueryDrawer, { type DrawerKind } from './QueryDrawer';
import SaveQueryModal from './SaveQueryModal';
import QueryToolbar, { type SplitMode } from './QueryToolbar';
import { addHistoryEntry, clearHistory, readHistory, type QueryHistoryEntry } from './history';
import {
  durationOf,
  explainText,
  isShownReply,
  NOTIFY_ERROR_AFTER_MS,
  pickRunText,
  resultSets,
  rowCountOf,
  shouldNotify,
  shownRowsOf,
  subTabAfterRun,
  successNotification,
  type RunReply,
  type SubTab,
} from './runFlow';
import {
  buildCellUpdate,
  checkEditable,
  inferTableName,
  readEditSource,
  splitStatements,
  type EditCheck,
} from './cellWriter';
import { changesSchema } from './completion';
import { queryEditorExtensions, useActiveTabKeys, type EditorActions } from './editorSetup';
import { storeSavedQuery, type SavedQueryRecord } from './savedQueryStore';
import { useSavedQueries } from './useSavedQueries';
import { useCompletionData } from './useCompletionData';
import { runQuery } from './runQuery';
import { appendSnippet, initialSaveName, type SqlSnippet } from './snippets';
import type { GridRow } from './gridPipeline';

export const SCRATCHPAD_KEY = 'zorvasql_scratchpad_v1';
const SCRATCHPAD_DEFAULT =
  '-- ZorvaSQL Scratchpad (Auto-saved automatically)\n-- Use this tab for quick queries, notes, and temporary scripts.\n\nSELECT 1;';
// One object for every render: a new one would make the editor rebuild its whole configuration.
const EDITOR_SETUP = { autocompletion: false };
const QUERY_DEFAULT = 'SELECT * FROM information_schema.TABLES LIMIT 50;';

export interface QueryState {
  isRunning: boolean;
  startTime?: number;
  lastDuration?: number;
  rowCount?: number;
  /** Rows shown when the service cut the result at its limit. */
  shownRows?: number;
  error: string | null;
}

export interface QueryEditorProps {
  connection?: ConnectionProfile | null;
  database?: string;
  connections?: ConnectionProfile[];
  databases?: string[];
  onSelectConnection?: (c: ConnectionProfile) => void;
  onSelectDatabase?: (db: string) => void;
  initialQuery?: string;
  theme?: 'light' | 'dark';
  onQueryStateChange?: (s: QueryState) => void;
  isScratchpad?: boolean;
  savedQueryId?: string;
  savedQueryName?: string;
  onQuerySaved?: (q: SavedQueryRecord) => void;
  onOpenNewQueryTab?: (database: string | undefined, sql: string) => void;
  isActive?: boolean;
}

function readScratchpad(): string {
  try {
    return localStorage.getItem(SCRATCHPAD_KEY) ?? SCRATCHPAD_DEFAULT;
  } catch {
    return SCRATCHPAD_DEFAULT;
  }
}

const errorText = (err: unknown, fallback: string) =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

export default function QueryEditor({
  connection,
  database = '',
  connections = [],
  databases = [],
  onSelectConnection,
  onSelectDatabase,
  initialQuery = '',
  theme = 'light',
  onQueryStateChange,
  isScratchpad = false,
  savedQueryId,
  savedQueryName,
  onQuerySaved,
  onOpenNewQueryTab,
  isActive = true,
}: QueryEditorProps) {
  const [text, setText] = useState(() => (isScratchpad ? readScratchpad() : initialQuery || QUERY_DEFAULT));
  const [boundId, setBoundId] = useState<string | undefined>(savedQueryId);
  const [boundName, setBoundName] = useState<string | undefined>(savedQueryName);
  const [selectionText, setSelectionText] = useState('');
  const [cursor, setCursor] = useState({ line: 1, col: 1 });
  const [dbList, setDbList] = useState<string[]>([]);
  const [executing, setExecuting] = useState(false);
  const [result, setResult] = useState<RunReply | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [explainResult, setExplainResult] = useState<unknown>(null);
  const [subtab, setSubtab] = useState<SubTab>('result_0');
  const [resultIdx, setResultIdx] = useState(0);
  const [split, setSplit] = useState<SplitMode>('horizontal');
  const [drawer, setDrawer] = useState<DrawerKind>('none');
  const [pending, setPending] = useState<{ hits: ModifyingOp[]; text: string } | null>(null);
  const [saveDialog, setSaveDialog] = useState<{ open: boolean; saveAs: boolean }>({ open: false, saveAs: false });
  const [saving, setSaving] = useState(false);
  const [history, setHistory] = useState<QueryHistoryEntry[]>(() => readHistory());
  const [runSerial, setRunSerial] = useState(0);
  const [runText, setRunText] = useState('');
  const [editChecks, setEditChecks] = useState<Map<string, EditCheck>>(() => new Map());
  // Completion data, shared by every tab on the same connection and database.
  const completionData = useCompletionData(connection, database);
  const editorRef = useRef<ReactCodeMirrorRef>(null);
  const executingRef = useRef(false);
  const triggered = useRef(false);
  const quotaWarned = useRef(false);

  // Latest values for handlers installed once.
  const live = useRef({ text, selectionText, connection, database, isActive, boundId, boundName });
  live.current = { text, selectionText, connection, database, isActive, boundId, boundName };

  useEffect(() => {
    if (savedQueryId !== undefined) setBoundId(savedQueryId);
  }, [savedQueryId]);
  useEffect(() => {
    if (savedQueryName !== undefined) setBoundName(savedQueryName);
  }, [savedQueryName]);

  const changeText = useCallback(
    (next: string) => {
      setText(next);
      if (isScratchpad) {
        try {
          localStorage.setItem(SCRATCHPAD_KEY, maskSqlSecrets(next, live.current.connection?.type));
        } catch {
          if (!quotaWarned.current) {
            quotaWarned.current = true;
            showToast('The scratchpad could not be stored: local storage is full.', 'warning');
          }
        }
      }
    },
    [isScratchpad],
  );

  // Database list of the connection.
  useEffect(() => {
    if (!connection) return;
    let stale = false;
    backendApi
      .getDatabases(connection)
      .then((r) => {
        if (!stale && r?.success && Array.isArray(r.databases) && r.databases.length)
          setDbList(r.databases as string[]);
      })
      .catch(() => {});
    return () => {
      stale = true;
    };
  }, [connection]);

  const reportState = useCallback((s: QueryState) => onQueryStateChange?.(s), [onQueryStateChange]);
  const stateRef = useRef(reportState);
  stateRef.current = reportState;

  const recordHistory = useCallback((entry: Omit<QueryHistoryEntry, 'id' | 'time'>) => {
    const { list, stored } = addHistoryEntry(entry, undefined, live.current.connection?.type);
    setHistory(list);
    if (!stored && !quotaWarned.current) {
      quotaWarned.current = true;
      showToast('The query history could not be stored: local storage is full.', 'warning');
    }
  }, []);

  const execute = useCallback(
    async (sqlText: string) => {
      const { connection: conn, database: db } = live.current;
      if (!conn) {
        setError('No connection selected');
        setSubtab('message');
        return;
      }
      executingRef.current = true;
      setExecuting(true);
      setError(null);
      setExplainResult(null);
      stateRef.current({ isRunning: true, startTime: Date.now(), error: null });
      const started = performance.now();
      try {
        const reply = await runQuery(conn, db, sqlText);
        const elapsed = performance.now() - started;
        const notify = shouldNotify(elapsed, document.hidden);
        if (reply && isShownReply(reply)) {
          const n = rowCountOf(reply);
          setResult(reply);
          setRunText(sqlText);
          // DDL in the run (even in a script that stopped later): completion reads the schema again.
          if (changesSchema(splitStatements(sqlText, conn.type)))
            emit('zorva:schema-changed', { connectionId: connectionKey(conn), database: db });
          setRunSerial((s) => s + 1);
          setEditChecks(new Map());
          setError(reply.error ?? null);
          setSubtab(subTabAfterRun(reply));
          setResultIdx(0);
          recordHistory({ sql: sqlText, status: reply.success ? 'ok' : 'error', duration: durationOf(reply), rows: n });
          stateRef.current({
            isRunning: false,
            lastDuration: reply.duration ?? reply.durationMs,
            rowCount: n,
            shownRows: shownRowsOf(reply),
            error: reply.error ?? null,
          });
          if (notify) {
            const { title, body } = successNotification(reply, elapsed);
            void notifyDesktop(title, body);
          }
        } else {
          const message = reply?.error || 'Query execution failed';
          setResult(null);
          setError(message);
          setSubtab('message');
          recordHistory({ sql: sqlText, status: 'error', duration: 0 });
          stateRef.current({ isRunning: false, error: reply?.error || 'Query failed' });
          if (notify) void notifyDesktop('Query Failed', message);
        }
      } catch (err) {
        const elapsed = performance.now() - started;
        const message = errorText(err, 'Database error occurred');
        if (shouldNotify(elapsed, document.hidden, NOTIFY_ERROR_AFTER_MS)) void notifyDesktop('Query Error', message);
        setError(message);
        setSubtab('message');
        recordHistory({ sql: sqlText, status: 'error', duration: 0 });
        stateRef.current({ isRunning: false, error: message });
      } finally {
        executingRef.current = false;
        setExecuting(false);
      }
    },
    [recordHistory],
  );

  /** The run rule: one run per key press, none while a run executes. */
  const run = useCallback(
    (explicit?: string) => {
      if (executingRef.current || triggered.current) return;
      triggered.current = true;
      setTimeout(() => {
        triggered.current = false;
      }, 0);
      const { text: whole, selectionText: sel, connection: conn } = live.current;
      const target = pickRunText(explicit, sel, whole);
      if (target === null) return;
      const hits = detectModifyingOps(target, conn?.type);
      if (hits.length > 0) {
        setPending({ hits, text: target });
        return;
      }
      void execute(target);
    },
    [execute],
  );

  const explain = useCallback(async () => {
    const { text: whole, connection: conn, database: db } = live.current;
    const q = explainText(whole);
    if (q === null || executingRef.current) return;
    if (!conn) {
      setError('No connection selected');
      setSubtab('message');
      return;
    }
    executingRef.current = true;
    setExecuting(true);
    setError(null);
    try {
      const r = await backendApi.explainQuery(conn, db, q);
      if (r?.success && r.plan) {
        setExplainResult(r.plan);
        setSubtab('explain');
      } else {
        setError(r?.error || 'Explain failed');
        setSubtab('message');
      }
    } catch (err) {
      setError(errorText(err, 'Explain failed'));
      setSubtab('message');
    } finally {
      executingRef.current = false;
      setExecuting(false);
    }
  }, []);

  // ---- Saving ----
  const save = useCallback(async () => {
    if (triggered.current) return;
    triggered.current = true;
    setTimeout(() => {
      triggered.current = false;
    }, 0);
    const { boundId: id, boundName: name, connection: conn, database: db, text: whole } = live.current;
    if (!id) {
      setSaveDialog({ open: true, saveAs: false });
      return;
    }
    setSaving(true);
    try {
      const stored = await storeSavedQuery(backendApi, {
        id,
        name: name || 'Untitled Query',
        database: db || 'main',
        connectionId: conn?.id,
        sql: whole,
      });
      setBoundName(stored.name);
      onQuerySaved?.(stored);
      showToast(`Query "${stored.name}" saved!`, 'success');
    } catch (err) {
      showError(errorText(err, 'Failed to save query'), 'Save Query Error');
    } finally {
      setSaving(false);
    }
  }, [onQuerySaved]);

  const saveFromDialog = useCallback(
    async (name: string, db: string, connectionId: string | undefined) => {
      const stored = await storeSavedQuery(backendApi, {
        ...(saveDialog.saveAs || !boundId ? {} : { id: boundId }),
        name,
        database: db,
        connectionId: connectionId ?? connection?.id,
        sql: text,
      });
      setBoundId(stored.id);
      setBoundName(stored.name);
      setSaveDialog({ open: false, saveAs: false });
      onQuerySaved?.(stored);
      showToast(`Query "${stored.name}" saved to ${db}!`, 'success');
    },
    [saveDialog.saveAs, boundId, connection, text, onQuerySaved],
  );

  // ---- Keys and the run event, only while this tab is the active one ----
  const runRef = useRef(run);
  runRef.current = run;
  const saveRef = useRef(save);
  saveRef.current = save;
  const actions = useRef<EditorActions>({
    isActive: () => live.current.isActive,
    run: () => runRef.current(),
    save: () => void saveRef.current(),
  }).current;
  useActiveTabKeys(actions);

  const extensions = useMemo(
    () =>
      queryEditorExtensions({
        ...actions,
        completion: () => completionData.current,
        onSelection: (selection, at) => {
          setSelectionText(selection);
          setCursor(at);
        },
      }),
    [actions],
  );

  // ---- The cell writer ----
  const sets = resultSets(result);
  const setIdx = sets[resultIdx] ? resultIdx : 0;
  const checkKey = `${runSerial}:${setIdx}`;
  const currentCheck = editChecks.get(checkKey);
  useEffect(() => {
    if (!result || !connection || editChecks.has(checkKey)) return;
    const set = resultSets(result)[setIdx];
    if (!set?.rows?.length) return;
    const statements = splitStatements(runText, connection.type);
    const count = resultSets(result).length;
    const statement =
      statements.length === count ? statements[setIdx] : count === 1 && statements.length === 1 ? statements[0] : null;
    const source = statement ? readEditSource(statement) : null;
    const fieldNames = set.fields?.length ? set.fields.map((f) => f.name) : Object.keys(set.rows[0]);
    const conn = connection;
    let stale = false;
    const finish = (check: EditCheck) => {
      if (!stale) setEditChecks((m) => new Map(m).set(checkKey, check));
    };
    if (!source) {
      finish(checkEditable(null, fieldNames, null, database));
      return;
    }
    const db = source.database ?? database;
    backendApi
      .getTableStructure(conn, db, source.table)
      .then((r) =>
        finish(
          checkEditable(
            source,
            fieldNames,
            r?.success !== false && Array.isArray(r?.columns) ? r.columns : null,
            database,
          ),
        ),
      )
      .catch(() => finish(checkEditable(source, fieldNames, null, database)));
    return () => {
      stale = true;
    };
  }, [result, connection, database, runText, setIdx, checkKey, editChecks]);

  const readOnlyReason = !currentCheck
    ? 'Checking whether these rows can be edited…'
    : currentCheck.editable
      ? null
      : currentCheck.reason;

  const onCellChange = useCallback(
    async (
      _pos: number,
      column: string,
      value: string | null,
      oldRow: GridRow,
      options?: { exact?: boolean },
    ): Promise<boolean> => {
      const conn = connection;
      if (!conn || !currentCheck?.editable) return false;
      const built = buildCellUpdate(
        currentCheck.target,
        column,
        value,
        oldRow,
        quoteIdent,
        (v) => escapeSqlText(v, conn.type),
        options,
      );
      if ('error' in built) {
        showError(built.error, 'Update Cell Error');
        return false;
      }
      try {
        const r = await backendApi.executeQuery(conn, database, built.sql);
        const noRow = r?.success ? noRowChangedError(r, 'update') : null;
        if (noRow) {
          showError(noRow, 'Update Cell Error');
          return false;
        }
        if (r?.success) {
          stateRef.current({ isRunning: false, lastDuration: r.duration, rowCount: 1, error: null });
          return true;
        }
        showError(r?.error || 'Failed updating row', 'Update Cell Error');
        return false;
      } catch (err) {
        showError(errorText(err, 'Database error occurred'), 'Update Cell Error');
        return false;
      }
    },
    [connection, database, currentCheck],
  );

  // ---- Drawer ----
  const saved = useSavedQueries(database, connection?.id);
  const pickSnippet = (s: SqlSnippet) => {
    changeText(appendSnippet(text, s));
    setDrawer('none');
  };
  const toggleDrawer = (kind: DrawerKind) => {
    if (kind === 'history') setHistory(readHistory());
    setDrawer((d) => (d === kind ? 'none' : kind));
  };

  const inferred = useMemo(() => inferTableName(text), [text]);
  const isDark = theme === 'dark';

  const editor = (
    <CodeMirror
      ref={editorRef}
      value={text}
      height="100%"
      theme={isDark ? 'dark' : 'light'}
      extensions={extensions}
      onChange={changeText}
      className="h-full"
      basicSetup={EDITOR_SETUP}
    />
  );

  return (
    <div
      className="flex h-full min-h-0 flex-col bg-[var(--bg-window)] text-[var(--text-main)]"
      data-testid="query-editor"
    >
      <QueryToolbar
        boundId={boundId}
        boundName={boundName}
        cursor={cursor}
        saving={saving}
        onSave={() => void save()}
        onSaveAs={() => setSaveDialog({ open: true, saveAs: true })}
        onFormat={() => changeText(formatSql(text, connection?.type))}
        onToggleDrawer={toggleDrawer}
        onSplit={setSplit}
        connection={connection}
        connections={connections}
        onSelectConnection={onSelectConnection}
        database={database}
        databases={dbList.length ? dbList : databases}
        onSelectDatabase={onSelectDatabase}
        executing={executing}
        selectionText={selectionText}
        onRun={run}
        onExplain={() => void explain()}
      />
      <div className="flex min-h-0 flex-1">
        <div className={`flex min-h-0 min-w-0 flex-1 ${split === 'vertical' ? 'flex-row' : 'flex-col'}`}>
          <div
            className="min-h-0 min-w-0 overflow-hidden"
            style={split === 'horizontal' ? { height: '45%' } : split === 'vertical' ? { width: '50%' } : { flex: 1 }}
          >
            {editor}
          </div>
          {split !== 'editor-only' && (
            <div
              className={`min-h-0 min-w-0 flex-1 ${split === 'vertical' ? 'border-l' : 'border-t'} border-[var(--border)]`}
            >
              <ResultPanel
                executing={executing}
                result={result}
                error={error}
                activeResultSubtab={subtab}
                activeResultIdx={resultIdx}
                explainResult={explainResult}
                inferredTableName={inferred}
                isDark={isDark}
                isActive={isActive}
                runSerial={runSerial}
                onSelectSubtab={(id, index) => {
                  setSubtab(id);
                  if (id.startsWith('result_')) setResultIdx(index ?? Number(id.slice(7)));
                }}
                onCellChange={onCellChange}
                readOnlyReason={readOnlyReason}
              />
            </div>
          )}
        </div>
        <QueryDrawer
          showDrawer={drawer}
          history={history}
          database={database}
          savedQueries={saved.queries}
          onClose={() => setDrawer('none')}
          onSelectSnippet={pickSnippet}
          onSelectHistorySql={(s) => {
            changeText(s);
            setDrawer('none');
          }}
          onSelectSavedQuery={(q) => {
            changeText(q.sql);
            setBoundId(q.id);
            setBoundName(q.name);
            setDrawer('none');
          }}
          onOpenSavedQueryInNewTab={
            onOpenNewQueryTab
              ? (q) => {
                  onOpenNewQueryTab(q.database, q.sql);
                  setDrawer('none');
                }
              : undefined
          }
          onClearHistory={() =>
            showConfirm({
              title: 'Clear Query History',
              message: 'Are you sure you want to clear all execution history? This cannot be undone.',
              confirmLabel: 'Clear History',
              isDanger: true,
              onConfirm: () => {
                clearHistory();
                setHistory([]);
              },
            })
          }
        />
      </div>
      <ConfirmQueryModal
        isOpen={!!pending}
        ops={pending?.hits ?? []}
        targetQuery={pending?.text ?? ''}
        database={database}
        isDark={isDark}
        isProduction={connection?.environment === 'production'}
        connectionName={connection?.name}
        onConfirm={() => {
          const tested = pending?.text;
          setPending(null);
          if (tested !== undefined) void execute(tested);
        }}
        onCancel={() => setPending(null)}
      />
      {saveDialog.open && (
        <SaveQueryModal
          isOpen
          isDark={isDark}
          isSaveAs={saveDialog.saveAs}
          initialName={initialSaveName(saveDialog.saveAs, boundName, inferred)}
          initialDatabase={database}
          databases={databases}
          connections={connections}
          currentConnection={connection}
          onSave={saveFromDialog}
          onCancel={() => setSaveDialog({ open: false, saveAs: false })}
        />
      )}
    </div>
  );
}
