// State and operations of one Code Studio panel: open files, the active file's analysis, run output,
// the revision history (snapshots) and recently closed files, kept in local storage across restarts.
// Files open from and save to the user's computer through the host, or the browser outside it. Each
// concern is a hook of its own below; useCodeStudio puts them together and hands them out in groups.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import {
  backendApi,
  isHostRuntime,
  fileNameOfPath,
  pickSaveTarget,
  toBytes,
  removeKey,
  writeJson,
  showError,
  showToast,
} from './deps';
import { runDiagnostics } from './analysers';
import {
  AUTOSAVE_DELAY_MS,
  LARGE_TEXT_ANALYSIS_DELAY_MS,
  LARGE_TEXT_CHARS,
  MAX_OPEN_BYTES,
  decodeUtf8,
  newFileId,
  renameForLanguage,
  saveExtension,
  withClosed,
  withSnapshot,
  type CodeFile,
  type CodeSnapshot,
  type DrawerTab,
  type InitialCodeFile,
  type SnapshotReason,
} from './codeFiles';
import { CLOSED_KEY, HISTORY_KEY, SESSION_KEY, startState } from './codeSession';
import { indentStyleName, reindentCode, validateJsonDocument } from './formatter';
import { detectLanguage } from './languages';
import { pickBrowserFile } from './pickBrowserFile';
import { runJavaScript } from './runner/runJavaScript';
import { PASCAL_SAMPLE } from './samples';
import type { CodeDiagnostics, CodeRunResult, IndentStyle } from './types';

type StartState = ReturnType<typeof startState>;

/** The open files and the active one, stored as the session after every change (when the panel owns it). */
function useCodeSession(start: StartState, ownsSession: boolean) {
  const [files, setFiles] = useState<CodeFile[]>(start.files);
  const [activeFileId, setActiveFileId] = useState<string>(start.activeFileId);
  const filesRef = useRef(files);
  filesRef.current = files;
  const activeIdRef = useRef(activeFileId);
  activeIdRef.current = activeFileId;
  const sessionWriteFailed = useRef(false);

  useEffect(() => {
    if (!ownsSession) return;
    const ok = writeJson(SESSION_KEY, { files, activeFileId, updatedAt: Date.now() });
    if (!ok && !sessionWriteFailed.current) {
      console.error(
        'Error saving Code Studio session to localStorage:',
        'the browser refused the write (the store may be full)',
      );
    }
    sessionWriteFailed.current = !ok;
  }, [files, activeFileId, ownsSession]);

  const update = useCallback((fn: (list: CodeFile[]) => CodeFile[]) => {
    const next = fn(filesRef.current);
    filesRef.current = next;
    setFiles(next);
  }, []);

  const activate = useCallback((id: string) => {
    activeIdRef.current = id;
    setActiveFileId(id);
  }, []);

  /** The files and the active id as of now, also inside callbacks made before the last render. */
  const list = useCallback(() => filesRef.current, []);
  const activeId = useCallback(() => activeIdRef.current, []);
  const current = useCallback(
    () => filesRef.current.find((f) => f.id === activeIdRef.current) ?? filesRef.current[0],
    [],
  );

  const activeFile = files.find((f) => f.id === activeFileId) ?? files[0];
  return { files, activeFileId, activeFile, update, activate, list, activeId, current };
}

