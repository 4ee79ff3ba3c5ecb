// Code Studio: file tabs, toolbar, the editor, the diagnostics drawer, the status bar and the history dialog.
// Renders the state of useCodeStudio; keeps only view state of its own.
import CodeMirror, { type ViewUpdate } from '@uiw/react-codemirror';
import { oneDark } from '@codemirror/theme-one-dark';
import type { Extension } from '@codemirror/state';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { CodeFileTabs } from './components/CodeFileTabs';
import { CodeStudioToolbar } from './components/CodeStudioToolbar';
import { CodeStudioDrawer } from './components/CodeStudioDrawer';
import { CodeHistoryModal } from './components/CodeHistoryModal';
import { languageExtensions } from './editorSupport';
import { CODE_LANGUAGES, findLanguage } from './languages';
import type { DrawerTab, InitialCodeFile } from './codeFiles';
import { useCodeStudio, type CodeStudioState } from './useCodeStudio';
import { editorName, readableHighlight } from './deps';

export interface CodeStudioProps {
  theme?: string;
  initialFile?: InitialCodeFile;
}

const BASIC_SETUP = {
  lineNumbers: true,
  highlightActiveLineGutter: true,
  highlightSpecialChars: true,
  history: true,
  foldGutter: true,
  drawSelection: true,
  dropCursor: true,
  allowMultipleSelections: true,
  indentOnInput: true,
  syntaxHighlighting: true,
  bracketMatching: true,
  closeBrackets: true,
  autocompletion: true,
  rectangularSelection: true,
  crosshairCursor: true,
  highlightActiveLine: true,
  highlightSelectionMatches: true,
  closeBracketsKeymap: true,
  defaultKeymap: true,
  searchKeymap: true,
  historyKeymap: true,
  foldKeymap: true,
  completionKeymap: true,
  lintKeymap: true,
};

const EDITOR_STYLE = {
  fontSize: 13,
  fontFamily: '"JetBrains Mono", Menlo, Monaco, Consolas, monospace',
  height: '100%',
};

/** The status line: the cursor, the size of the text, its indentation, encoding and language. */
function StatusLine({
  isDark,
  cursor,
  evalResult,
  entry,
}: {
  isDark: boolean;
  cursor: { line: number; column: number };
  evalResult: CodeStudioState['evalResult'];
  entry: (typeof CODE_LANGUAGES)[number];
}) {
  const metrics = evalResult?.metrics;
  const muted = isDark ? '#9ca3af' : '#656d76';
  return (
    <div
      className="flex shrink-0 items-center justify-between px-3 text-[11px]"
      style={{
        height: 24,
        borderTop: `1px solid ${isDark ? '#2d2d30' : '#d0d7de'}`,
        background: isDark ? '#252526' : '#f6f8fa',
        color: muted,
      }}
      data-testid="code-studio-status"
    >
      <div className="flex items-center gap-4">
        <span>{`Ln ${cursor.line}, Col ${cursor.column}`}</span>
        <span>{`${metrics?.totalLines ?? 0} lines`}</span>
        <span>{`${metrics?.characters ?? 0} chars`}</span>
      </div>
      <div className="flex items-center gap-4">
        <span>{`Indent: ${evalResult?.indentation.dominantStyle ?? 'None'}`}</span>
        <span>Encoding: UTF-8</span>
        <span className="flex items-center gap-1">
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: entry.iconColor }} />
          {entry.name}
        </span>
      </div>
    </div>
  );
}

/** The editor's extensions for a language (loaded on first use) and the file's name for screen readers. */
function useEditorExtensions(language: string, fileName: string) {
  const [extensions, setExtensions] = useState<Extension[]>([]);
  useEffect(() => {
    let live = true;
    setExtensions([]);
    void languageExtensions(language).then((exts) => {
      if (live) setExtensions(exts);
    });
    return () => {
      live = false;
    };
  }, [language]);
  return useMemo(() => [editorName(fileName), readableHighlight, ...extensions], [fileName, extensions]);
}

