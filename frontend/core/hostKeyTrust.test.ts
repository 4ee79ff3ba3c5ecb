import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { confirmHostKey, setHostKeyPrompt, unknownHostKey, type UnknownHostKey } from './hostKeyTrust';
import { listen } from './events/names';
import { API_BASE_URL, requestJson } from './transport';
import type { ConfirmRequest } from './ui/types';
import { showConfirm } from './ui/senders';

const KEY: UnknownHostKey = {
  host: 'db.example',
  port: 2222,
  keyType: 'ssh-ed25519',
  fingerprint: 'SHA256:q0b8wn3WwzKLA6nT5XS1p3y2lYx9OjBC3TzC3P6xQ4g',
};
const UNKNOWN = {
  success: false,
  error: 'The SSH host db.example:2222 is not known yet.',
  code: 'HOST_KEY_UNKNOWN',
  ...KEY,
};

// A scripted service: each call's reply by path, in order; every request is kept.
function service(replies: Record<string, object[]>) {
  const calls: { path: string; body: unknown }[] = [];
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    const path = url.slice(API_BASE_URL.length);
    calls.push({ path, body: init?.body ? JSON.parse(String(init.body)) : undefined });
    const next = replies[path]?.shift();
    if (!next) throw new Error(`no reply scripted for ${path}`);
    return new Response(JSON.stringify(next), { status: 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return calls;
}

let asked: UnknownHostKey[];
let undo: () => void;
function answer(trust: boolean) {
  undo = setHostKeyPrompt(async (key) => {
    asked.push(key);
    return trust;
  });
}

beforeEach(() => {
  asked = [];
  undo = () => {};
});
afterEach(() => {
  undo();
  vi.unstubAllGlobals();
});

describe('a call that meets an SSH host not known yet', () => {
  const list = { connectionId: 'c1', path: '.' };
  const send = () => requestJson('/sftp/list', { method: 'POST', body: JSON.stringify(list) });

  test('accepted: the key is recorded with its fingerprint, then the same call is sent again', async () => {
    answer(true);
    const calls = service({
      '/sftp/list': [UNKNOWN, { success: true, files: [] }],
      '/ssh/host-key': [{ success: true, fingerprint: KEY.fingerprint }],
    });
    await expect(send()).resolves.toEqual({ success: true, files: [] });
    expect(asked).toEqual([KEY]);
    expect(calls).toEqual([
      { path: '/sftp/list', body: list },
      { path: '/ssh/host-key', body: { host: KEY.host, port: KEY.port, acceptHostKey: KEY.fingerprint } },
      { path: '/sftp/list', body: list },
    ]);
  });

  test('declined: nothing is recorded and the refusal is the answer', async () => {
    answer(false);
    const calls = service({ '/sftp/list': [UNKNOWN] });
    await expect(send()).resolves.toEqual(UNKNOWN);
    expect(calls.map((c) => c.path)).toEqual(['/sftp/list']);
  });

  test('the server shows another key by the time it is accepted: that refusal is the answer, no second call', async () => {
    answer(true);
    const refusal = { success: false, error: 'now shows the host key SHA256:other, not the one you accepted' };
    const calls = service({ '/sftp/list': [UNKNOWN], '/ssh/host-key': [refusal] });
    await expect(send()).resolves.toEqual(refusal);
    expect(calls.map((c) => c.path)).toEqual(['/sftp/list', '/ssh/host-key']);
  });

  test('calls side by side ask once and all go ahead', async () => {
    answer(true);
    const calls = service({
      '/sftp/list': [UNKNOWN, UNKNOWN, UNKNOWN, { success: true }, { success: true }, { success: true }],
      '/ssh/host-key': [{ success: true }],
    });
    await expect(Promise.all([send(), send(), send()])).resolves.toEqual([
      { success: true },
      { success: true },
      { success: true },
    ]);
    expect(asked).toHaveLength(1);
    expect(calls.filter((c) => c.path === '/ssh/host-key')).toHaveLength(1);
  });

  test.each([
    ['a changed key', { success: false, error: 'The SSH host key of db.example:2222 has changed' }],
    ['a reply without the fingerprint', { ...UNKNOWN, fingerprint: '' }],
    ['a reply with a bad port', { ...UNKNOWN, port: 70000 }],
    ['a success', { success: true, code: 'HOST_KEY_UNKNOWN' }],
  ])('%s asks nothing', async (_name, reply) => {
    answer(true);
    const calls = service({ '/sftp/list': [reply] });
    await expect(send()).resolves.toEqual(reply);
    expect(asked).toEqual([]);
    expect(calls).toHaveLength(1);
    expect(unknownHostKey(reply)).toBeNull();
  });
});

test('the terminal settles the host key (asking) before it asks for its ticket', async () => {
  answer(true);
  const { backendApi } = await import('./api');
  const calls = service({
    '/ssh/host-key': [UNKNOWN, { success: true }, { success: true }],
    '/tickets': [{ success: true, ticket: 'T' }],
  });
  await expect(backendApi.getTerminalWsUrl('c1', 80, 24)).resolves.toContain('ticket=T');
  expect(calls.map((c) => c.path)).toEqual(['/ssh/host-key', '/ssh/host-key', '/ssh/host-key', '/tickets']);
  expect(calls[1].body).toEqual({ host: KEY.host, port: KEY.port, acceptHostKey: KEY.fingerprint });
  // Declined: the terminal gets the refusal to print, and no ticket is made.
  answer(false);
  service({ '/ssh/host-key': [UNKNOWN] });
  await expect(backendApi.getTerminalWsUrl('c1')).rejects.toThrow('is not known yet');
});

test('the dialog shows the host and the fingerprint and answers with the button pressed', async () => {
  const shown: ConfirmRequest[] = [];
  const off = listen('zorva-confirm', (request) => shown.push(request));
  try {
    const yes = confirmHostKey(KEY);
    expect(shown).toHaveLength(1);
    expect(shown[0].itemName).toBe(KEY.fingerprint);
    expect(shown[0].message).toContain('db.example:2222');
    expect(shown[0].message).toContain('ssh-ed25519');
    shown[0].onConfirm();
    await expect(yes).resolves.toBe(true);
    const no = confirmHostKey(KEY);
    shown[1].onCancel?.();
    await expect(no).resolves.toBe(false);
    // Another question takes the dialog's place: the dialog drops this one unanswered, and the call
    // must not wait for ever; a later press on the dropped question changes nothing.
    const replaced = confirmHostKey(KEY);
    showConfirm({ message: 'Delete the row?', onConfirm: () => {} });
    await expect(replaced).resolves.toBe(false);
    shown[2].onConfirm();
    await expect(replaced).resolves.toBe(false);
  } finally {
    off();
  }
});
