// A fake request object for the explorer's hooks: each call is recorded and answered
// by a handler the test sets, or held open (deferred) to drive out-of-order replies.
import { vi } from 'vitest';
import type { ExplorerApi } from '../deps';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}
export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Tests hand in loosely typed fakes; each is checked by the call it stands for.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function fakeApi(overrides: Partial<Record<keyof ExplorerApi, (...a: any[]) => any>> = {}) {
  const fail = (name: string) => () => Promise.reject(new Error(`unexpected call ${name}`));
  const names: (keyof ExplorerApi)[] = [
    'getDatabases',
    'getMongoDatabases',
    'getMongoCollections',
    'getRedisKeys',
    'getSchemaObjects',
    'getTableStructure',
    'getDatabaseFullSchema',
    'executeQuery',
    'testConnection',
  ];
  const api = {} as Record<keyof ExplorerApi, ReturnType<typeof vi.fn>>;
  for (const n of names) api[n] = vi.fn(overrides[n] ?? fail(n));
  return api as unknown as ExplorerApi & Record<keyof ExplorerApi, ReturnType<typeof vi.fn>>;
}
