// Small pieces the designer tabs share: the engine the service writes DDL for, reply texts.
import type { ConnectionProfile } from './deps';

/** The connection's engine as the DDL previews take it; undefined for the MySQL family (MySQL's DDL). */
export function dialectOf(connection: ConnectionProfile | undefined): string | undefined {
  const type = String(connection?.type ?? '').toLowerCase();
  if (type === 'sqlite') return 'sqlite';
  if (type === 'postgres' || type === 'postgresql') return 'postgres';
  return undefined;
}

export const isNoChanges = (ddl: string): boolean => ddl.includes('-- No changes');

export const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));
