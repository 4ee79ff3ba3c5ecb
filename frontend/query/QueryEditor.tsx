// The query tab: SQL editor, toolbar, result panel and drawer, with the run flow.
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import CodeMirror, { type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import {
  detectModifyingOps,
  type ModifyingOp,
  formatSql,
  connectionKey,
  emit,
  maskSqlSecrets,
  backendApi,
  notifyDesktop,
  showConfirm,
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
  errorText,
  explainText,
  isShownReply,
  NOTIFY_ERROR_AFTER_MS,
  pickRunText,
  rowCountOf,
  shouldNotify,
  shownRowsOf,
  subTabAfterRun,
  successNotification,
  type RunReply,
  type SubTab,
} from './runFlow';
import { inferTableName, splitStatements } from './cellWriter';
import { useCellWriter } from './useCellWriter';
import { changesSchema } from './completion';
import { queryEditorExtensions, useActiveTabKeys, type EditorActions } from './editorSetup';
import type { SavedQueryRecord } from './savedQueryStore';
import { useQuerySaving } from './useQuerySaving';
import { useSavedQueries } from './useSavedQueries';
import { useCompletionData } from './useCompletionData';
import { runQuery } from './runQuery';
import { afterPaint } from './afterPaint';
import { appendSnippet, initialSaveName, type SqlSnippet } from './snippets';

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
  const [history, setHistory] = useState<QueryHistoryEntry[]>(() => readHistory());
  const [runSerial, setRunSerial] = useState(0);
  const [runText, setRunText] = useState('');
  // Completion data, shared by every tab on the same connection and database.
  const completionData = useCompletionData(connection, database);
  const editorRef = useRef<ReactCodeMirrorRef>(null);
  const executingRef = useRef(false);
  const triggered = useRef(false);
  const quotaWarned = useRef(false);
  /** The finished run's history entry and reports, until the frame showing its result is painted. */
  const pendingReport = useRef<(() => void) | null>(null);
  const flushReport = useCallback(() => {
    const report = pendingReport.current;
    pendingReport.current = null;
    report?.();
  }, []);

  // Latest values for handlers installed once.
  const live = useRef({ text, selectionText, connection, database, isActive });
  live.current = { text, selectionText, connection, database, isActive };

  const { boundId, boundName, saving, saveDialog, openSaveAs, closeSaveDialog, save, saveFromDialog, bindTo } =
    useQuerySaving({ savedQueryId, savedQueryName, connection, database, text, triggered, onQuerySaved });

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

  // ---- The cell writer ----
  const { readOnlyReason, onCellChange, clearChecks } = useCellWriter({
    result,
    resultIdx,
    runSerial,
    runText,
    connection,
    database,
    onWritten: (duration) => stateRef.current({ isRunning: false, lastDuration: duration, rowCount: 1, error: null }),
  });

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
      flushReport();
      executingRef.current = true;
      setExecuting(true);
      setError(null);
      setExplainResult(null);
      stateRef.current({ isRunning: true, startTime: Date.now(), error: null });
      const started = performance.now();
      let shown = false;
      try {
        const reply = await runQuery(conn, db, sqlText);
        const elapsed = performance.now() - started;
        const notify = shouldNotify(elapsed, document.hidden);
        if (reply && isShownReply(reply)) {
          const n = rowCountOf(reply);
          // The result renders as a transition: React builds the new grid in short slices instead of one
          // long task, then shows it, "executing" cleared, in one commit.
          shown = true;
          startTransition(() => {
            setResult(reply);
            setRunText(sqlText);
            setRunSerial((s) => s + 1);
            clearChecks();
            setError(reply.error ?? null);
            setSubtab(subTabAfterRun(reply));
            setResultIdx(0);
            setExecuting(false);
          });
          // DDL in the run (even in a script that stopped later): completion reads the schema again.
          if (changesSchema(splitStatements(sqlText, conn.type)))
            emit('zorva:schema-changed', { connectionId: connectionKey(conn), database: db });
          // What the screen does not need waits for the frame that shows the result; a later run
          // delivers it first, so the history and the reports keep the runs' order.
          pendingReport.current = () => {
            recordHistory({
              sql: sqlText,
              status: reply.success ? 'ok' : 'error',
              duration: durationOf(reply),
              rows: n,
            });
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
          };
          afterPaint(flushReport);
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
        if (!shown) setExecuting(false);
      }
    },
    [recordHistory, flushReport, clearChecks],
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
        onSaveAs={openSaveAs}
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
            bindTo(q.id, q.name);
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
          onCancel={closeSaveDialog}
        />
      )}
    </div>
  );
}
