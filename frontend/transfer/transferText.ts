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
