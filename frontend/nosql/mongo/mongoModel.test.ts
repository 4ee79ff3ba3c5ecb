import { describe, expect, test } from 'vitest';
import {
  cardIdLabel,
  cellText,
  columnSet,
  counterText,
  hasNextPage,
  idText,
  jsonError,
  newDocumentText,
  previousSkip,
  queryText,
} from './mongoModel';

describe('texts sent for filter and sort', () => {
  test.each([
    ['{}', ''],
    ['  {}  ', ''],
    ['\n{}\t', ''],
    ['{ }', '{ }'],
    ['', ''],
    [' {"a":1} ', ' {"a":1} '],
    ['{ "_id": -1 }', '{ "_id": -1 }'],
  ])('%j is sent as %j', (typed, sent) => expect(queryText(typed)).toBe(sent));
});

describe('ids as text', () => {
  test.each([
    [{ _id: { $oid: '65a1b2c3d4e5f6a7b8c9d0e1' } }, 3, '{"$oid":"65a1b2c3d4e5f6a7b8c9d0e1"}'],
    [{ _id: { region: 'eu', n: 7 } }, 0, '{"region":"eu","n":7}'],
    [{ _id: 'abc' }, 1, 'abc'],
    [{ _id: 42 }, 1, '42'],
    [{ name: 'no id' }, 4, '4'],
    [{ _id: '' }, 2, '2'],
    [{ _id: 0 }, 5, '5'],
    [{ _id: false }, 6, '6'],
  ])('card head of %j at %i', (doc, index, label) => expect(cardIdLabel(doc, index)).toBe(label));

  test('the PIN text shows an object id as JSON and others as plain text', () => {
    expect(idText({ $oid: 'x' })).toBe('{"$oid":"x"}');
    expect(idText(7)).toBe('7');
    expect(idText('k')).toBe('k');
  });
});

describe('table view', () => {
  test('column set: _id first, then keys in order of first appearance', () => {
    expect(
      columnSet([
        { b: 1, _id: 1 },
        { a: 1, b: 2 },
        { c: null, a: 3 },
      ]),
    ).toEqual(['_id', 'b', 'a', 'c']);
    expect(columnSet([])).toEqual(['_id']);
  });

  test.each([
    [{ a: null }, 'a', 'null'],
    [{ a: { x: [1, 2] } }, 'a', '{"x":[1,2]}'],
    [{ a: [1, 'b'] }, 'a', '[1,"b"]'],
    [{ b: 1 }, 'a', ''],
    [{ a: false }, 'a', 'false'],
    [{ a: 0 }, 'a', '0'],
    [{ a: 'text' }, 'a', 'text'],
  ])('cell of %j in %s reads %j', (doc, column, text) => expect(cellText(doc, column)).toBe(text));
});

describe('counter and paging', () => {
  test.each([
    [0, 0, 0, 'Showing 0 - 0 of 0 docs'],
    [0, 50, 120, 'Showing 1 - 50 of 120 docs'],
    [100, 20, 120, 'Showing 101 - 120 of 120 docs'],
    [200, 0, 120, 'Showing 0 - 0 of 120 docs'],
  ])('skip %i, %i docs, total %i', (skip, count, total, text) => expect(counterText(skip, count, total)).toBe(text));

  test('previous stops at zero; next only while documents remain', () => {
    expect(previousSkip(20, 50)).toBe(0);
    expect(previousSkip(100, 50)).toBe(50);
    expect(hasNextPage(0, 50, 120)).toBe(true);
    expect(hasNextPage(100, 20, 120)).toBe(false);
    expect(hasNextPage(0, 0, 5)).toBe(false);
  });
});

test('new document text and JSON errors', () => {
  const text = newDocumentText(new Date(Date.UTC(2024, 1, 29, 10, 20, 30, 4)));
  expect(text).toBe('{\n  "name": "New Item",\n  "createdAt": "2024-02-29T10:20:30.004Z"\n}');
  expect(jsonError('{"a":1}')).toBeNull();
  expect(jsonError('{"a":')).toMatch(/JSON/);
});
