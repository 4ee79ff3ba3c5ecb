// The Code Studio session kept in local storage across restarts: the open files with the active one, the
// revision history and the recently closed files, read back leniently (a damaged entry is skipped).
import { readText, StorageKeys } from './deps';
import {
  HISTORY_LIMIT,
  RECENTLY_CLOSED_LIMIT,
  isObject,
  newFileId,
  toCodeFile,
  toSnapshot,
  type CodeFile,
  type CodeSnapshot,
  type InitialCodeFile,
} from './codeFiles';
import { detectLanguage } from './languages';
import { PASCAL_SAMPLE } from './samples';

export const SESSION_KEY = StorageKeys.codeStudioSession;
export const HISTORY_KEY = StorageKeys.codeStudioHistory;
export const CLOSED_KEY = StorageKeys.codeStudioRecentlyClosed;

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

function firstFile(now: number): CodeFile {
  return {
    id: now === 1 ? 'file_1' : `file_${now}`,
    name: 'EvaluatorDemo.pas',
    content: PASCAL_SAMPLE,
    language: 'pascal',
    isDirty: false,
  };
}

export interface StartState {
  files: CodeFile[];
  activeFileId: string;
  snapshots: CodeSnapshot[];
  recentlyClosed: CodeFile[];
}

export function startState(initialFile: InitialCodeFile | undefined): StartState {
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
