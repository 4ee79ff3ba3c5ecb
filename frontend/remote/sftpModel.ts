// Pure rules of the SFTP browser, the transfers and the terminal: paths, sizes, filters, ids and the
// session address. Components and the hook call these; tests call them directly.
import type { ConnectionProfile, SftpFileEntry } from './deps';

/** Path of the entry `name` inside `dir`. */
export function childPath(dir: string, name: string): string {
  return dir === '/' ? `/${name}` : `${dir}/${name}`;
}

/** The parent of `current`, or null when there is none ("/" or empty). */
export function parentPath(current: string): string | null {
  if (!current || current === '/') return null;
  const parts = current.split('/').filter(Boolean);
  parts.pop();
  return '/' + parts.join('/');
}

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** "0 B", "1000 B", "1 KB", "1.5 KB", … (powers of 1024, one decimal, a trailing ".0" dropped). */
export function formatRemoteSize(size: number | undefined): string {
  const bytes = Number(size) || 0;
  if (bytes <= 0) return '0 B';
  let unit = 0;
  while (unit < UNITS.length - 1 && bytes >= 1024 ** (unit + 1)) unit++;
  const value = Math.round((bytes / 1024 ** unit) * 10) / 10;
  return `${String(value).replace(/\.0$/, '')} ${UNITS[unit]}`;
}

/** Entries whose lower-cased name contains the lower-cased filter as typed; blank filters keep all. */
export function filterEntries(files: SftpFileEntry[], filter: string): SftpFileEntry[] {
  if (!filter.trim()) return files;
  const needle = filter.toLowerCase();
  return files.filter((f) => f.name.toLowerCase().includes(needle));
}

/** "up_<ms>_<five base-36 characters>" or "dl_…". */
export function makeTransferId(
  kind: 'up' | 'dl',
  now: number = Date.now(),
  random: () => number = Math.random,
): string {
  let tail = '';
  while (tail.length < 5) tail += Math.floor(random() * 36).toString(36);
  return `${kind}_${now}_${tail.slice(0, 5)}`;
}

/** The name shown for a dropped local path: after the last "/" and then the last "\". */
export function localDisplayName(path: string): string {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  const name = afterSlash.slice(afterSlash.lastIndexOf('\\') + 1);
  return name || path;
}

/** Proposed save name and file-type extension of a host download. */
export function downloadTarget(entry: Pick<SftpFileEntry, 'name' | 'isDir'>): { name: string; ext: string } {
  if (entry.isDir) return { name: `${entry.name}.zip`, ext: 'zip' };
  const dot = entry.name.lastIndexOf('.');
  const ext = dot < 0 || dot === entry.name.length - 1 ? 'bin' : entry.name.slice(dot + 1);
  return { name: entry.name, ext };
}

const CODE_EXTENSIONS = new Set([
  'sql',
  'js',
  'ts',
  'jsx',
  'tsx',
  'json',
  'py',
  'php',
  'sh',
  'go',
  'rs',
  'html',
  'css',
]);

/** Icon kind of a list row. */
export function entryIconKind(entry: Pick<SftpFileEntry, 'name' | 'isDir'>): 'folder' | 'code' | 'file' {
  if (entry.isDir) return 'folder';
  const dot = entry.name.lastIndexOf('.');
  const ext = (dot < 0 ? entry.name : entry.name.slice(dot + 1)).toLowerCase();
  return CODE_EXTENSIONS.has(ext) ? 'code' : 'file';
}

/** The terminal's session address: user, host and port of the SSH side of a profile. */
export function sessionAddress(c: ConnectionProfile | undefined): { user: string; host: string; port: number } {
  return {
    user: c?.sshUsername || c?.user || '',
    host: c?.sshHost || c?.host || '',
    port: Number(c?.sshPort) || 22,
  };
}

/** The resize message of the terminal socket, keys in this order, no spaces. */
export function resizeMessage(cols: number, rows: number): string {
  return JSON.stringify({ type: 'resize', cols, rows });
}

/** File name of a remote path: after the last "/", or the whole path when that is empty. */
export function remoteFileName(filePath: string): string {
  return filePath.slice(filePath.lastIndexOf('/') + 1) || filePath;
}

/** Width of the file pane while the splitter is dragged. */
export function splitWidthFor(pointerX: number, panelLeft: number, panelWidth: number): number {
  return Math.max(240, Math.min(pointerX - panelLeft, panelWidth - 300));
}

/**
 * The line break a text file uses: "\r\n" when it has any, else "\r" when it has any, else "\n". The
 * code editor keeps lines apart by "\n" alone, so a file's own breaks are put back when it is saved.
 */
export function lineBreakOf(content: string): string {
  if (content.includes('\r\n')) return '\r\n';
  if (content.includes('\r')) return '\r';
  return '\n';
}

/** The text as the code editor holds it: every line break as "\n". */
export function toEditorText(content: string): string {
  return content.replace(/\r\n?/g, '\n');
}

/** The editor's text with `lineBreak` between its lines again (a missing final break stays missing). */
export function fromEditorText(text: string, lineBreak: string): string {
  return lineBreak === '\n' ? text : text.replace(/\n/g, lineBreak);
}

/**
 * Progress of a file the page uploads, which travels twice: the page hands it to the service (`handed` of
 * `handedTotal` request bytes, form fields included), then the service writes it to the server (`written`
 * of its `size` bytes). Each leg is half of the way; the bytes shown are that share of the file's size, and
 * 100 % comes only once both legs are whole.
 */
export function pageUploadProgress(
  size: number,
  handed: number,
  handedTotal: number,
  written: number,
): { percent: number; transferredBytes: number; totalBytes: number } {
  const share = (done: number, total: number) => (total > 0 ? Math.min(1, Math.max(0, done / total)) : 0);
  const done = (share(handed, handedTotal) + share(written, size)) / 2;
  return { percent: Math.floor(done * 100), transferredBytes: Math.floor(done * size), totalBytes: size };
}

/** Bytes of a transfer: "0 B" when missing or not above 0, else as `formatRemoteSize`. */
export function formatTransferBytes(bytes: number | undefined): string {
  return !bytes || bytes <= 0 ? '0 B' : formatRemoteSize(bytes);
}

export interface TransferProgressLook {
  pill: string;
  card: string;
  /** Width of the bar in percent. */
  width: number;
  /** No measure of progress: a full bar that pulses. */
  pulse: boolean;
}

/** The progress texts of the pill and the card and the bar, from what is known of a transfer. */
export function transferProgressLook(t: {
  percent?: number;
  currentIndex: number;
  total: number;
}): TransferProgressLook {
  if (typeof t.percent === 'number' && Number.isFinite(t.percent)) {
    return { pill: `${t.percent}%`, card: `${t.percent}%`, width: Math.min(100, Math.max(0, t.percent)), pulse: false };
  }
  if (t.total > 1) {
    const p = Math.round((t.currentIndex / t.total) * 100);
    return { pill: `${p}% (${t.currentIndex}/${t.total})`, card: `${p}%`, width: p, pulse: false };
  }
  return { pill: 'Transferring...', card: 'In progress', width: 100, pulse: true };
}