/** The revision history (snapshots) and the recently closed files, each written to storage when it changes. */
function useCodeHistory(start: StartState) {
  const [snapshots, setSnapshots] = useState<CodeSnapshot[]>(start.snapshots);
  const [recentlyClosed, setRecentlyClosed] = useState<CodeFile[]>(start.recentlyClosed);
  const snapshotsRef = useRef(snapshots);
  const closedRef = useRef(recentlyClosed);

  const commitSnapshots = useCallback((next: CodeSnapshot[]) => {
    if (next === snapshotsRef.current) return;
    snapshotsRef.current = next;
    setSnapshots(next);
    writeJson(HISTORY_KEY, next);
  }, []);

  const addSnapshot = useCallback(
    (file: CodeFile | undefined, reason: SnapshotReason = 'auto') => {
      commitSnapshots(withSnapshot(snapshotsRef.current, file, reason, Date.now()));
    },
    [commitSnapshots],
  );

  const closed = useCallback(() => closedRef.current, []);
  const commitClosed = useCallback((next: CodeFile[]) => {
    closedRef.current = next;
    setRecentlyClosed(next);
    writeJson(CLOSED_KEY, next);
  }, []);

  const handleClearHistory = useCallback(() => {
    snapshotsRef.current = [];
    setSnapshots([]);
    removeKey(HISTORY_KEY);
    showToast('Revision history cleared', 'info');
  }, []);

  return { snapshots, recentlyClosed, addSnapshot, closed, commitClosed, handleClearHistory };
}

/**
 * The active file's analysis, on every change; a very large text only once typing pauses, so the editor
 * stays responsive (a full analysis of several megabytes takes a noticeable moment).
 */
