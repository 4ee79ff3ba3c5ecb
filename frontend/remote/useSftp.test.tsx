import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  sftpList: vi.fn(),
  sftpUpload: vi.fn(),
  sftpUploadPath: vi.fn(),
  getSftpTransferProgress: vi.fn(),
  sftpDelete: vi.fn(),
  sftpDownloadToPath: vi.fn(),
  sftpCancelTransfer: vi.fn(),
  getSftpDownloadUrl: vi.fn(async () => 'http://127.0.0.1:39808/api/sftp/download?ticket=t'),
}));
const ui = vi.hoisted(() => ({ showToast: vi.fn(), showConfirm: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));
vi.mock('../core/ui', () => ui);

import { useSftp } from './useSftp';

const connection = { id: 'ssh1', type: 'ssh', host: 'h' };
const toasts = () => ui.showToast.mock.calls.map((c) => `${c[1]}: ${c[0]}`);
const file = (name: string) => new File(['x'], name);

beforeEach(() => {
  vi.clearAllMocks();
  api.sftpList.mockResolvedValue({
    success: true,
    currentPath: '/home/u',
    files: [{ name: 'a', path: '/home/u/a', isDir: false }],
  });
});
afterEach(() => vi.useRealTimers());

describe('useSftp', () => {
  test('the first listing asks for "." and shows where the service started; going up lists the parent', async () => {
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.loading).toBe(false));
    expect(api.sftpList).toHaveBeenCalledWith('ssh1', '.');
    expect(result.current.listing.currentPath).toBe('/home/u');
    expect(result.current.listing.pathInput).toBe('/home/u');
    act(() => result.current.listing.handleGoUp());
    expect(api.sftpList).toHaveBeenLastCalledWith('ssh1', '/home');
  });

  test('a failed listing keeps the files and shows the error; a connection without an id lists nothing', async () => {
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.files).toHaveLength(1));
    api.sftpList.mockResolvedValueOnce({ success: false });
    await act(() => result.current.listing.loadDirectory('/nope'));
    expect(result.current.listing.error).toBe('Failed to list remote directory');
    expect(result.current.listing.files).toHaveLength(1);
    expect(result.current.listing.pathInput).toBe('/home/u');
    api.sftpList.mockClear();
    const none = renderHook(() => useSftp({ type: 'ssh' }));
    expect(none.result.current.listing.loading).toBe(true);
    expect(api.sftpList).not.toHaveBeenCalled();
  });

  test.each([
    [
      'a listing',
      { success: true, currentPath: '/home/u', files: [{ name: 'home', path: '/home/u/home', isDir: false }] },
    ],
    ['a failure', { success: false, error: 'gone' }],
  ])('%s answering the first request after a later one was shown changes nothing', async (_what, late) => {
    let answerFirst: (reply: unknown) => void = () => {};
    api.sftpList.mockReturnValueOnce(new Promise((resolve) => (answerFirst = resolve))).mockResolvedValueOnce({
      success: true,
      currentPath: '/srv',
      files: [{ name: 'x', path: '/srv/x', isDir: false }],
    });
    const { result } = renderHook(() => useSftp(connection));
    await act(() => result.current.listing.loadDirectory('/srv'));
    expect(result.current.listing.currentPath).toBe('/srv');
    await act(async () => answerFirst(late));
    expect(result.current.listing.currentPath).toBe('/srv');
    expect(result.current.listing.pathInput).toBe('/srv');
    expect(result.current.listing.files.map((f) => f.name)).toEqual(['x']);
    expect(result.current.listing.error).toBeNull();
    expect(result.current.listing.loading).toBe(false);
  });

  test('an upload batch reports the failed file, counts the rest and relists the folder the user is in', async () => {
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.loading).toBe(false));
    api.sftpUpload
      .mockResolvedValueOnce({ success: true })
      .mockResolvedValueOnce({ success: false, error: 'disk full' })
      .mockResolvedValueOnce({ success: true });
    api.sftpList.mockClear();
    await act(() => result.current.transfers.uploadFileList([file('1.txt'), file('2.txt'), file('3.txt')], '/home/u'));
    expect(toasts()).toEqual(['error: Upload failed for 2.txt: disk full', 'success: Uploaded 2 file(s) to /home/u']);
    expect(api.sftpList).toHaveBeenCalledWith('ssh1', '/home/u');
    expect(result.current.transfers.activeTransfer).toBeNull();
    // Into another folder: no relist.
    api.sftpList.mockClear();
    api.sftpUpload.mockResolvedValue({ success: true });
    await act(() => result.current.transfers.uploadFileList([file('x')], '/home/u/sub'));
    expect(api.sftpList).not.toHaveBeenCalled();
  });

  test.each([
    ['cancelled', ['info: Transfer cancelled', 'info: Upload cancelled by user']],
    ['done', ['info: The transfer had already finished before it could be cancelled']],
  ])(
    'cancel aborts the batch and stops the transfer on the service (it ended %s); no count',
    async (status, expected) => {
      api.sftpCancelTransfer.mockResolvedValue({ success: true, status });
      const { result } = renderHook(() => useSftp(connection));
      await waitFor(() => expect(result.current.listing.loading).toBe(false));
      api.sftpUpload.mockResolvedValueOnce({ success: true }).mockImplementationOnce(
        (_id: string, _dir: string, _f: File, signal: AbortSignal) =>
          new Promise((_resolve, reject) => {
            signal.addEventListener('abort', () => reject(Object.assign(new Error('Aborted'), { name: 'AbortError' })));
          }),
      );
      let batch: Promise<void> = Promise.resolve();
      act(() => {
        batch = result.current.transfers.uploadFileList([file('1'), file('2'), file('3')], '/home/u');
      });
      await waitFor(() => expect(result.current.transfers.activeTransfer?.currentIndex).toBe(2));
      act(() => result.current.transfers.handleCancelTransfer());
      await act(() => batch);
      await waitFor(() => expect(toasts()).toEqual(expected));
      expect(api.sftpUpload).toHaveBeenCalledTimes(2);
      // The service is told which transfer to stop: the id the second upload carried.
      const id = api.sftpUpload.mock.calls[1][5] as string;
      expect(id).toMatch(/^up_\d+_[0-9a-z]{5}$/);
      expect(api.sftpCancelTransfer).toHaveBeenCalledWith(id);
    },
  );

  test("a page upload's bar moves while the page hands the file over, then while the service writes it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.loading).toBe(false));
    let finish: (v: unknown) => void = () => {};
    let progress: (percent: number, loaded: number, total: number) => void = () => {};
    api.sftpUpload.mockImplementation(
      (_c: string, _d: string, _f: File, _s: AbortSignal, onProgress: typeof progress) =>
        new Promise((resolve) => {
          progress = onProgress;
          finish = resolve;
        }),
    );
    api.getSftpTransferProgress
      .mockResolvedValueOnce({ status: 'not_found' })
      .mockResolvedValue({ status: 'running', percent: 50, transferredBytes: 500, totalBytes: 1000 });
    const big = new File([new Uint8Array(1000)], 'big.bin');
    let batch: Promise<void> = Promise.resolve();
    act(() => {
      batch = result.current.transfers.uploadFileList([big], '/home/u');
    });
    act(() => progress(40, 440, 1100));
    expect(result.current.transfers.activeTransfer).toMatchObject({
      percent: 20,
      transferredBytes: 200,
      totalBytes: 1000,
    });
    act(() => progress(100, 1100, 1100));
    expect(result.current.transfers.activeTransfer).toMatchObject({ percent: 50 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250); // the service has not registered it yet
    });
    expect(result.current.transfers.activeTransfer).toMatchObject({ percent: 50 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250);
    });
    expect(result.current.transfers.activeTransfer).toMatchObject({ percent: 75, transferredBytes: 750 });
    await act(async () => {
      finish({ success: true });
      await batch;
    });
    expect(result.current.transfers.activeTransfer).toBeNull();
  });

  test('host uploads poll progress every 250 ms; replies after the file finished are dropped', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.loading).toBe(false));
    let finish: (v: unknown) => void = () => {};
    api.sftpUploadPath.mockImplementation(
      () =>
        new Promise((resolve) => {
          finish = resolve;
        }),
    );
    let lateReply: (v: unknown) => void = () => {};
    api.getSftpTransferProgress
      .mockResolvedValueOnce({ status: 'not_found' })
      .mockResolvedValueOnce({
        status: 'running',
        percent: 40,
        transferredBytes: 40,
        totalBytes: 100,
        currentFile: 'inner.bin',
      })
      .mockImplementationOnce(
        () =>
          new Promise((resolve) => {
            lateReply = resolve;
          }),
      );
    let batch: Promise<void> = Promise.resolve();
    act(() => {
      batch = result.current.transfers.uploadNativePathList(['/local/dir/folder'], '/home/u');
    });
    const id = api.sftpUploadPath.mock.calls[0][4] as string;
    expect(id).toMatch(/^up_\d+_[0-9a-z]{5}$/);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250);
    });
    expect(result.current.transfers.activeTransfer).toMatchObject({ percent: 0, currentName: 'folder' });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250);
    });
    expect(result.current.transfers.activeTransfer).toMatchObject({
      percent: 40,
      currentName: 'inner.bin',
      totalBytes: 100,
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(250);
    }); // a third poll is on its way
    await act(async () => {
      finish({ success: true });
      await batch;
    });
    lateReply({ status: 'running', percent: 10, transferredBytes: 10, totalBytes: 100 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(result.current.transfers.activeTransfer).toBeNull();
    expect(api.getSftpTransferProgress).toHaveBeenCalledTimes(3);
    expect(toasts()).toEqual(['success: Uploaded 1 item(s) to /home/u']);
  });

  test('delete asks first, then deletes and relists the folder it was chosen in', async () => {
    const { result } = renderHook(() => useSftp(connection));
    await waitFor(() => expect(result.current.listing.loading).toBe(false));
    act(() => result.current.listing.handleDelete({ name: 'logs', path: '/home/u/logs', isDir: true }));
    const request = ui.showConfirm.mock.calls[0][0];
    expect(request).toMatchObject({
      title: 'Delete Folder',
      itemName: '/home/u/logs',
      confirmLabel: 'Delete Permanently',
      isDanger: true,
    });
    expect(api.sftpDelete).not.toHaveBeenCalled();
    api.sftpDelete.mockResolvedValue({ success: true });
    await act(() => request.onConfirm());
    expect(api.sftpDelete).toHaveBeenCalledWith('ssh1', '/home/u/logs', true);
    expect(toasts()).toEqual(['success: Deleted logs']);
  });
});
