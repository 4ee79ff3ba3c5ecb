// Small pieces the designer tabs share: the engine the service writes DDL for, reply texts.
import { engineOrDefault, type ConnectionProfile } from './deps';

/** Where the DDL previews of a connection come from: the dialect they are asked in (undefined: the front end's
 *  own MySQL form), or why no engine's DDL can be offered for it. */
export type DdlTarget = { dialect: string | undefined } | { unavailable: string };

export function ddlTargetOf(connection: ConnectionProfile | undefined): DdlTarget {
  const engine = engineOrDefault(connection?.type);
  if (engine.tableDdl === 'engine') return { dialect: engine.id };
  if (engine.tableDdl === 'front-end') return { dialect: undefined };
  return { unavailable: `The table designer cannot write DDL for ${engine.label} connections yet.` };
}

export const isNoChanges = (ddl: string): boolean => ddl.includes('-- No changes');

export const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));
