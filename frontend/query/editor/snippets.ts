export interface SqlSnippet {
  title: string;
  desc: string;
  sql: string;
}

export const SqlSnippets: readonly SqlSnippet[] = [
  {
    title: 'Select with Join',
    desc: 'Join two related tables',
    sql: 'SELECT a.*, b.name AS related_name\nFROM table_a a\nLEFT JOIN table_b b ON a.b_id = b.id\nLIMIT 50;',
  },
  {
    title: 'Aggregate & Group By',
    desc: 'Count and group with HAVING filter',
    sql: 'SELECT category_id, COUNT(*) AS total_items, AVG(price) AS avg_price\nFROM products\nGROUP BY category_id\nHAVING total_items > 5\nORDER BY total_items DESC;',
  },
  {
    title: 'Insert Row',
    desc: 'Insert single record',
    sql: "INSERT INTO table_name (column1, column2, created_at)\nVALUES ('value1', 'value2', NOW());",
  },
  {
    title: 'Update with WHERE',
    desc: 'Safely update matched records',
    sql: "UPDATE table_name\nSET status = 'active', updated_at = NOW()\nWHERE id = 1\nLIMIT 1;",
  },
  {
    title: 'Create Index',
    desc: 'Speed up query lookups',
    sql: 'CREATE INDEX idx_table_column ON table_name (column_name);',
  },
  { title: 'Show Processlist', desc: 'Inspect running queries & threads', sql: 'SHOW FULL PROCESSLIST;' },
];

/** The editor text with a snippet appended under a comment line. */
export function appendSnippet(text: string, snippet: SqlSnippet): string {
  return `${text.trim()}\n\n-- ${snippet.title}\n${snippet.sql}`;
}

/** The name the save dialog proposes. */
export function initialSaveName(
  isSaveAs: boolean,
  boundName: string | null | undefined,
  inferredTable: string | null,
): string {
  if (isSaveAs) return `${boundName || 'query'}_copy`;
  if (boundName) return boundName;
  if (inferredTable) return `${inferredTable}_query`;
  return 'untitled_query';
}
