// Loading of the schema tree: database lists and the object cache, per engine kind.
// Pure functions over a request object, so tests drive them with a fake one.

import { engineOf, type ConnectionProfile, type ExplorerApi } from '../deps';
import type { DbObjects } from '../state/records';
import { namesHolding } from './nameIndex';

export type TreeFolder = 'tables' | 'views' | 'functions' | 'procedures' | 'queries';
export const TREE_FOLDERS: TreeFolder[] = ['tables', 'views', 'functions', 'procedures', 'queries'];

export const dbKey = (connId: string, db: string) => `${connId}:${db}`;
export const folderKey = (connId: string, db: string, folder: TreeFolder) => `${connId}:${db}:${folder}`;

/** Where a row stands among its siblings (row `index` of `count`), as readers are told it: long lists draw only
 *  the rows in view, so the reader cannot count them from the page. */
export interface TreePlace {
  'aria-posinset': number;
  'aria-setsize': number;
}
export const treePlace = (index: number, count: number): TreePlace => ({
  'aria-posinset': index + 1,
  'aria-setsize': count,
});

export type EngineKindOfTree = 'redis' | 'mongo' | 'sql';

export function treeEngineKind(p: ConnectionProfile): EngineKindOfTree {
  const kind = engineOf(p.type)?.kind;
  if (kind === 'key-value') return 'redis';
  if (kind === 'document') return 'mongo';
  return 'sql';
}

export const REDIS_DATABASES = Array.from({ length: 16 }, (_, i) => `db${i}`);
export const REDIS_KEY_LIMIT = 200;

export type DatabaseListResult = { databases: string[] } | { error: string };

export async function fetchDatabaseList(api: ExplorerApi, p: ConnectionProfile): Promise<DatabaseListResult> {
  const kind = treeEngineKind(p);
  if (kind === 'redis') return { databases: [...REDIS_DATABASES] };
  try {
    const reply = kind === 'mongo' ? await api.getMongoDatabases(p) : await api.getDatabases(p);
    if (reply && reply.success === true && Array.isArray(reply.databases)) return { databases: reply.databases };
    return { error: (reply && reply.error) || 'Failed loading databases' };
  } catch (e) {
    return { error: (e instanceof Error && e.message) || 'Connection error' };
  }
}

export function redisIndexOf(db: string): number {
  const m = /^db(\d+)/.exec(db);
  return m ? parseInt(m[1], 10) : 0;
}

/** Loads one database's objects; null when the reply was not successful. Throws what the request throws. */
export async function fetchDbObjects(api: ExplorerApi, p: ConnectionProfile, db: string): Promise<DbObjects | null> {
  const kind = treeEngineKind(p);
  if (kind === 'redis') {
    const reply = await api.getRedisKeys(p, redisIndexOf(db), '*', REDIS_KEY_LIMIT);
    if (!reply || reply.success !== true) return null;
    const tables = (reply.keys ?? []).map((k) => ({
      name: k.key,
      rows: k.ttl,
      engine: String(k.type ?? '').toUpperCase(),
    }));
    return { tables, views: [], functions: [], procedures: [] };
  }
  if (kind === 'mongo') {
    const reply = await api.getMongoCollections(p, db);
    if (!reply || reply.success !== true) return null;
    const tables = (reply.collections ?? []).map((c) => ({
      name: c.name,
      rows: c.count,
      dataLength: c.size,
      engine: 'Collection',
    }));
    return { tables, views: [], functions: [], procedures: [] };
  }
  // The tree draws names only; the workspace reads the details (row counts, sizes) for its own views.
  const reply = await api.getSchemaObjects(p, db, { namesOnly: true });
  if (!reply || reply.success !== true) return null;
  return {
    tables: reply.tables ?? [],
    views: reply.views ?? [],
    functions: reply.functions ?? [],
    procedures: reply.procedures ?? [],
  };
}

/**
 * Sequence numbers per key: a load takes a ticket when it starts and may write its
 * reply only while its ticket is still the newest for that key, so a slow, older
 * reply can never bring back a dropped table or a stale list.
 */
export class LoadSequencer {
  private last = new Map<string, number>();
  private counter = 0;
  begin(key: string): number {
    this.counter += 1;
    this.last.set(key, this.counter);
    return this.counter;
  }
  isCurrent(key: string, ticket: number): boolean {
    return this.last.get(key) === ticket;
  }
}

/** Whether expanding a database must fetch its objects: no entry, or an entry without tables. */
export function needsObjectLoad(entry: DbObjects | undefined): boolean {
  return !entry || !entry.tables || entry.tables.length === 0;
}

export function filterTables<T extends { name: string }>(tables: T[], term: string): T[] {
  const t = term.trim().toLowerCase();
  if (!t) return tables;
  return namesHolding(tables, t);
}
