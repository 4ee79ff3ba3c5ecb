import { backendApi } from '../api';
import { isHostRuntime } from '../hostShell';
import { toBase64, toBytes } from './bytes';

export type BinaryData = Uint8Array | ArrayBuffer | string;

/** Where a file goes, with its writers. Writers reject when the write fails. */
export interface SaveTarget {
  filename: string;
  /** The full chosen path; only inside the desktop host. */
  filePath?: string;
  writeText(text: string): Promise<void>;
  writeBinary(data: BinaryData): Promise<void>;
}

/** The suggested file name: `name` when it already ends with ".ext" (any case), else `name.ext`. */
export function suggestedFileName(name: string, ext: string): string {
  const bare = ext.startsWith('.') ? ext.slice(1) : ext;
  if (bare === '') return name;
  return name.toLowerCase().endsWith(`.${bare.toLowerCase()}`) ? name : `${name}.${bare}`;
}

/** The last segment of a path after "/" or "\"; `fallback` when it is empty. */
export function fileNameOfPath(path: string, fallback: string): string {
  const segment = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return segment || fallback;
}

interface WritableLike {
  write(data: unknown): Promise<void>;
  close(): Promise<void>;
}
interface FileHandleLike {
  name?: string;
  createWritable(): Promise<WritableLike>;
}
type SavePicker = (options: unknown) => Promise<FileHandleLike>;

function downloadTarget(suggested: string, mime: string): SaveTarget {
  const download = async (part: BlobPart) => {
    const url = URL.createObjectURL(new Blob([part], { type: mime }));
    const link = document.createElement('a');
    link.href = url;
    link.download = suggested;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };
  return {
    filename: suggested,
    writeText: (text) => download(text),
    writeBinary: (data) => download(toBytes(data) as BlobPart),
  };
}

/**
 * Asks where to save a file: the host's save dialog inside the desktop host, else the browser's
 * save-file picker, else a download. Null when the user cancels.
 */
export async function pickSaveTarget(
  name: string,
  ext: string,
  mime: string = 'text/plain',
): Promise<SaveTarget | null> {
  const bare = ext.startsWith('.') ? ext.slice(1) : ext;
  const suggested = suggestedFileName(name, bare);

  if (isHostRuntime()) {
    try {
      const path = await backendApi.pickSaveFileNative(suggested);
      if (!path) return null;
      return {
        filename: fileNameOfPath(path, suggested),
        filePath: path,
        writeText: async (text) => {
          await backendApi.writeFileContentNative(path, text);
        },
        writeBinary: async (data) => {
          await backendApi.saveFileNative(path, toBase64(data));
        },
      };
    } catch (err) {
      console.warn('Native save dialog failed:', err);
    }
  }

  const picker =
    typeof window !== 'undefined'
      ? (window as unknown as { showSaveFilePicker?: SavePicker }).showSaveFilePicker
      : undefined;
  if (typeof picker === 'function') {
    try {
      const handle = await picker.call(window, {
        suggestedName: suggested,
        types: [{ description: `${bare.toUpperCase()} File (*.${bare})`, accept: { [mime]: [`.${bare}`] } }],
      });
      const write = async (data: unknown) => {
        const stream = await handle.createWritable();
        await stream.write(data);
        await stream.close();
      };
      return {
        filename: handle.name || suggested,
        writeText: (text) => write(text),
        writeBinary: (data) => write(toBytes(data)),
      };
    } catch (err) {
      if ((err as { name?: string } | null)?.name === 'AbortError') return null;
      console.warn('showSaveFilePicker not supported or dismissed, falling back to download:', err);
    }
  }

  return downloadTarget(suggested, mime);
}