export function CodeStudio({ theme = 'light', initialFile }: CodeStudioProps) {
  const studio = useCodeStudio(initialFile);
  const isDark = theme === 'dark';
  const [drawerOpen, setDrawerOpen] = useState(true);
  const [drawerTab, setDrawerTab] = useState<DrawerTab>('issues');
  const [copied, setCopied] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [cursor, setCursor] = useState({ line: 1, column: 1 });
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const file = studio.activeFile;
  const languageId = file?.language ?? 'pascal';
  const entry = findLanguage(languageId) ?? CODE_LANGUAGES[0];

  const editorExtensions = useEditorExtensions(file?.language ?? 'text', file?.name ?? 'Code editor');

  useEffect(() => () => clearTimeout(copyTimer.current), []);

  const openDrawerOn = useCallback((tab: DrawerTab) => {
    setDrawerOpen(true);
    setDrawerTab(tab);
  }, []);

  const onCopy = () => {
    const text = file?.content ?? '';
    void navigator.clipboard?.writeText(text).then(
      () => {
        setCopied(true);
        clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => setCopied(false), 1500);
      },
      (err: unknown) => console.warn('Copy to clipboard failed:', err),
    );
  };

  const onUpdate = useCallback((update: ViewUpdate) => {
    const head = update.state.selection.main.head;
    const line = update.state.doc.lineAt(head);
    setCursor((c) =>
      c.line === line.number && c.column === head - line.from + 1
        ? c
        : { line: line.number, column: head - line.from + 1 },
    );
  }, []);

  const issues = studio.evalResult?.issues ?? [];
  const hasErrors = issues.some((i) => i.severity === 'error');
  const showConsoleTab =
    studio.run.consoleOutput !== null || languageId === 'javascript' || languageId === 'typescript';

  return (
    <div
      className="flex h-full w-full flex-col"
      style={{ background: isDark ? '#1e1e20' : '#ffffff', color: isDark ? '#d4d4d4' : '#1f2328' }}
      data-testid="code-studio"
    >
      <CodeFileTabs
        files={studio.files}
        activeFileId={file?.id ?? ''}
        recentlyClosedCount={studio.tabs.recentlyClosed.length}
        isDark={isDark}
        onSelect={studio.setActiveFileId}
        onClose={studio.tabs.handleCloseFile}
        onAdd={studio.tabs.handleAddFile}
        onRestoreClosed={studio.tabs.handleRestoreRecentlyClosed}
        onOpen={() => void studio.disk.handleOpenFile()}
      />
      <CodeStudioToolbar
        language={entry}
        selectedLanguageId={file ? languageId : 'pascal'}
        isDark={isDark}
        isRunning={studio.run.isRunning}
        snapshotCount={studio.history.snapshots.length}
        issueCount={issues.length}
        hasErrors={hasErrors}
        drawerOpen={drawerOpen}
        copied={copied}
        onLanguageChange={studio.edit.handleLanguageChange}
        onRun={() => void studio.run.handleRunScript(openDrawerOn)}
        onIndent={studio.edit.handleFixIndentation}
        onSave={() => void studio.disk.handleSaveFile()}
        onHistory={() => setHistoryOpen(true)}
        onCopy={onCopy}
        onToggleDrawer={() => setDrawerOpen((o) => !o)}
      />
      <div className="min-h-0 flex-1 overflow-hidden" data-testid="code-studio-editor">
        {/* One editor per file: its undo history must never carry one file's text into another. */}
        <CodeMirror
          key={file?.id ?? 'none'}
          value={file?.content ?? ''}
          height="100%"
          style={EDITOR_STYLE}
          theme={isDark ? oneDark : 'light'}
          basicSetup={BASIC_SETUP}
          extensions={editorExtensions}
          onChange={studio.edit.handleContentChange}
          onUpdate={onUpdate}
        />
      </div>
      {drawerOpen ? (
        <CodeStudioDrawer
          tab={drawerTab === 'output' && !showConsoleTab ? 'issues' : drawerTab}
          isDark={isDark}
          evalResult={studio.evalResult}
          consoleOutput={studio.run.consoleOutput}
          showConsoleTab={showConsoleTab}
          onTab={setDrawerTab}
          onClose={() => setDrawerOpen(false)}
          onFix={studio.edit.handleFixIndentation}
        />
      ) : null}
      <StatusLine isDark={isDark} cursor={cursor} evalResult={studio.evalResult} entry={entry} />
      {historyOpen ? (
        <CodeHistoryModal
          snapshots={studio.history.snapshots}
          onClose={() => setHistoryOpen(false)}
          onClear={studio.history.handleClearHistory}
          onRestore={studio.history.handleRestoreSnapshot}
        />
      ) : null}
    </div>
  );
}

export default CodeStudio;
