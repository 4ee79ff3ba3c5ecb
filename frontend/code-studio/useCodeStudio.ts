// State and operations of one Code Studio panel: open files, the active file's analysis, run output,
// the revision history (snapshots) and recently closed files, kept in local storage across restarts.
// Files open from and save to the user's computer through the host, or the browser outside it.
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

export function useCodeStudio(initialFile?: InitialCodeFile) {
  const [start] = useState(() => startState(initialFile));
  // A panel opened on a handed-over file works on that file alone and leaves the stored session as it is.
  const ownsSession = useRef(!(initialFile && initialFile.content)).current;

  const [files, setFiles] = useState<CodeFile[]>(start.files);
  const [activeFileId, setActiveFileId] = useState<string>(start.activeFileId);
  const [snapshots, setSnapshots] = useState<CodeSnapshot[]>(start.snapshots);
  const [recentlyClosed, setRecentlyClosed] = useState<CodeFile[]>(start.recentlyClosed);
  const [consoleOutput, setConsoleOutput] = useState<CodeRunResult | null>(null);
  const [isRunning, setIsRunning] = useState(false);

  const filesRef = useRef(files);
  filesRef.current = files;
  const activeIdRef = useRef(activeFileId);
  activeIdRef.current = activeFileId;
  const snapshotsRef = useRef(snapshots);
  const closedRef = useRef(recentlyClosed);
  const autosaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const sessionWriteFailed = useRef(false);

  const activeFile = files.find((f) => f.id === activeFileId) ?? files[0];

  // Persist the session after every change of the files or the active file.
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

  useEffect(() => () => clearTimeout(autosaveTimer.current), []);

  // The active file is analysed on every change; a very large text only once typing pauses, so the
  // editor stays responsive (a full analysis of several megabytes takes a noticeable moment).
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
  const evalResult: CodeDiagnostics | null = useMemo(
    () => (source.content === undefined ? null : runDiagnostics(source.content, source.language)),
    // The analysis is a pure function of the text and language: Run on an unchanged file shows it as it is.
    [source.content, source.language],
  );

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

  const commitClosed = useCallback((next: CodeFile[]) => {
    closedRef.current = next;
    setRecentlyClosed(next);
    writeJson(CLOSED_KEY, next);
  }, []);

  const updateFiles = useCallback((fn: (list: CodeFile[]) => CodeFile[]) => {
    const next = fn(filesRef.current);
    filesRef.current = next;
    setFiles(next);
  }, []);

  const activate = useCallback((id: string) => {
    activeIdRef.current = id;
    setActiveFileId(id);
  }, []);

  const currentActive = () => filesRef.current.find((f) => f.id === activeIdRef.current) ?? filesRef.current[0];

  const handleContentChange = useCallback(
    (text: string) => {
      const file = currentActive();
      if (!file) return;
      const edited: CodeFile = { ...file, content: text, isDirty: true };
      updateFiles((list) => list.map((f) => (f.id === file.id ? edited : f)));
      clearTimeout(autosaveTimer.current);
      autosaveTimer.current = setTimeout(() => addSnapshot(edited, 'auto'), AUTOSAVE_DELAY_MS);
    },
    [addSnapshot, updateFiles],
  );

  const handleLanguageChange = useCallback(
    (id: string) => {
      const file = currentActive();
      if (!file) return;
      updateFiles((list) =>
        list.map((f) =>
          f.id === file.id ? { ...f, language: id, name: renameForLanguage(f.name, id), isDirty: true } : f,
        ),
      );
    },
    [updateFiles],
  );

  const handleFixIndentation = useCallback(
    (style: IndentStyle) => {
      const file = currentActive();
      if (!file) return;
      const text = reindentCode(file.content, file.language, style);
      addSnapshot(file, 'format');
      handleContentChange(text);
      showToast(`Code formatted with ${indentStyleName(style)}`, 'success');
    },
    [addSnapshot, handleContentChange],
  );

  const addOpenedFile = useCallback(
    (name: string, text: string, filePath?: string) => {
      const file: CodeFile = { id: newFileId(), name, content: text, language: detectLanguage(name), isDirty: false };
      if (filePath) file.filePath = filePath;
      updateFiles((list) => [...list, file]);
      activate(file.id);
      addSnapshot(file, 'auto');
      showToast(`Opened ${name}`, 'success');
    },
    [activate, addSnapshot, updateFiles],
  );

  /** Checks the size and encoding of opened bytes; false when the file must not be opened. */
  const acceptBytes = (name: string, bytes: Uint8Array): string | null => {
    if (bytes.length > MAX_OPEN_BYTES) {
      showToast(
        `${name} is too large to open in Code Studio (${(bytes.length / 1048576).toFixed(1)} MB; the limit is ${MAX_OPEN_BYTES / 1048576} MB)`,
        'error',
      );
      return null;
    }
    const { text, valid } = decodeUtf8(bytes);
    if (!valid)
      showToast(
        `${name} is not valid UTF-8: unreadable bytes are shown as \uFFFD and will be saved that way`,
        'warning',
      );
    return text;
  };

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
    const file = currentActive();
    if (!file) return;
    const ext = saveExtension(file.name, file.language);
    try {
      const target = await pickSaveTarget(file.name, ext, 'text/plain');
      if (!target) return;
      await target.writeText(file.content);
      const saved: CodeFile = { ...file, name: target.filename, isDirty: false };
      if (target.filePath) saved.filePath = target.filePath;
      else delete saved.filePath;
      updateFiles((list) =>
        list.map((f) => (f.id === file.id ? { ...saved, content: f.content, isDirty: f.content !== file.content } : f)),
      );
      addSnapshot(file, 'auto');
      showToast(`Saved ${target.filename}`, 'success');
    } catch (err) {
      const message = err instanceof Error && err.message ? err.message : String(err);
      showError(`Failed to save file: ${message}`, 'Save File');
    }
  }, [addSnapshot, updateFiles]);

  const handleRunScript = useCallback(async (openDrawer: (tab: DrawerTab) => void) => {
    const file = currentActive();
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
  }, []);

  const handleAddFile = useCallback(() => {
    const file: CodeFile = {
      id: newFileId(),
      name: `Untitled-${filesRef.current.length + 1}.pas`,
      content: PASCAL_SAMPLE,
      language: 'pascal',
      isDirty: false,
    };
    updateFiles((list) => [...list, file]);
    activate(file.id);
  }, [activate, updateFiles]);

  const handleCloseFile = useCallback(
    (id: string, event?: ReactMouseEvent | { stopPropagation(): void }) => {
      event?.stopPropagation();
      const list = filesRef.current;
      const file = list.find((f) => f.id === id);
      if (!file) return;
      addSnapshot(file, 'close');
      commitClosed(withClosed(closedRef.current, file));
      if (list.length === 1) {
        const blank: CodeFile = {
          id: newFileId(),
          name: 'Untitled-1.pas',
          content: '',
          language: 'pascal',
          isDirty: false,
        };
        updateFiles(() => [blank]);
        activate(blank.id);
        return;
      }
      const rest = list.filter((f) => f.id !== id);
      updateFiles(() => rest);
      if (activeIdRef.current === id) activate(rest[0].id);
    },
    [activate, addSnapshot, commitClosed, updateFiles],
  );

  const handleRestoreRecentlyClosed = useCallback(() => {
    const [entry, ...rest] = closedRef.current;
    if (!entry) {
      showToast('No recently closed tabs to restore', 'info');
      return;
    }
    commitClosed(rest);
    const file: CodeFile = { ...entry, id: newFileId(), isDirty: false };
    updateFiles((list) => [...list, file]);
    activate(file.id);
    showToast(`Restored tab: ${entry.name}`, 'success');
  }, [activate, commitClosed, updateFiles]);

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
        updateFiles((list) => [...list, file]);
        activate(file.id);
        showToast(`Restored ${snap.name} to new tab`, 'success');
        return;
      }
      if (!currentActive()) return;
      handleContentChange(snap.content);
      handleLanguageChange(snap.language);
      showToast(`Overwrote current tab with snapshot from ${new Date(snap.timestamp).toLocaleTimeString()}`, 'success');
    },
    [activate, handleContentChange, handleLanguageChange, updateFiles],
  );

  const handleClearHistory = useCallback(() => {
    snapshotsRef.current = [];
    setSnapshots([]);
    removeKey(HISTORY_KEY);
    showToast('Revision history cleared', 'info');
  }, []);

  return {
    files,
    activeFileId,
    setActiveFileId: activate,
    activeFile,
    snapshots,
    recentlyClosed,
    evalResult,
    consoleOutput,
    isRunning,
    handleContentChange,
    handleLanguageChange,
    handleFixIndentation,
    handleOpenFile,
    handleSaveFile,
    handleRunScript,
    handleAddFile,
    handleCloseFile,
    handleRestoreRecentlyClosed,
    handleRestoreSnapshot,
    handleClearHistory,
  };
}

export type CodeStudioState = ReturnType<typeof useCodeStudio>;
