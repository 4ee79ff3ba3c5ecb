import { describe, expect, test, vi } from 'vitest';
import {
  AVATAR_MAX_BYTES,
  PinMessages,
  avatarInitials,
  avatarTooLarge,
  checkCurrentPin,
  checkPinChange,
  profilePatch,
} from './profileRules';
import {
  categoryColours,
  filterAuditRecords,
  folderLabels,
  formatLogSize,
  statusColour,
  todayLogName,
} from './auditView';
import type { AuditRecord } from '../core';

// The stored PIN in these tables is "2468".
const verify = vi.fn(async (pin: string) => pin.trim() === '2468');

describe('PIN form checks, in order', () => {
  test.each<[string, boolean, [string, string, string], string | null]>([
    ['3 characters', false, ['123', '123', ''], PinMessages.tooShort],
    ['four letters are a PIN', false, ['abcd', 'abcd', ''], null],
    ['two blanks and two digits', false, ['  12', '  12', ''], PinMessages.tooShort],
    ['four digits and a blank', false, ['1234 ', '1234 ', ''], null],
    ['confirmation compared as typed', false, ['1234 ', '1234', ''], PinMessages.mismatch],
    ['mismatch', false, ['1234', '1243', ''], PinMessages.mismatch],
    ['no PIN stored: the current field is not asked', false, ['1234', '1234', 'junk'], null],
    ['stored: too short comes first', true, ['12', '34', ''], PinMessages.tooShort],
    ['stored: mismatch before the empty current PIN', true, ['1234', '1243', ''], PinMessages.mismatch],
    ['stored: empty current PIN', true, ['1234', '1234', ''], PinMessages.currentMissingForChange],
    ['stored: wrong current PIN', true, ['1234', '1234', '1111'], PinMessages.currentWrong],
    ['stored: right current PIN', true, ['1234', '1234', '2468'], null],
    ['stored: current PIN with blanks around', true, ['1234', '1234', ' 2468 '], null],
  ])('%s', async (_name, hasPin, [newPin, confirmPin, currentPin], expected) => {
    verify.mockClear();
    await expect(checkPinChange({ newPin, confirmPin, currentPin }, hasPin, verify)).resolves.toBe(expected);
    // The stored PIN is checked only once every earlier rule passed.
    const reachedVerify =
      hasPin && expected !== PinMessages.tooShort && expected !== PinMessages.mismatch && currentPin !== '';
    expect(verify).toHaveBeenCalledTimes(reachedVerify ? 1 : 0);
  });

  test.each([
    ['', PinMessages.currentMissingForRemoval],
    ['1111', PinMessages.currentWrong],
    ['2468', null],
  ])('removal / turning protection off with %j', async (current, expected) => {
    await expect(checkCurrentPin(current, verify)).resolves.toBe(expected);
  });
});

describe('profile fields', () => {
  test('avatar limit: exactly 2 MiB is accepted, one byte more is not', () => {
    expect(AVATAR_MAX_BYTES).toBe(2_097_152);
    expect(avatarTooLarge(2_097_152)).toBe(false);
    expect(avatarTooLarge(2_097_153)).toBe(true);
  });

  test.each([
    ['ada lovelace', 'AD'],
    ['', 'DB'],
    ['  ', 'DB'],
    ['x', 'X'],
    ['😀ab', '😀A'],
  ])('initials of %j', (name, text) => {
    expect(avatarInitials(name)).toBe(text);
  });

  test('a blank name is saved as the fallback; fields are trimmed', () => {
    expect(profilePatch({ name: '   ', title: ' DBA ', email: '', avatar: null })).toEqual({
      name: 'Database Administrator',
      title: 'DBA',
      email: '',
      avatar: null,
    });
  });
});

describe('audit viewer rules', () => {
  test.each([
    [1048576, '1024 KB'],
    [1048577, '1.00 MB'],
    [511, '0 KB'],
    [512, '1 KB'],
    [0, '0 KB'],
    [10 * 1048576 + 5000, '10.00 MB'],
  ])('size %d reads %s', (size, text) => expect(formatLogSize(size)).toBe(text));

  test("today's log is named after the UTC date", () => {
    // 00:30 on 2 March in a zone seven hours ahead of UTC is still 1 March in UTC.
    expect(todayLogName(new Date('2026-03-01T17:30:00.000Z'))).toBe('audit-2026-03-01.log');
    expect(todayLogName(new Date('2026-12-31T23:59:59.999Z'))).toBe('audit-2026-12-31.log');
  });

  const records: AuditRecord[] = [
    { id: '1', category: 'QUERY', action: 'SELECT', query: 'SELECT * FROM t WHERE a LIKE "(x+"', status: 'SUCCESS' },
    {
      id: '2',
      category: 'DDL',
      action: 'DROP TABLE',
      target: 'Orders',
      database: 'shop',
      status: 'FAILED',
      details: 'denied',
    },
    { id: '3', category: 'SECURITY', action: 'PIN VERIFICATION FAILED', user: 'Ana', status: 'BLOCKED' },
  ];
  test.each<[string, string[]]>([
    ['', ['1', '2', '3']],
    ['   ', ['1', '2', '3']],
    ['(x+', ['1']],
    ['.*', []],
    ['ORDERS', ['2']],
    ['ana', ['3']],
    ['shop', ['2']],
    ['DENIED', ['2']],
  ])('search %j', (search, ids) => {
    expect(filterAuditRecords(records, search).map((r) => r.id)).toEqual(ids);
  });

  test('colours: known categories, an unknown one in slate; statuses', () => {
    expect(categoryColours('ddl')).toEqual({
      color: '#8b5cf6',
      background: 'rgba(139, 92, 246, 0.12)',
      border: 'rgba(139, 92, 246, 0.3)',
    });
    expect(categoryColours('CACHE').color).toBe('#dc2626');
    expect(categoryColours('WHATEVER')).toEqual({
      color: '#64748b',
      background: 'rgba(100, 116, 139, 0.12)',
      border: 'rgba(100, 116, 139, 0.3)',
    });
    expect(categoryColours(undefined).color).toBe('#64748b');
    expect([statusColour('SUCCESS'), statusColour('BLOCKED'), statusColour('FAILED'), statusColour('odd')]).toEqual([
      '#1a7f37',
      '#d97706',
      '#cf222e',
      '#cf222e',
    ]);
  });

  test.each([
    ['darwin', 'macOS Library', 'Reveal in Finder'],
    ['windows', 'Windows AppData', 'Open in Explorer'],
    ['linux', 'Local', 'Open Folder'],
    ['', 'Local', 'Open Folder'],
  ])('folder labels for %j', (os, label, openButton) => expect(folderLabels(os)).toEqual({ label, openButton }));
});
