import { afterEach, describe, expect, test, vi } from 'vitest';
import { readJson, readText, removeKey, writeJson, writeText } from './storage';

afterEach(() => vi.restoreAllMocks());

describe('local storage helpers', () => {
  const isNames = (v: unknown) =>
    Array.isArray(v) && v.every((x) => typeof x === 'string') ? (v as string[]) : undefined;
  test.each<[string, string | null, string[]]>([
    ['missing key', null, ['fallback']],
    ['broken JSON', '{not json', ['fallback']],
    ['wrong shape', '{"a":1}', ['fallback']],
    ['JSON null', 'null', ['fallback']],
    ['valid value', '["a","b"]', ['a', 'b']],
  ])('readJson: %s', (_n, stored, expected) => {
    if (stored !== null) localStorage.setItem('k', stored);
    expect(readJson('k', ['fallback'], isNames)).toEqual(expected);
  });

  test('round trips and removal', () => {
    expect(writeJson('k', { a: [1, 'x'] })).toBe(true);
    expect(readJson('k', null)).toEqual({ a: [1, 'x'] });
    expect(writeText('t', 'dark')).toBe(true);
    expect(readText('t')).toBe('dark');
    expect(removeKey('t')).toBe(true);
    expect(readText('t')).toBeNull();
  });

  test('a refusing or failing store never throws', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(writeText('k', 'v')).toBe(false);
    expect(readText('k')).toBeNull();
    expect(readJson('k', 7)).toBe(7);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeJson('k', cyclic)).toBe(false);
    expect(warn).toHaveBeenCalled();
  });
});
