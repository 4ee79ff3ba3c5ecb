import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { backendApi } from './index';
import { API_BASE_URL } from '../transport';
import { setHostKeyPrompt } from '../hostKeyTrust';

// A scripted XMLHttpRequest: the test drives progress, completion, failure and abort.
class FakeXhr {
  static last: FakeXhr;
  method = '';
  url = '';
  body: FormData | null = null;
  headers: Record<string, string> = {};
  responseText = '';
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = {
    onprogress: null,
  };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  aborted = false;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(k: string, v: string) {
    this.headers[k] = v;
  }
  send(body: FormData) {
    this.body = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  progress(loaded: number, total: number, lengthComputable = true) {
    this.upload.onprogress?.({ lengthComputable, loaded, total });
  }
  finish(text: string) {
    this.responseText = text;
    this.onload?.();
  }
}

beforeEach(() => vi.stubGlobal('XMLHttpRequest', FakeXhr));
afterEach(() => vi.unstubAllGlobals());

const file = new File(['hello'], 'notes.txt', { type: 'text/plain' });

describe('sftpUpload', () => {
  test('posts a multipart form with the fields in order and no hand-set header', async () => {
    const done = backendApi.sftpUpload('s1', '/home/u', file);
    const xhr = FakeXhr.last;
    expect(xhr.method).toBe('POST');
    expect(xhr.url).toBe(`${API_BASE_URL}/sftp/upload`);
    expect(xhr.headers).toEqual({});
    expect([...xhr.body!.keys()]).toEqual(['connectionId', 'remoteDir', 'file']);
    expect(xhr.body!.get('connectionId')).toBe('s1');
    expect((xhr.body!.get('file') as File).name).toBe('notes.txt');
    xhr.finish('{"success":true}');
    await expect(done).resolves.toEqual({ success: true });
  });

  test('reports progress only with a known total, capped at 100', async () => {
    const seen: number[][] = [];
    const done = backendApi.sftpUpload('s1', '/d', file, undefined, (p, l, t) => seen.push([p, l, t]));
    const xhr = FakeXhr.last;
    xhr.progress(5, 0, false);
    xhr.progress(5, 0, true);
    xhr.progress(1, 3);
    xhr.progress(2, 3);
    xhr.progress(4, 3);
    xhr.finish('{"success":true}');
    await done;
    expect(seen).toEqual([
      [33, 1, 3],
      [67, 2, 3],
      [100, 4, 3],
    ]);
  });

  test.each([
    ['an HTML error page', '<html>502 Bad Gateway</html>', { success: false, error: '<html>502 Bad Gateway</html>' }],
    ['an empty body', '', { success: false, error: 'Upload failed' }],
    ['a JSON failure', '{"success":false,"error":"denied"}', { success: false, error: 'denied' }],
  ])('resolves %s as a reply', async (_n, text, expected) => {
    const done = backendApi.sftpUpload('s1', '/d', file);
    FakeXhr.last.finish(text);
    await expect(done).resolves.toEqual(expected);
  });

  test('a network error resolves a failure', async () => {
    const done = backendApi.sftpUpload('s1', '/d', file);
    FakeXhr.last.onerror?.();
    await expect(done).resolves.toEqual({ success: false, error: 'Network error during upload' });
  });

  test('a host not known yet: the user is asked, the key accepted, and the file sent again', async () => {
    const undo = setHostKeyPrompt(async () => true);
    const accept = vi.fn(async () => new Response('{"success":true}', { status: 200 }));
    vi.stubGlobal('fetch', accept);
    try {
      const done = backendApi.sftpUpload('s1', '/d', file);
      const first = FakeXhr.last;
      first.finish(
        '{"success":false,"error":"not known yet","code":"HOST_KEY_UNKNOWN","host":"h","port":22,"keyType":"ssh-ed25519","fingerprint":"SHA256:abc"}',
      );
      await vi.waitFor(() => expect(FakeXhr.last).not.toBe(first));
      expect(JSON.parse(String((accept.mock.calls[0] as unknown as [string, RequestInit])[1].body))).toEqual({
        host: 'h',
        port: 22,
        acceptHostKey: 'SHA256:abc',
      });
      expect((FakeXhr.last.body!.get('file') as File).name).toBe('notes.txt');
      FakeXhr.last.finish('{"success":true}');
      await expect(done).resolves.toEqual({ success: true });
    } finally {
      undo();
    }
  });

  test('an abort through the signal rejects with an AbortError', async () => {
    const controller = new AbortController();
    const done = backendApi.sftpUpload('s1', '/d', file, controller.signal);
    controller.abort();
    const err = await done.catch((e: Error) => e);
    expect(FakeXhr.last.aborted).toBe(true);
    expect(err).toMatchObject({ name: 'AbortError', message: 'Aborted' });
  });
});
