import { describe, expect, test } from 'vitest';
import { freshWorkingRequest, type ApiCollection, type ApiRequest } from './model';
import {
  copyOfCollection,
  filterCollections,
  mergeSecrets,
  moveRequest,
  removeRequest,
  updateRequest,
  workingFields,
  workingWithRequest,
} from './collectionRules';

const req = (id: string, name: string, url = `https://x/${name}`, auth: ApiRequest['auth'] = { type: 'none' }) =>
  ({
    id,
    name,
    method: 'GET',
    url,
    headers: [],
    params: [],
    bodyType: 'none',
    body: '',
    auth,
    createdAt: 1,
  }) as ApiRequest;
const col = (id: string, name: string, requests: ApiRequest[]): ApiCollection => ({
  id,
  name,
  description: '',
  requests,
});

const fixture = (): ApiCollection[] => [
  col('a', 'Users', [req('r1', 'list users'), req('r2', 'Create', 'https://x/orders')]),
  col('b', 'Billing', [req('r3', 'invoice')]),
];
const shape = (list: ApiCollection[]) => list.map((c) => `${c.id}:${c.requests.map((r) => r.id).join(',')}`);

describe('collection rules', () => {
  test.each([
    ['a blank query keeps everything', '  ', ['a:r1,r2', 'b:r3']],
    ['request names and urls, any case', 'ORDERS', ['a:r2']],
    ['a collection named by the query is kept with only its matching requests', 'billing', ['b:']],
    ['a name match in one collection and a url match in another', 'i', ['a:r1', 'b:r3']],
    ['nothing matches', 'zzz', []],
  ])('filter: %s', (_name, query, expected) => {
    expect(shape(filterCollections(fixture(), query))).toEqual(expected);
  });

  test.each([
    ['to another collection, at its end', 'r1', 'b', ['a:r2', 'b:r3,r1']],
    ['within its own collection: to the end', 'r1', 'a', ['a:r2,r1', 'b:r3']],
  ])('move a request %s', (_name, id, to, expected) => {
    const before = fixture();
    const moved = { ...before.flatMap((c) => c.requests).find((r) => r.id === id)!, name: 'renamed' };
    const after = moveRequest(before, moved, to);
    expect(shape(after)).toEqual(expected);
    expect(after.flatMap((c) => c.requests).find((r) => r.id === id)!.name).toBe('renamed');
    expect(shape(before)).toEqual(['a:r1,r2', 'b:r3']);
  });

  test('remove and update touch only the named collection', () => {
    const list = fixture();
    expect(shape(removeRequest(list, 'b', 'r1'))).toEqual(['a:r1,r2', 'b:r3']);
    expect(shape(removeRequest(list, 'a', 'r1'))).toEqual(['a:r2', 'b:r3']);
    const updated = updateRequest(list, 'a', 'r2', { url: 'https://y' });
    expect(updated[0].requests.map((r) => r.url)).toEqual(['https://x/list users', 'https://y']);
    expect(updateRequest(list, 'b', 'r2', { url: 'https://y' })).toEqual(list);
  });

  test('a copied collection: new request ids, each pointing at the copy; the original unchanged', () => {
    const [original] = fixture();
    const copy = copyOfCollection(original, 'c');
    expect(copy.name).toBe('Users (Copy)');
    expect(copy.requests.map((r) => r.collectionId)).toEqual(['c', 'c']);
    expect(copy.requests.some((r) => r.id === 'r1' || r.id === 'r2')).toBe(false);
    expect(new Set(copy.requests.map((r) => r.id)).size).toBe(2);
    expect(original.requests.map((r) => r.id)).toEqual(['r1', 'r2']);
  });

  test('stored secrets fill only empty credential fields of requests with the same id', () => {
    const held = [
      col('a', 'A', [
        req('r1', 'one', undefined, { type: 'bearer', bearerToken: '' }),
        req('r2', 'two', undefined, { type: 'basic', basicUser: 'u', basicPass: 'typed' }),
        req('r3', 'three'),
      ]),
    ];
    const stored = [
      col('a', 'A', [
        req('r1', 'one', undefined, { type: 'bearer', bearerToken: 'tok' }),
        req('r2', 'two', undefined, { type: 'basic', basicPass: 'stored', apiKeyValue: 'key' }),
      ]),
    ];
    const [merged] = mergeSecrets(held, stored);
    expect(merged.requests[0].auth).toEqual({ type: 'bearer', bearerToken: 'tok' });
    expect(merged.requests[1].auth).toEqual({ type: 'basic', basicUser: 'u', basicPass: 'typed', apiKeyValue: 'key' });
    expect(merged.requests[2]).toBe(held[0].requests[2]);
  });

  test('a request saved from the editor loads back the same; settings it leaves unset keep the editor’s', () => {
    const editor = { ...freshWorkingRequest(), name: 'n', method: 'POST', body: '{"a":1}', timeoutMs: 5000 };
    const saved = { ...req('r9', 'n'), ...workingFields(editor, 'a') };
    expect(saved.collectionId).toBe('a');
    expect(workingWithRequest(freshWorkingRequest(), saved)).toEqual(editor);
    const bare = { ...req('r8', ''), timeoutMs: 0, insecureSSL: undefined, followRedirects: undefined };
    const loaded = workingWithRequest(editor, bare);
    expect(loaded).toMatchObject({ name: 'Request', timeoutMs: 5000, followRedirects: true, insecureSSL: false });
  });
});
