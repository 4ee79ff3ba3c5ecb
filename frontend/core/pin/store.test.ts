import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  DEFAULT_PROFILE,
  hashPin,
  isPinProtectionActive,
  legacyPinHash,
  loadUserProfile,
  removeSecurityPin,
  requirePin,
  saveUserProfile,
  setSecurityPin,
  verifyPin,
} from './store';

const HASH_KEY = 'zorva_security_pin_hash';
const PROFILE_KEY = 'zorva_user_profile';
const stored = () => localStorage.getItem(HASH_KEY);
// Records written by tests use few iterations; the count is read from the record.
const seedPin = async (pin: string) => {
  localStorage.setItem(HASH_KEY, await hashPin(pin, 1000));
  localStorage.setItem(PROFILE_KEY, '{"isPinEnabled":true}');
};

afterEach(() => vi.restoreAllMocks());

describe('old-form hash (read only, for upgrading)', () => {
  test.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
    ['1234', 'fdc422fd'],
    ['0420', '0657fa7b'],
    ['€1', 'e6e0040e'],
  ])('%j → %s', (text, hex) => expect(legacyPinHash(text)).toBe(hex));
});

describe('verifyPin', () => {
  test('no PIN stored: anything verifies', async () => {
    await expect(verifyPin('whatever')).resolves.toBe(true);
  });

  test.each([
    ['1234', true],
    [' 1234 ', true],
    ['\t1234\n', true],
    ['12 34', false],
    ['1235', false],
    ['', false],
  ])('salted record, input %j → %s', async (input, expected) => {
    await seedPin('1234');
    await expect(verifyPin(input)).resolves.toBe(expected);
  });

  test('records are salted: the same PIN gives different records', async () => {
    const [a, b] = [await hashPin('1234', 1000), await hashPin('1234', 1000)];
    expect(a).not.toBe(b);
    expect(a).toMatch(/^pbkdf2-sha256\$1000\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
  });

  test('an old-form value verifies once and is rewritten as a salted record', async () => {
    localStorage.setItem(HASH_KEY, legacyPinHash('0420'));
    await expect(verifyPin('9999')).resolves.toBe(false);
    expect(stored()).toBe('0657fa7b');
    await expect(verifyPin(' 0420 ')).resolves.toBe(true);
    expect(stored()).toMatch(/^pbkdf2-sha256\$600000\$/);
    await expect(verifyPin('0420')).resolves.toBe(true);
    await expect(verifyPin('0421')).resolves.toBe(false);
  });

  test.each([
    'garbage',
    'ABCDEF12',
    'pbkdf2-sha256$x$AAAA$AAAA',
    'pbkdf2-sha256$1000$$',
    'pbkdf2-sha256$1000$AAAA$',
    'pbkdf2-sha256$1000$!!$AAAA',
    'pbkdf2-sha256$1000$AAAA$AAAA$AAAA',
    'pbkdf2-sha256$0$AAAA$AAAA',
  ])('an unreadable stored value %j counts as no PIN, with one warning, and is kept', async (value) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem(HASH_KEY, value);
    localStorage.setItem(PROFILE_KEY, '{"isPinEnabled":true}');
    expect(isPinProtectionActive()).toBe(false);
    expect(loadUserProfile().isPinEnabled).toBe(false);
    await expect(verifyPin('1234')).resolves.toBe(true);
    const action = vi.fn();
    requirePin({ actionDescription: 'drop', onVerified: action });
    expect(action).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toContain('security PIN is unreadable');
    expect(stored()).toBe(value);
  });
});

describe('setSecurityPin / removeSecurityPin', () => {
  test.each(['', '123', '123 ', '  12  '])('refuses %j', async (pin) => {
    await expect(setSecurityPin(pin)).resolves.toBe(false);
    expect(stored()).toBeNull();
    expect(isPinProtectionActive()).toBe(false);
  });

  test('stores a salted record of the trimmed PIN and turns protection on; remove turns it off', async () => {
    const events: unknown[] = [];
    const on = (e: Event) => events.push((e as CustomEvent).detail);
    window.addEventListener('zorva-profile-updated', on);
    await expect(setSecurityPin(' 4821 ')).resolves.toBe(true);
    expect(stored()).toMatch(/^pbkdf2-sha256\$600000\$/);
    expect(stored()).not.toContain('4821');
    expect(isPinProtectionActive()).toBe(true);
    await expect(verifyPin('4821')).resolves.toBe(true);
    expect(removeSecurityPin()).toBe(true);
    expect(stored()).toBeNull();
    expect(isPinProtectionActive()).toBe(false);
    window.removeEventListener('zorva-profile-updated', on);
    expect(events).toMatchObject([{ isPinEnabled: true }, { isPinEnabled: false }]);
  });
});

describe('profile store', () => {
  test.each<[string, string | null, boolean, Partial<typeof DEFAULT_PROFILE>]>([
    ['nothing stored', null, false, DEFAULT_PROFILE],
    ['broken JSON', '{oops', false, DEFAULT_PROFILE],
    [
      'empty fields fall back',
      '{"name":"","title":null,"avatar":""}',
      false,
      { name: DEFAULT_PROFILE.name, title: DEFAULT_PROFILE.title, avatar: null },
    ],
    ['flag without a hash is off', '{"name":"Ana","isPinEnabled":true}', false, { name: 'Ana', isPinEnabled: false }],
    ['hash and no flag is on', '{"name":"Ana"}', true, { isPinEnabled: true }],
    ['hash and flag false is off', '{"isPinEnabled":false}', true, { isPinEnabled: false }],
  ])('%s', (_n, profile, withHash, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    if (profile !== null) localStorage.setItem(PROFILE_KEY, profile);
    if (withHash) localStorage.setItem(HASH_KEY, 'fdc422fd');
    expect(loadUserProfile()).toMatchObject(expected);
    expect(isPinProtectionActive()).toBe(expected.isPinEnabled ?? false);
  });

  test('saving merges, stores and announces; a storage failure announces nothing', () => {
    const seen = vi.fn();
    window.addEventListener('zorva-profile-updated', seen);
    expect(saveUserProfile({ name: 'Ana' })).toMatchObject({ name: 'Ana', title: DEFAULT_PROFILE.title });
    expect(JSON.parse(localStorage.getItem(PROFILE_KEY)!)).toMatchObject({ name: 'Ana' });
    expect(seen).toHaveBeenCalledTimes(1);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(saveUserProfile({ title: 'X' })).toMatchObject({ name: 'Ana', title: 'X' });
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener('zorva-profile-updated', seen);
  });
});

describe('requirePin', () => {
  test('protection off (even with the profile flag but no hash): the action runs at once', () => {
    localStorage.setItem(PROFILE_KEY, '{"isPinEnabled":true}');
    const asked = vi.fn();
    window.addEventListener('zorva-request-pin', asked);
    const action = vi.fn();
    requirePin({ actionDescription: 'drop', onVerified: action });
    expect(action).toHaveBeenCalledTimes(1);
    expect(asked).not.toHaveBeenCalled();
    window.removeEventListener('zorva-request-pin', asked);
  });

  test('protection on: the PIN dialog is asked and the action waits', async () => {
    await seedPin('1234');
    const asked = vi.fn();
    window.addEventListener('zorva-request-pin', asked);
    const action = vi.fn();
    requirePin({ actionDescription: 'drop', onVerified: action });
    expect(action).not.toHaveBeenCalled();
    expect(asked).toHaveBeenCalledTimes(1);
    window.removeEventListener('zorva-request-pin', asked);
  });
});
