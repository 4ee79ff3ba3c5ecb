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
  readText,
  removeKey,
  StorageKeys,
  writeJson,
  showError,
  showToast,
} from './deps';
import { runDiagnostics } from './analysers';
import { indentStyleName, reindentCode, validateJsonDocument } from './formatter';
import { detectLanguage, primaryExtension } from './languages';
import { runJavaScript } from './runner/runJavaScript';
import { PASCAL_SAMPLE } from './samples';
import type { CodeDiagnostics, CodeRunResult, IndentStyle } from './types';

export interface CodeFile {
  id: string;
  name: string;
  content: string;
  language: string;
  filePath?: string;
  isDirty: boolean;
}

export type SnapshotReason = 'auto' | 'format' | 'close';

export interface CodeSnapshot {
  id: string;
  fileId: string;
  name: string;
  content: string;
  language: string;
  timestamp: number;
  linesCount: number;
  reason: SnapshotReason;
}

export interface InitialCodeFile {
  name?: string;
  content?: string;
  language?: string;
  filePath?: string;
}

export type DrawerTab = 'issues' | 'indentation' | 'metrics' | 'output';

export const AUTOSAVE_DELAY_MS = 2500;
export const HISTORY_LIMIT = 100;
export const RECENTLY_CLOSED_LIMIT = 25;
/** The history in memory keeps at most this many characters of text (the newest snapshot always stays). */
export const HISTORY_CHAR_BUDGET = 20_000_000;
/** Texts longer than this are analysed after a pause in typing instead of on every keystroke. */
export const LARGE_TEXT_CHARS = 1_000_000;
export const LARGE_TEXT_ANALYSIS_DELAY_MS = 400;
/** Files larger than this are not opened: the editor, the analysis and the session could not keep up. */
export const MAX_OPEN_BYTES = 20 * 1024 * 1024;

const SESSION_KEY = StorageKeys.codeStudioSession;
const HISTORY_KEY = StorageKeys.codeStudioHistory;
const CLOSED_KEY = StorageKeys.codeStudioRecentlyClosed;

/* ---------- pure helpers (tested directly) ---------- */

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** A stored file as a `CodeFile`, or null when it is not one. */
export function toCodeFile(v: unknown): CodeFile | null {
  if (!isObject(v) || typeof v.id !== 'string' || typeof v.content !== 'string') return null;
  const file: CodeFile = {
    id: v.id,
    name: typeof v.name === 'string' && v.name !== '' ? v.name : 'Untitled.txt',
    content: v.content,
    language: typeof v.language === 'string' && v.language !== '' ? v.language : 'text',
    isDirty: v.isDirty === true,
  };
  if (typeof v.filePath === 'string' && v.filePath !== '') file.filePath = v.filePath;
  return file;
}

function toSnapshot(v: unknown): CodeSnapshot | null {
  if (!isObject(v) || typeof v.id !== 'string' || typeof v.content !== 'string' || typeof v.fileId !== 'string')
    return null;
  const reason: SnapshotReason = v.reason === 'format' || v.reason === 'close' ? v.reason : 'auto';
  return {
    id: v.id,
    fileId: v.fileId,
    name: typeof v.name === 'string' ? v.name : 'Untitled',
    content: v.content,
    language: typeof v.language === 'string' ? v.language : 'text',
    timestamp: typeof v.timestamp === 'number' ? v.timestamp : 0,
    linesCount: typeof v.linesCount === 'number' ? v.linesCount : v.content.split('\n').length,
    reason,
  };
}

function readList<T>(key: string, convert: (v: unknown) => T | null): T[] {
  const text = readText(key);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [];
    return parsed.map(convert).filter((x): x is T => x !== null);
  } catch {
    return [];
  }
}

export function readStoredSession(): { files: CodeFile[]; activeFileId: string | null } | null {
  const text = readText(SESSION_KEY);
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isObject(parsed) || !Array.isArray(parsed.files)) return null;
    const seen = new Set<string>();
    const files = parsed.files
      .map(toCodeFile)
      .filter((f): f is CodeFile => f !== null && !seen.has(f.id) && seen.add(f.id) !== undefined);
    if (files.length === 0) return null;
    return { files, activeFileId: typeof parsed.activeFileId === 'string' ? parsed.activeFileId : null };
  } catch (err) {
    console.error('Failed restoring Code Studio session:', err);
    return null;
  }
}

export function newSnapshotId(now: number): string {
  return `snap_${now}_${Math.random().toString(36).slice(2, 6)}`;
}

/** Number of lines of a text: line feeds plus one. */
export function countLines(text: string): number {
  let n = 1;
  for (let k = 0; k < text.length; k++) if (text.charCodeAt(k) === 10) n++;
  return n;
}

/**
 * The history after adding a snapshot of `file`, or the same list when nothing is to be added: empty
 * files are not kept, and an "auto" snapshot equal to the file's newest one is skipped. Older entries of
 * the same file, text and reason make way; the list keeps 100 entries and a bounded amount of text.
 */