function useCodeAnalysis(activeFile: CodeFile | undefined): CodeDiagnostics | null {
  const content = activeFile?.content;
  const language = activeFile?.language;
  const large = (content?.length ?? 0) > LARGE_TEXT_CHARS;
  const [settled, setSettled] = useState({ content, language });
  useEffect(() => {
    if (!large) return;
    const timer = setTimeout(() => setSettled({ content, language }), LARGE_TEXT_ANALYSIS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [content, language, large]);
  const source = large ? settled : { content, language };
  return useMemo(
    () => (source.content === undefined ? null : runDiagnostics(source.content, source.language)),
    // The analysis is a pure function of the text and language: Run on an unchanged file shows it as it is.
    [source.content, source.language],
  );
}

type Session = ReturnType<typeof useCodeSession>;
type History = ReturnType<typeof useCodeHistory>;

/** Edits of the active file: its text (snapshot once typing pauses), its language, its indentation. */
function useCodeEdits({ update, current }: Session, { addSnapshot }: History) {
  const autosaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(autosaveTimer.current), []);

  const handleContentChange = useCallback(
    (text: string) => {
      const file = current();
      if (!file) return;
      const edited: CodeFile = { ...file, content: text, isDirty: true };
      update((list) => list.map((f) => (f.id === file.id ? edited : f)));
      clearTimeout(autosaveTimer.current);
      autosaveTimer.current = setTimeout(() => addSnapshot(edited, 'auto'), AUTOSAVE_DELAY_MS);
    },
    [addSnapshot, update, current],
  );

  const handleLanguageChange = useCallback(
    (id: string) => {
      const file = current();
      if (!file) return;
      update((list) =>
        list.map((f) =>
          f.id === file.id ? { ...f, language: id, name: renameForLanguage(f.name, id), isDirty: true } : f,
        ),
      );
    },
    [update, current],
  );

  const handleFixIndentation = useCallback(
    (style: IndentStyle) => {
      const file = current();
      if (!file) return;
      const text = reindentCode(file.content, file.language, style);
      addSnapshot(file, 'format');
      handleContentChange(text);
      showToast(`Code formatted with ${indentStyleName(style)}`, 'success');
    },
    [addSnapshot, handleContentChange, current],
  );

  return { handleContentChange, handleLanguageChange, handleFixIndentation };
}

/** Checks the size and encoding of opened bytes; null when the file must not be opened. */
function acceptBytes(name: string, bytes: Uint8Array): string | null {
  if (bytes.length > MAX_OPEN_BYTES) {
    showToast(
      `${name} is too large to open in Code Studio (${(bytes.length / 1048576).toFixed(1)} MB; the limit is ${MAX_OPEN_BYTES / 1048576} MB)`,
      'error',
    );
    return null;
  }
  const { text, valid } = decodeUtf8(bytes);
  if (!valid)
    showToast(`${name} is not valid UTF-8: unreadable bytes are shown as \uFFFD and will be saved that way`, 'warning');
  return text;
}

/** Opening files from the computer (through the host, else the browser's chooser) and saving the active one. */
function useCodeDisk({ update, activate, current }: Session, { addSnapshot }: History) {
  const addOpenedFile = useCallback(
    (name: string, text: string, filePath?: string) => {
      const file: CodeFile = { id: newFileId(), name, content: text, language: detectLanguage(name), isDirty: false };
      if (filePath) file.filePath = filePath;
      update((list) => [...list, file]);
      activate(file.id);
      addSnapshot(file, 'auto');
      showToast(`Opened ${name}`, 'success');
    },
    [activate, addSnapshot, update],
  );

  const handleOpenFile = useCallback(async () => {
    if (isHostRuntime()) {
      const path = await backendApi.pickOpenFileNative([]);
      if (!path) return;
      try {
        const base64 = await backendApi.readFileNative(path);
        if (base64 === null || base64 === undefined) throw new Error('the host returned no content');
        const name = fileNameOfPath(path, path);
        const text = acceptBytes(name, toBytes(base64));
        if (text === null) return;
        addOpenedFile(name, text, path);
        return;
      } catch (err) {
        console.warn('Reading the file through the host failed; using the browser file chooser:', err);
      }
    }
    const picked = await pickBrowserFile();
    if (!picked) return;
    try {
      const text = acceptBytes(picked.name, new Uint8Array(await picked.arrayBuffer()));
      if (text === null) return;
      addOpenedFile(picked.name, text);
    } catch (err) {
      showToast(`Could not read ${picked.name}: ${err instanceof Error ? err.message : String(err)}`, 'error');
    }
  }, [addOpenedFile]);

  const handleSaveFile = useCallback(async () => {
    const file = current();
    if (!file) return;
    const ext = saveExtension(file.name, file.language);
    try {
      const target = await pickSaveTarget(file.name, ext, 'text/plain');
      if (!target) return;
      await target.writeText(file.content);
      const saved: CodeFile = { ...file, name: target.filename, isDirty: false };
      if (target.filePath) saved.filePath = target.filePath;
      else delete saved.filePath;
      update((list) =>
        list.map((f) => (f.id === file.id ? { ...saved, content: f.content, isDirty: f.content !== file.content } : f)),
      );
      addSnapshot(file, 'auto');
      showToast(`Saved ${target.filename}`, 'success');
    } catch (err) {
      const message = err instanceof Error && err.message ? err.message : String(err);
      showError(`Failed to save file: ${message}`, 'Save File');
    }
  }, [addSnapshot, update, current]);

  return { handleOpenFile, handleSaveFile };
}

/** Runs the active file: JavaScript and TypeScript in the sandbox, JSON through its check, others analysed. */
function useCodeRun({ current }: Session) {
  const [consoleOutput, setConsoleOutput] = useState<CodeRunResult | null>(null);
  const [isRunning, setIsRunning] = useState(false);

  const handleRunScript = useCallback(
    async (openDrawer: (tab: DrawerTab) => void) => {
      const file = current();
      if (!file) return;
      setIsRunning(true);
      openDrawer('output');
      try {
        if (file.language === 'javascript' || file.language === 'typescript') {
          setConsoleOutput(await runJavaScript(file.content, file.language));
        } else if (file.language === 'json') {
          setConsoleOutput(validateJsonDocument(file.content));
        } else {
          openDrawer('issues');
          showToast(`Analyzed ${file.name} structure`, 'info');
        }
      } finally {
        setIsRunning(false);
      }
    },
    [current],
  );

  return { consoleOutput, isRunning, handleRunScript };
}

/** New, closed and reopened tabs, and snapshots restored into a tab. */
function useCodeTabs(
  { update, activate, list, activeId, current }: Session,
  { addSnapshot, closed, commitClosed }: History,
  { handleContentChange, handleLanguageChange }: ReturnType<typeof useCodeEdits>,
) {
  const handleAddFile = useCallback(() => {
    const file: CodeFile = {
      id: newFileId(),
      name: `Untitled-${list().length + 1}.pas`,
      content: PASCAL_SAMPLE,
      language: 'pascal',
      isDirty: false,
    };
    update((all) => [...all, file]);
    activate(file.id);
  }, [activate, update, list]);

  const handleCloseFile = useCallback(
    (id: string, event?: ReactMouseEvent | { stopPropagation(): void }) => {
      event?.stopPropagation();
      const all = list();
      const file = all.find((f) => f.id === id);
      if (!file) return;
      addSnapshot(file, 'close');
      commitClosed(withClosed(closed(), file));
      if (all.length === 1) {
        const blank: CodeFile = {
          id: newFileId(),
          name: 'Untitled-1.pas',
          content: '',
          language: 'pascal',
          isDirty: false,
        };
        update(() => [blank]);
        activate(blank.id);
        return;
      }
      const rest = all.filter((f) => f.id !== id);
      update(() => rest);
      if (activeId() === id) activate(rest[0].id);
    },
    [activate, addSnapshot, closed, commitClosed, update, list, activeId],
  );

  const handleRestoreRecentlyClosed = useCallback(() => {
    const [entry, ...rest] = closed();
    if (!entry) {
      showToast('No recently closed tabs to restore', 'info');
      return;
    }
    commitClosed(rest);
    const file: CodeFile = { ...entry, id: newFileId(), isDirty: false };
    update((all) => [...all, file]);
    activate(file.id);
    showToast(`Restored tab: ${entry.name}`, 'success');
  }, [activate, closed, commitClosed, update]);

  const handleRestoreSnapshot = useCallback(
    (snap: CodeSnapshot, toNewTab = false) => {
      if (toNewTab) {
        const file: CodeFile = {
          id: newFileId(),
          name: snap.name,
          content: snap.content,
          language: snap.language,
          isDirty: false,
        };
        update((all) => [...all, file]);
        activate(file.id);
        showToast(`Restored ${snap.name} to new tab`, 'success');
        return;
      }
      if (!current()) return;
      handleContentChange(snap.content);
      handleLanguageChange(snap.language);
      showToast(`Overwrote current tab with snapshot from ${new Date(snap.timestamp).toLocaleTimeString()}`, 'success');
    },
    [activate, handleContentChange, handleLanguageChange, update, current],
  );

  return { handleAddFile, handleCloseFile, handleRestoreRecentlyClosed, handleRestoreSnapshot };
}

export function useCodeStudio(initialFile?: InitialCodeFile) {
  const [start] = useState(() => startState(initialFile));
  // A panel opened on a handed-over file works on that file alone and leaves the stored session as it is.
  const ownsSession = useRef(!(initialFile && initialFile.content)).current;
  const session = useCodeSession(start, ownsSession);
  const history = useCodeHistory(start);
  const evalResult = useCodeAnalysis(session.activeFile);
  const edit = useCodeEdits(session, history);
  const disk = useCodeDisk(session, history);
  const run = useCodeRun(session);
  const { handleRestoreSnapshot, ...tabs } = useCodeTabs(session, history, edit);

  return {
    files: session.files,
    activeFileId: session.activeFileId,
    setActiveFileId: session.activate,
    activeFile: session.activeFile,
    evalResult,
    edit,
    disk,
    run,
    tabs: { ...tabs, recentlyClosed: history.recentlyClosed },
    history: { snapshots: history.snapshots, handleRestoreSnapshot, handleClearHistory: history.handleClearHistory },
  };
}

export type CodeStudioState = ReturnType<typeof useCodeStudio>;
