// Pure helpers of the SQL-file and dump dialogs.

export const ENCODINGS = ['utf-8', 'latin1', 'gbk', 'ucs2', 'utf16'] as const;

/** Decodes a script file: a byte-order mark decides, else the chosen encoding (latin1 reads Windows-1252). */
export function decodeScript(bytes: Uint8Array, encoding: string): string {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return new TextDecoder('utf-8').decode(bytes);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  const label = encoding === 'latin1' ? 'windows-1252' : encoding === 'gbk' ? 'gbk' : 'utf-8';
  return new TextDecoder(label).decode(bytes);
}

/** A script file the user chose: a path on this machine (host) or a file picked in the browser. */
export type ChosenScript = { path: string } | { file: Blob };

/** Files up to this size are looked at in the page before a run, to refuse one that holds only blanks. */
export const BLANK_CHECK_BYTES = 64 * 1024;

/**
 * Whether the chosen script is plainly empty: a picked file with no bytes, or a small one of blanks only.
 * A path is not read here (the service refuses an empty file); a large file is never read in the page.
 */
export async function isBlankScript(script: ChosenScript): Promise<boolean> {
  if ('path' in script) return script.path.trim() === '';
  if (script.file.size === 0) return true;
  if (script.file.size > BLANK_CHECK_BYTES) return false;
  try {
    const bytes = new Uint8Array(await script.file.arrayBuffer());
    return (
      decodeScript(bytes, 'utf-8')
        .replace(/^\uFEFF/, '')
        .trim() === ''
    );
  } catch {
    return false; // unreadable here: the service reads it and says what is wrong
  }
}

/**
 * What the run request names: the host's path as it is, or the browser's file uploaded first as a plain
 * body (the service writes it to disk as it arrives) and named by its upload id.
 */
export async function sqlScriptRequest(
  script: ChosenScript,
  upload: (file: Blob) => Promise<{ success?: boolean; uploadId?: string; error?: string }>,
): Promise<{ filePath: string } | { uploadId: string } | { error: string }> {
  if ('path' in script) return { filePath: script.path };
  const sent = await upload(script.file);
  if (!sent.success || !sent.uploadId) return { error: sent.error || 'The file could not be sent to the service' };
  return { uploadId: sent.uploadId };
}

/** "Read: 12.5 of 200 MB (6%)" for a script file's progress; "" before the service names the size. */
export function readProgress(read: number | undefined, total: number | undefined): string {
  if (!total || total <= 0) return '';
  const done = Math.min(Math.max(read ?? 0, 0), total);
  const mb = (bytes: number) => {
    const value = bytes / (1024 * 1024);
    return value >= 100 ? value.toFixed(0) : value >= 10 ? value.toFixed(1) : value.toFixed(2);
  };
  return `Read: ${mb(done)} of ${mb(total)} MB (${Math.floor((100 * done) / total)}%)`;
}

/** `<table or db>_dump_<full|structure>.sql`; a SQLite database named by its path gives its file name. */
export function defaultDumpFileName(database: string, table: string | undefined, withData: boolean): string {
  const base = table || database.split(/[\\/]/).pop() || database;
  return `${base}_dump_${withData ? 'full' : 'structure'}.sql`;
}

/** Colour of a log line by its tag. */
export function logLineColour(line: string): string | undefined {
  if (line.startsWith('[ERR]')) return 'var(--accent-danger)';
  if (line.startsWith('[FILE]')) return 'var(--accent-success-text)';
  if (line.startsWith('[SQL]')) return 'var(--accent-info)';
  return undefined;
}