export function withSnapshot(
  list: CodeSnapshot[],
  file: CodeFile | undefined,
  reason: SnapshotReason,
  now: number,
): CodeSnapshot[] {
  if (!file || !file.content) return list;
  if (reason === 'auto') {
    const newest = list.find((s) => s.fileId === file.id || s.name === file.name);
    if (newest && newest.content === file.content) return list;
  }
  const snap: CodeSnapshot = {
    id: newSnapshotId(now),
    fileId: file.id,
    name: file.name,
    content: file.content,
    language: file.language,
    timestamp: now,
    linesCount: countLines(file.content),
    reason,
  };
  const next = [
    snap,
    ...list.filter((s) => !(s.fileId === file.id && s.content === file.content && s.reason === reason)),
  ].slice(0, HISTORY_LIMIT);
  let chars = 0;
  let keep = next.length;
  for (let k = 0; k < next.length; k++) {
    chars += next[k].content.length;
    if (k > 0 && chars > HISTORY_CHAR_BUDGET) {
      keep = k;
      break;
    }
  }
  return next.slice(0, keep);
}

/** The recently closed list after closing `file`: first, without entries of the same id or text, 25 at most. */
export function withClosed(list: CodeFile[], file: CodeFile): CodeFile[] {
  return [file, ...list.filter((f) => f.id !== file.id && f.content !== file.content)].slice(0, RECENTLY_CLOSED_LIMIT);
}

/** The name a file takes when its language changes: the part before the last dot plus the new suffix. */
export function renameForLanguage(name: string, language: string): string {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return name;
  return name.slice(0, dot) + primaryExtension(language);
}

/**
 * The extension a save suggests (without its dot): the name's own when the name already reads as the
 * file's language ("notes.log", "CMakeLists.txt", "Dockerfile" keep their names), else the language's
 * primary one.
 */
export function saveExtension(name: string, language: string): string {
  if (detectLanguage(name) === language) {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot + 1);
  }
  return primaryExtension(language).replace('.', '');
}

/**
 * Text of a file's bytes as UTF-8: a leading byte-order mark is dropped and invalid sequences become
 * U+FFFD. `valid` tells whether the bytes were UTF-8 at all.
 */
export function decodeUtf8(bytes: Uint8Array): { text: string; valid: boolean } {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), valid: true };
  } catch {
    return { text: new TextDecoder('utf-8').decode(bytes), valid: false };
  }
}

function firstFile(now: number): CodeFile {
  return {
    id: now === 1 ? 'file_1' : `file_${now}`,
    name: 'EvaluatorDemo.pas',
    content: PASCAL_SAMPLE,
    language: 'pascal',
    isDirty: false,
  };
}

/** Distinct ids for files made within the same millisecond. */
let lastFileStamp = 0;
function newFileId(): string {
  const now = Math.max(Date.now(), lastFileStamp + 1);
  lastFileStamp = now;
  return `file_${now}`;
}

function pickBrowserFile(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.style.display = 'none';
    input.addEventListener(
      'change',
      () => {
        resolve(input.files?.[0] ?? null);
        input.remove();
      },
      { once: true },
    );
    input.addEventListener(
      'cancel',
      () => {
        resolve(null);
        input.remove();
      },
      { once: true },
    );
    document.body.appendChild(input);
    input.click();
  });
}

/* ---------- the hook ---------- */

interface StartState {
  files: CodeFile[];
  activeFileId: string;
  snapshots: CodeSnapshot[];
  recentlyClosed: CodeFile[];
}

function startState(initialFile: InitialCodeFile | undefined): StartState {
  let files: CodeFile[];
  let activeFileId: string | null = null;
  if (initialFile && typeof initialFile.content === 'string' && initialFile.content !== '') {
    const name = initialFile.name || 'Untitled.pas';
    const file: CodeFile = {
      id: newFileId(),
      name,
      content: initialFile.content,
      language: initialFile.language || (initialFile.name ? detectLanguage(initialFile.name) : '') || 'pascal',
      isDirty: false,
    };
    if (initialFile.filePath) file.filePath = initialFile.filePath;
    files = [file];
  } else {
    const stored = readStoredSession();
    files = stored?.files ?? [firstFile(1)];
    activeFileId = stored?.activeFileId ?? null;
  }
  if (!activeFileId || !files.some((f) => f.id === activeFileId)) activeFileId = files[0].id;
  return {
    files,
    activeFileId,
    snapshots: readList(HISTORY_KEY, toSnapshot).slice(0, HISTORY_LIMIT),
    recentlyClosed: readList(CLOSED_KEY, toCodeFile).slice(0, RECENTLY_CLOSED_LIMIT),
  };
}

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
  const [analysisTick, setAnalysisTick] = useState(0);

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
    // analysisTick forces a fresh analysis when Run asks for one
    [source.content, source.language, analysisTick],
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
        setAnalysisTick((t) => t + 1);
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
