import type { ApiResult, ConnectionProfile, RedisKeyEntry } from '../types';
import { post } from './request';

export interface MongoCollectionsReply extends ApiResult {
  collections?: { name: string; count?: number; size?: number }[];
}
export interface MongoDocumentsReply extends ApiResult {
  documents?: unknown[];
  totalCount?: number;
  durationMs?: number;
}
export interface MongoIndexesReply extends ApiResult {
  indexes?: { name: string; key: Record<string, unknown>; unique?: boolean }[];
}
export interface RedisKeysReply extends ApiResult {
  keys?: RedisKeyEntry[];
  totalCount?: number;
}
export interface RedisValueReply extends ApiResult {
  value?: unknown;
  /** The value held bytes that are not UTF-8 text: shown escaped, never to be written back. */
  binary?: boolean;
  /** The read was cut at the service's cap: `shown` of `total` items (bytes for a string). */
  truncated?: boolean;
  total?: number;
  shown?: number;
}
export interface RedisInfoReply extends ApiResult {
  info?: { version?: string; usedMemoryHuman?: string; connectedClients?: number | string; rawInfo?: string };
}
export interface DatabasesListReply extends ApiResult {
  databases?: string[];
}

export const nosqlApi = {
  getMongoDatabases: (profile: ConnectionProfile) => post<DatabasesListReply>('/mongo/databases', profile),
  getMongoCollections: (connection: ConnectionProfile, database: string) =>
    post<MongoCollectionsReply>('/mongo/collections', { connection, database }),
  getMongoDocuments: (
    connection: ConnectionProfile,
    database: string,
    collection: string,
    filter?: string,
    sort?: string,
    limit: number = 50,
    skip: number = 0,
  ) => post<MongoDocumentsReply>('/mongo/documents', { connection, database, collection, filter, sort, limit, skip }),
  saveMongoDocument: (
    connection: ConnectionProfile,
    database: string,
    collection: string,
    document: string,
    isNew: boolean,
  ) => post<ApiResult>('/mongo/document/save', { connection, database, collection, document, isNew }),
  deleteMongoDocument: (connection: ConnectionProfile, database: string, collection: string, id?: unknown) =>
    post<ApiResult>('/mongo/document/delete', { connection, database, collection, id }),
  getMongoIndexes: (connection: ConnectionProfile, database: string, collection: string) =>
    post<MongoIndexesReply>('/mongo/indexes', { connection, database, collection }),
  getRedisKeys: (connection: ConnectionProfile, db: number = 0, pattern: string = '*', limit: number = 500) =>
    post<RedisKeysReply>('/redis/keys', { connection, db, pattern, limit }),
  // `keyHex`: the exact bytes of a key whose name is not UTF-8 (a listed entry's `keyHex`).
  getRedisValue: (connection: ConnectionProfile, db: number, key: string, keyHex?: string) =>
    post<RedisValueReply>('/redis/get', { connection, db, key, keyHex }),
  setRedisValue: (
    connection: ConnectionProfile,
    db: number,
    key: string,
    type: string,
    value: unknown,
    ttlSec: number = -1,
  ) => post<ApiResult>('/redis/set', { connection, db, key, type, value, ttlSec }),
  setRedisTTL: (connection: ConnectionProfile, db: number, key: string, ttlSec: number, keyHex?: string) =>
    post<ApiResult>('/redis/ttl', { connection, db, key, ttlSec, keyHex }),
  deleteRedisKey: (connection: ConnectionProfile, db: number, key: string, keyHex?: string) =>
    post<ApiResult>('/redis/delete', { connection, db, key, keyHex }),
  flushRedisDB: (connection: ConnectionProfile, db: number) => post<ApiResult>('/redis/flush', { connection, db }),
  getRedisInfo: (connection: ConnectionProfile, db: number = 0) =>
    post<RedisInfoReply>('/redis/info', { connection, db }),
};
