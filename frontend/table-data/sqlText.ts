// Temporary local quoting until the shared escaper lands in core/sql/escape.ts.
export function quoteIdent(name: string): string {
  return '`' + name.replace(/`/g, '``') + '`';
}

const MYSQL_FAMILY = new Set(['mysql', 'mariadb']);

/** The inside of a single-quoted literal: quotes doubled; backslashes doubled on the MySQL family only. */
export function sqlTextBody(value: string, engine: string): string {
  const quotedOk = value.replace(/'/g, "''");
  return MYSQL_FAMILY.has(engine) ? quotedOk.replace(/\\/g, '\\\\') : quotedOk;
}
