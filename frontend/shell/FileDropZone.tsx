// Files dragged in from the file manager: SQL scripts open as query tabs, data files open the import wizard.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Layer, showToast } from './deps';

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
  onImportDataFile?: (file: File) => void;
  children?: ReactNode;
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

/** Handles dropped files one after the other, in drop order. */
export async function handleDroppedFiles(
  files: File[],
  props: Pick<FileDropZoneProps, 'onOpenSqlFile' | 'onImportDataFile'>,
) {
  for (const file of files) {
    const kind = classifyDrop(file.name);
    if (kind === 'sql') {
      try {
        const text = await readAsText(file);
        props.onOpenSqlFile(file.name, text);
        showToast(`Opened SQL script: ${file.name}`, 'success');
      } catch (err) {
        showToast(`Failed to read ${file.name}: ${err instanceof Error ? err.message : String(err)}`, 'error');
      }
    } else if (kind === 'data') {
      if (props.onImportDataFile) {
        props.onImportDataFile(file);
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

export function FileDropZone({ onOpenSqlFile, onImportDataFile, children }: FileDropZoneProps) {
  const [overlay, setOverlay] = useState(false);
  const counter = useRef(0);
  const handlers = useRef({ onOpenSqlFile, onImportDataFile });
  handlers.current = { onOpenSqlFile, onImportDataFile };

  useEffect(() => {
    const onEnter = (e: DragEvent) => {
      e.preventDefault();
      if (!hasFiles(e)) return;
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
      if (files.length === 0) return;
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
