import { describe, expect, test } from 'vitest';
import {
  displayedKeys,
  hashValueFromText,
  newKeyTtl,
  newKeyValue,
  stringTextOf,
  truncationNote,
  ttlDialogValue,
} from './redisModel';

describe('TTL texts', () => {
  test.each([
    ['', -1, -1],
    ['0', -1, 0],
    ['abc', -1, -1],
    ['-5', -5, -5],
    ['-1', -1, -1],
    ['3600', 3600, 3600],
    ['12abc', 12, 12],
    ['3.7', 3, 3],
    ['  42 ', 42, 42],
  ])('"%s" → add dialog %i, TTL dialog %i', (text, added, changed) => {
    expect(newKeyTtl(text)).toBe(added);
    expect(ttlDialogValue(text)).toBe(changed);
  });
});

describe('new key values', () => {
  test.each([
    ['', {}],
    ['{"name": "Ayu", "age": 30}', { name: 'Ayu', age: 30 }],
    ['not json', { value: 'not json' }],
    ['{broken', { value: '{broken' }],
  ])('hash text %j', (text, expected) => {
    expect(hashValueFromText(text)).toEqual(expected);
    expect(newKeyValue('hash', text)).toEqual(expected);
  });

  test.each(['string', 'list', 'set'])('%s sends the text itself', (type) => {
    expect(newKeyValue(type, '["a"]')).toBe('["a"]');
    expect(newKeyValue(type, '')).toBe('');
  });
});

test('string text of a value: text as is, anything else as JSON', () => {
  expect(stringTextOf('{"a": 1}')).toBe('{"a": 1}');
  expect(stringTextOf(12)).toBe('12');
  expect(stringTextOf({ a: [1] })).toBe('{"a":[1]}');
});

test('the type filter compares lower-cased types and never drops order', () => {
  const keys = [
    { key: 'a', type: 'HASH', ttl: -1 },
    { key: 'b', type: 'string', ttl: -1 },
    { key: 'c', type: 'hash', ttl: 5 },
  ];
  expect(displayedKeys(keys, 'all')).toBe(keys);
  expect(displayedKeys(keys, 'hash').map((k) => k.key)).toEqual(['a', 'c']);
  expect(displayedKeys(keys, 'zset')).toEqual([]);
});

test('a capped read says how much is shown', () => {
  expect(truncationNote('list', { truncated: true, total: 100000, shown: 10000 })).toBe(
    'Showing the first 10,000 of 100,000 items.',
  );
  expect(truncationNote('string', { truncated: true, total: 5000000, shown: 4194304 })).toContain(
    'too large to edit here',
  );
  expect(truncationNote('list', {})).toBeNull();
});
