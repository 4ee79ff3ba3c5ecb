// Files dragged in from the file manager: SQL scripts open as query tabs, data files open the import wizard.
// In the browser they arrive as the page's own drag events; in the desktop host the window reports them
// (window:drag-*) with their paths, and a script is read through the host.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import {
  backendApi,
  isHostRuntime,
  Layer,
  showToast,
  toBytes,
  useWindowDragDrop,
  WINDOW_DROP_OWNER_ATTRIBUTE,
} from './deps';

export type DropKind = 'sql' | 'data' | 'other';

/** The text after the last ".", or the whole name without one, lower-cased. */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase();
}

export function classifyDrop(name: string): DropKind {
  const ext = fileExtension(name);
  if (ext === 'sql') return 'sql';
  if (ext === 'csv' || ext === 'xlsx' || ext === 'xls' || ext === 'json') return 'data';
  return 'other';
}

export interface FileDropZoneProps {
  onOpenSqlFile: (name: string, text: string) => void;
  /** The dropped data file: the page's File, or its path when the desktop window reported it. */
  onImportDataFile?: (file: File | string) => void;
  children?: ReactNode;
}

/** A dropped file as the handlers need it: its name, its text on demand, and what the import wizard gets. */
export interface DroppedFile {
  name: string;
  text(): Promise<string>;
  source: File | string;
}

function readAsText(file: File): Promise<string> {
  if (typeof file.text === 'function') return file.text();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsText(file);
  });
}

const fromFile = (file: File): DroppedFile => ({ name: file.name, text: () => readAsText(file), source: file });

/** A file the desktop window reported by its path, read through the host when its text is wanted. */
export function fromHostPath(path: string): DroppedFile {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  return {
    name: afterSlash.slice(afterSlash.lastIndexOf('\\') + 1) || path,
    text: async () => {
      const base64 = await backendApi.readFileNative(path);
      if (base64 === null || base64 === undefined) throw new Error('the desktop could not read it');
      return new TextDecoder().decode(toBytes(base64));
    },
    source: path,
  };
}

/** Handles dropped files one after the other, in drop order. */
export async function handleDroppedFiles(
  files: Array<File | DroppedFile>,
  props: Pick<FileDropZoneProps, 'onOpenSqlFile' | 'onImportDataFile'>,
) {
  for (const dropped of files) {
    const file = dropped instanceof File ? fromFile(dropped) : dropped;
    const kind = classifyDrop(file.name);
    if (kind === 'sql') {
      try {
        const text = await file.text();
        props.onOpenSqlFile(file.name, text);
        showToast(`Opened SQL script: ${file.name}`, 'success');
      } catch (err) {
        showToast(`Failed to read ${file.name}: ${err instanceof Error ? err.message : String(err)}`, 'error');
      }
    } else if (kind === 'data') {
      if (props.onImportDataFile) {
        props.onImportDataFile(file.source);
        showToast(`Detected data file: ${file.name}`, 'info');
      } else {
        showToast(`Received ${file.name}. Please select a target table to import.`, 'info');
      }
    } else {
      showToast(`Unsupported file type: .${fileExtension(file.name)}`, 'warning');
    }
  }
}

function hasFiles(e: DragEvent): boolean {
  const types = e.dataTransfer?.types;
  return !!types && Array.from(types).includes('Files');
}

/** Whether a view that takes the window's dropped files is shown now (one inside a hidden tab is not). */
function dropsOwnedElsewhere(): boolean {
  return Array.from(document.querySelectorAll(`[${WINDOW_DROP_OWNER_ATTRIBUTE}]`)).some(
    (el) => !el.closest('[hidden]'),
  );
}

export function FileDropZone({ onOpenSqlFile, onImportDataFile, children }: FileDropZoneProps) {
  const [overlay, setOverlay] = useState(false);
  const counter = useRef(0);
  const handlers = useRef({ onOpenSqlFile, onImportDataFile });
  handlers.current = { onOpenSqlFile, onImportDataFile };

  // The desktop window's own report of files dragged over it, with their paths.
  useWindowDragDrop((e) => {
    if (e.type === 'enter') {
      if (!dropsOwnedElsewhere()) setOverlay(true);
    } else if (e.type === 'leave') {
      setOverlay(false);
    } else if (e.type === 'drop') {
      counter.current = 0;
      setOverlay(false);
      if (e.paths.length === 0 || dropsOwnedElsewhere()) return;
      void handleDroppedFiles(e.paths.map(fromHostPath), {
        onOpenSqlFile: (n, t) => handlers.current.onOpenSqlFile(n, t),
        onImportDataFile: handlers.current.onImportDataFile ? (f) => handlers.current.onImportDataFile?.(f) : undefined,
      });
    }
  });

  useEffect(() => {
    // In the desktop host the window reports dropped files itself (above): the page's drop is not acted on.
    const inHost = isHostRuntime();
    const onEnter = (e: DragEvent) => {
      e.preventDefault();
      if (!hasFiles(e) || inHost) return;
      counter.current += 1;
      setOverlay(true);
    };
    const onOver = (e: DragEvent) => {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    };
    const onLeave = (e: DragEvent) => {
      e.preventDefault();
      counter.current = Math.max(0, counter.current - 1);
      if (counter.current === 0) setOverlay(false);
    };
    const onDrop = (e: DragEvent) => {
      e.preventDefault();
      counter.current = 0;
      setOverlay(false);
      const files = e.dataTransfer?.files ? Array.from(e.dataTransfer.files) : [];
      if (files.length === 0 || inHost) return;
      void handleDroppedFiles(files, {
        onOpenSqlFile: (n, t) => handlers.current.onOpenSqlFile(n, t),
        onImportDataFile: handlers.current.onImportDataFile ? (f) => handlers.current.onImportDataFile?.(f) : undefined,
      });
    };
    window.addEventListener('dragenter', onEnter);
    window.addEventListener('dragover', onOver);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('drop', onDrop);
    return () => {
      window.removeEventListener('dragenter', onEnter);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('drop', onDrop);
    };
  }, []);

  return (
    <div className="relative h-screen w-screen overflow-hidden">
      {children}
      {overlay && (
        <div
          className="pointer-events-none fixed inset-0 flex items-center justify-center border-[3px] border-dashed border-[#0969da]"
          style={{ zIndex: Layer.fileDrop, background: 'rgba(9, 105, 218, 0.18)', backdropFilter: 'blur(6px)' }}
          data-testid="drop-overlay"
        >
          <div className="rounded-xl bg-[var(--bg-window)] px-8 py-6 text-center shadow-2xl">
            <div className="text-[16px] font-bold text-[var(--text-main)]">
              Drop files here to open in ZorvaSQL Studio
            </div>
            <div className="mt-1 text-[12px] text-[var(--text-muted)]">
              Drag & drop directly from macOS Finder or Windows Explorer
            </div>
            <div className="mt-3 flex justify-center gap-2 text-[11px]">
              <span className="rounded-full bg-[var(--blue-bg)] px-2 py-0.5 text-[var(--blue)]">
                .sql → Open Query Tab
              </span>
              <span className="rounded-full bg-[var(--blue-bg)] px-2 py-0.5 text-[var(--blue)]">
                .csv / .xlsx → Data Import
              </span>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
