// The files of Code Studio and the rules over them: what a stored file or snapshot must hold, how the
// revision history and the recently closed list grow and stay bounded, and how a file is named, saved
// and decoded. Nothing here touches the page or the store.
import { detectLanguage, primaryExtension } from './languages';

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

export function isObject(v: unknown): v is Record<string, unknown> {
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

export function toSnapshot(v: unknown): CodeSnapshot | null {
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

/** Distinct ids for files made within the same millisecond. */
let lastFileStamp = 0;
export function newFileId(): string {
  const now = Math.max(Date.now(), lastFileStamp + 1);
  lastFileStamp = now;
  return `file_${now}`;
}
