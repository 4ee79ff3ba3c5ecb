// The query tab: SQL editor, toolbar, result panel and drawer; the run flow lives in useQueryRun.
import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import CodeMirror, { type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import { formatSql, backendApi, KeyHint, showConfirm, showToast, type ConnectionProfile } from '../deps';
import ConfirmQueryModal from '../run/ConfirmQueryModal';
import ResultPanel from '../results/ResultPanel';
import QueryDrawer, { type DrawerKind } from './QueryDrawer';
import SaveQueryModal from '../saved/SaveQueryModal';
import QueryToolbar, { type SplitMode } from './QueryToolbar';
import { clearHistory, readHistory } from './history';
import { inferTableName } from '../results/cellWriter';
import { EDITOR_EXIT_HINT, queryEditorExtensions, useActiveTabKeys, type EditorActions } from './editorSetup';
import type { SavedQueryRecord } from '../saved/savedQueryStore';
import { useQuerySaving } from '../saved/useQuerySaving';
import { useSavedQueries } from '../saved/useSavedQueries';
import { useCompletionData } from './useCompletionData';
import { useQueryRun, useResultView, type PendingRun, type QueryState } from '../run/useQueryRun';
import { useQueryHistory } from '../run/useQueryHistory';
import { useTabSession } from '../run/useTabSession';
import { readScratchpad, storeScratchpad } from './scratchpad';
import { appendSnippet, initialSaveName, type SqlSnippet } from './snippets';

// One object for every render: a new one would make the editor rebuild its whole configuration.
const EDITOR_SETUP = { autocompletion: false };
const QUERY_DEFAULT = 'SELECT * FROM information_schema.TABLES LIMIT 50;';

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
  /** The workspace tab this editor is the panel of (its open transaction is reported under it). */
  tabId?: string;
  /** Every change of the text (the workspace keeps it in its saved session). */
  onTextChange?: (text: string) => void;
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
  tabId,
  onTextChange,
}: QueryEditorProps) {
  const [text, setText] = useState(() => (isScratchpad ? readScratchpad() : initialQuery || QUERY_DEFAULT));
  const [selectionText, setSelectionText] = useState('');
  const [cursor, setCursor] = useState({ line: 1, col: 1 });
  const [dbList, setDbList] = useState<string[]>([]);
  const [split, setSplit] = useState<SplitMode>('horizontal');
  const [drawer, setDrawer] = useState<DrawerKind>('none');
  // Completion data, shared by every tab on the same connection and database.
  const completionData = useCompletionData(connection, database);
  const editorRef = useRef<ReactCodeMirrorRef>(null);
  const triggered = useRef(false);
  const quotaWarned = useRef(false);

  // Latest values for handlers installed once.
  const live = useRef({ text, selectionText, connection, database, isActive });
  live.current = { text, selectionText, connection, database, isActive };

  const { boundId, boundName, saving, saveDialog, openSaveAs, closeSaveDialog, save, saveFromDialog, bindTo } =
    useQuerySaving({ savedQueryId, savedQueryName, connection, database, text, triggered, onQuerySaved });

  const textChanged = useRef(onTextChange);
  textChanged.current = onTextChange;
  const changeText = useCallback(
    (next: string) => {
      setText(next);
      textChanged.current?.(next);
      if (isScratchpad && !storeScratchpad(next, live.current.connection?.type) && !quotaWarned.current) {
        quotaWarned.current = true;
        showToast('The scratchpad could not be stored: local storage is full.', 'warning');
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

  const session = useTabSession({ tabId, live });
  const history = useQueryHistory(live, quotaWarned);
  const view = useResultView();
  const [pending, setPending] = useState<PendingRun | null>(null);
  const runFlow = useQueryRun({
    live,
    connection,
    database,
    triggered,
    recordHistory: history.recordHistory,
    view,
    askToRun: setPending,
    onQueryStateChange,
    session,
  });

  // ---- Keys and the run event, only while this tab is the active one ----
  const runRef = useRef(runFlow.run);
  runRef.current = runFlow.run;
  const saveRef = useRef(save);
  saveRef.current = save;
  const actions = useRef<EditorActions>({
    isActive: () => live.current.isActive,
    run: () => runRef.current(),
    save: () => void saveRef.current(),
  }).current;
  useActiveTabKeys(actions);

  const hintId = useId();
  const extensions = useMemo(
    () =>
      queryEditorExtensions({
        ...actions,
        describedBy: hintId,
        completion: () => completionData.current,
        onSelection: (selection, at) => {
          setSelectionText(selection);
          setCursor(at);
        },
      }),
    // completionData is the same ref for the tab's whole life; listing it rebuilds nothing
    [actions, completionData, hintId],
  );

  // ---- Drawer ----
  const saved = useSavedQueries(database, connection?.id);
  const pickSnippet = (s: SqlSnippet) => {
    changeText(appendSnippet(text, s));
    setDrawer('none');
  };
  const toggleDrawer = (kind: DrawerKind) => {
    if (kind === 'history') history.setHistory(readHistory());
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
        executing={runFlow.executing}
        selectionText={selectionText}
        onRun={runFlow.run}
        onExplain={() => void runFlow.explain()}
      />
      <div className="flex min-h-0 flex-1">
        <div className={`flex min-h-0 min-w-0 flex-1 ${split === 'vertical' ? 'flex-row' : 'flex-col'}`}>
          <div
            className="group relative min-h-0 min-w-0 overflow-hidden"
            style={split === 'horizontal' ? { height: '45%' } : split === 'vertical' ? { width: '50%' } : { flex: 1 }}
          >
            {editor}
            <KeyHint id={hintId} text={EDITOR_EXIT_HINT} />
          </div>
          {split !== 'editor-only' && (
            <div
              className={`min-h-0 min-w-0 flex-1 ${split === 'vertical' ? 'border-l' : 'border-t'} border-[var(--border)]`}
            >
              <ResultPanel
                executing={runFlow.executing}
                result={runFlow.result}
                error={runFlow.error}
                activeResultSubtab={view.subtab}
                activeResultIdx={view.resultIdx}
                explainResult={runFlow.explainResult}
                inferredTableName={inferred}
                isDark={isDark}
                isActive={isActive}
                runSerial={runFlow.runSerial}
                onSelectSubtab={(id, index) => {
                  view.setSubtab(id);
                  if (id.startsWith('result_')) view.setResultIdx(index ?? Number(id.slice(7)));
                }}
                onCellChange={runFlow.onCellChange}
                readOnlyReason={runFlow.readOnlyReason}
              />
            </div>
          )}
        </div>
        <QueryDrawer
          showDrawer={drawer}
          history={history.history}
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
                history.setHistory([]);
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
          if (tested !== undefined) void runFlow.execute(tested);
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
