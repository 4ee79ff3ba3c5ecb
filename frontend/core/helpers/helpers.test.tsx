import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { computeVirtualWindow } from './virtualRows';
import { fileNameOfPath, pickSaveTarget, suggestedFileName } from './saveTarget';
import { toBase64, toBytes } from './bytes';
import { notifyDesktop } from './notifyDesktop';
import { useWindowDragDrop } from './useWindowDragDrop';
import { DeleteConfirmDialog } from './DeleteConfirmDialog';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { hashPin } from '../pin/store';
import { PinVerificationModal } from '../pin/PinVerificationModal';

const w = window as unknown as Record<string, unknown>;
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete w.showSaveFilePicker;
});

describe('computeVirtualWindow', () => {
  test.each([
    [
      '40 rows: everything, inactive',
      { totalCount: 40, rowHeight: 27, overscan: 10, scrollTop: 270, viewportHeight: 540 },
      {
        startIndex: 0,
        endIndex: 40,
        topSpacerHeight: 0,
        bottomSpacerHeight: 0,
        totalHeight: 1080,
        isVirtualActive: false,
      },
    ],
    [
      '41 rows, scrolled 10 rows',
      { totalCount: 41, rowHeight: 27, overscan: 10, scrollTop: 270, viewportHeight: 540 },
      {
        startIndex: 0,
        endIndex: 40,
        topSpacerHeight: 0,
        bottomSpacerHeight: 27,
        totalHeight: 1107,
        isVirtualActive: true,
      },
    ],
    [
      'middle of a long list',
      { totalCount: 10000, rowHeight: 28, overscan: 8, scrollTop: 28 * 500 + 5, viewportHeight: 600 },
      {
        startIndex: 492,
        endIndex: 530,
        topSpacerHeight: 492 * 28,
        bottomSpacerHeight: (10000 - 530) * 28,
        totalHeight: 280000,
        isVirtualActive: true,
      },
    ],
    [
      'bottom of the list',
      { totalCount: 100, rowHeight: 28, overscan: 8, scrollTop: 100 * 28 - 560, viewportHeight: 560 },
      {
        startIndex: 72,
        endIndex: 100,
        topSpacerHeight: 72 * 28,
        bottomSpacerHeight: 0,
        totalHeight: 2800,
        isVirtualActive: true,
      },
    ],
    [
      'offset left from a longer list',
      { totalCount: 50, rowHeight: 20, overscan: 5, scrollTop: 99999, viewportHeight: 200 },
      {
        startIndex: 35,
        endIndex: 50,
        topSpacerHeight: 700,
        bottomSpacerHeight: 0,
        totalHeight: 1000,
        isVirtualActive: true,
      },
    ],
    [
      'empty list',
      { totalCount: 0, rowHeight: 28, overscan: 8, scrollTop: 0, viewportHeight: 600 },
      { startIndex: 0, endIndex: 0, topSpacerHeight: 0, bottomSpacerHeight: 0, totalHeight: 0, isVirtualActive: false },
    ],
  ])('%s', (_n, input, expected) => {
    expect(computeVirtualWindow(input)).toEqual(expected);
  });
});

describe('file names', () => {
  test.each([
    ['Report.SQL', '.sql', 'Report.SQL'],
    ['r', 'sql', 'r.sql'],
    ['data.json.bak', 'json', 'data.json.bak.json'],
    ['shop_schema', 'pdf', 'shop_schema.pdf'],
  ])('suggested for (%s, %s) is %s', (name, ext, expected) => expect(suggestedFileName(name, ext)).toBe(expected));

  test.each([
    ['C:\\x\\a.sql', 'a.sql'],
    ['/home/u/b.csv', 'b.csv'],
    ['/home/u/', 'fallback.sql'],
    ['plain.txt', 'plain.txt'],
  ])('the file name of %s is %s', (path, expected) => expect(fileNameOfPath(path, 'fallback.sql')).toBe(expected));
});

describe('byte conversions', () => {
  const utf8 = (s: string) => [...new TextEncoder().encode(s)];
  test.each<[string | Uint8Array, number[], string]>([
    ['SGVsbG8=', utf8('Hello'), 'SGVsbG8='],
    ['SGVsbG8', utf8('Hello'), 'SGVsbG8'],
    ['héllo wörld!', utf8('héllo wörld!'), btoa(String.fromCharCode(...utf8('héllo wörld!')))],
    [new Uint8Array([0, 255, 10]), [0, 255, 10], 'AP8K'],
  ])('%j', (input, bytes, b64) => {
    expect([...toBytes(input)]).toEqual(bytes);
    expect(toBase64(input)).toBe(b64);
  });
});

describe('pickSaveTarget', () => {
  let host: FakeHost | undefined;
  afterEach(() => host?.uninstall());

  test('inside the host: native dialog, bare file name, host writers; a failed write rejects', async () => {
    host = installFakeHost({
      pick_save_file_native: () => 'C:\\x\\a.sql',
      write_file_content_native: () => null,
      save_file_native: () => {
        throw 'Failed to write file: Permission denied';
      },
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const target = await pickSaveTarget('a', 'sql');
    expect(target).toMatchObject({ filename: 'a.sql', filePath: 'C:\\x\\a.sql' });
    await target!.writeText('SELECT 1;');
    await expect(target!.writeBinary(new Uint8Array([1, 2]))).rejects.toThrow('Permission denied');
    expect(host.commands()).toEqual([
      { cmd: 'pick_save_file_native', args: { defaultName: 'a.sql' } },
      { cmd: 'write_file_content_native', args: { filePath: 'C:\\x\\a.sql', content: 'SELECT 1;' } },
      { cmd: 'save_file_native', args: { filePath: 'C:\\x\\a.sql', base64Content: 'AQI=' } },
    ]);
  });

  test('inside the host: a cancelled dialog returns null and tries nothing else', async () => {
    host = installFakeHost({ pick_save_file_native: () => null });
    const picker = vi.fn();
    w.showSaveFilePicker = picker;
    await expect(pickSaveTarget('a', 'sql')).resolves.toBeNull();
    expect(picker).not.toHaveBeenCalled();
  });

  test('browser picker: file type, writers through a writable stream; cancel returns null', async () => {
    const written: unknown[] = [];
    const picker = vi.fn(async () => ({
      name: 'picked.csv',
      createWritable: async () => ({
        write: async (d: unknown) => {
          written.push(d);
        },
        close: async () => {},
      }),
    }));
    w.showSaveFilePicker = picker;
    const target = await pickSaveTarget('rows', 'csv', 'text/csv');
    expect(picker).toHaveBeenCalledWith({
      suggestedName: 'rows.csv',
      types: [{ description: 'CSV File (*.csv)', accept: { 'text/csv': ['.csv'] } }],
    });
    expect(target!.filename).toBe('picked.csv');
    expect(target!.filePath).toBeUndefined();
    await target!.writeText('a,b');
    await target!.writeBinary('AQI=');
    expect(written[0]).toBe('a,b');
    expect([...(written[1] as Uint8Array)]).toEqual([1, 2]);

    w.showSaveFilePicker = vi.fn(async () => {
      throw new DOMException('cancelled', 'AbortError');
    });
    await expect(pickSaveTarget('rows', 'csv')).resolves.toBeNull();
  });

  test('download fallback (no picker, or a picker that fails): a link with the name; address released after 1 s', async () => {
    w.showSaveFilePicker = vi.fn(async () => {
      throw new TypeError('not allowed');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const create = vi.fn(() => 'blob:zorva/1');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    vi.useFakeTimers();
    const target = await pickSaveTarget('report', '.json', 'application/json');
    expect(target!.filename).toBe('report.json');
    await target!.writeText('{}');
    expect(clicks).toEqual(['report.json']);
    expect((create.mock.calls[0] as unknown as [Blob])[0].type).toBe('application/json');
    expect(document.querySelector('a[download]')).toBeNull();
    vi.advanceTimersByTime(999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:zorva/1');
  });
});

describe('notifyDesktop', () => {
  let notes: string[];
  beforeEach(() => {
    notes = [];
  });
  function fakeNotification(permission: NotificationPermission, answer: NotificationPermission = permission) {
    const N = vi.fn(function (this: unknown, title: string, opts: { body: string }) {
      notes.push(`${title}|${opts.body}`);
    });
    Object.assign(N, { permission, requestPermission: vi.fn(async () => answer) });
    vi.stubGlobal('Notification', N);
    return N as unknown as { requestPermission: ReturnType<typeof vi.fn> };
  }
  afterEach(() => vi.unstubAllGlobals());

  test.each<[NotificationPermission, NotificationPermission, string[], boolean]>([
    ['granted', 'granted', ['Done|Query finished'], false],
    ['default', 'granted', ['Done|Query finished'], true],
    ['default', 'denied', [], true],
    ['denied', 'denied', [], false],
  ])('browser permission %s (answer %s)', async (permission, answer, expected, asked) => {
    const N = fakeNotification(permission, answer);
    await notifyDesktop('Done', 'Query finished');
    expect(notes).toEqual(expected);
    expect(N.requestPermission.mock.calls.length > 0).toBe(asked);
  });

  test('inside the host it goes to the host and never rejects', async () => {
    const host = installFakeHost({
      send_native_notification: () => {
        throw 'no daemon';
      },
    });
    const N = fakeNotification('granted');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(notifyDesktop('T', 'B')).resolves.toBeUndefined();
    expect(host.commands()).toEqual([{ cmd: 'send_native_notification', args: { title: 'T', body: 'B' } }]);
    expect(N.requestPermission).not.toHaveBeenCalled();
    host.uninstall();
  });
});

describe('DeleteConfirmDialog', () => {
  function renderDialog(props: Partial<Parameters<typeof DeleteConfirmDialog>[0]> = {}) {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(
      <DeleteConfirmDialog
        isOpen
        title="Delete Connection"
        itemName="prod-db"
        onConfirm={onConfirm}
        onClose={onClose}
        {...props}
      />,
    );
    return { onConfirm, onClose };
  }

  test('without PIN protection: confirms at once and does not close itself', () => {
    const { onConfirm, onClose } = renderDialog();
    expect(screen.getByRole('dialog')).toHaveTextContent('Are you sure you want to permanently delete the connection:');
    fireEvent.click(screen.getByText('Delete'));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  test('with PIN protection: asks for the PIN with the action described', async () => {
    localStorage.setItem('zorva_security_pin_hash', await hashPin('1234', 1000));
    localStorage.setItem('zorva_user_profile', '{"isPinEnabled":true}');
    const asked: unknown[] = [];
    const on = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('zorva-request-pin', on);
    const { onConfirm } = renderDialog({ itemType: 'table' });
    fireEvent.click(screen.getByText('Delete'));
    window.removeEventListener('zorva-request-pin', on);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(asked).toMatchObject([
      { title: 'Authorize: Delete Connection', actionDescription: 'Delete Connection on table "prod-db"' },
    ]);
  });

  test('Escape while the PIN dialog is open leaves both open', async () => {
    localStorage.setItem('zorva_security_pin_hash', await hashPin('1234', 1000));
    localStorage.setItem('zorva_user_profile', '{"isPinEnabled":true}');
    const { onClose } = renderDialog();
    render(<PinVerificationModal />);
    fireEvent.click(screen.getByText('Delete'));
    await screen.findByText('Enter Security PIN');
    fireEvent.keyDown(screen.getByPlaceholderText('••••'), { key: 'Escape' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText('Enter Security PIN')).toBeInTheDocument();
  });

  test('Escape and the backdrop close it even while loading; buttons are disabled then', () => {
    const { onClose, onConfirm } = renderDialog({ isLoading: true, itemName: 'x'.repeat(130) });
    expect(screen.getByTestId('delete-item').textContent).toBe('x'.repeat(120) + '...');
    expect(screen.getByText('Deleting...').closest('button')).toBeDisabled();
    expect(screen.getByText('Cancel')).toBeDisabled();
    act(() => void fireEvent.keyDown(window, { key: 'Escape' }));
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
  });
});

describe('useWindowDragDrop', () => {
  test('one subscription per user, fed to the latest handler and released on unmount, even before it answered', async () => {
    const host = installFakeHost();
    try {
      const seen: string[] = [];
      const view = renderHook(({ tag }) => useWindowDragDrop((e) => seen.push(`${tag}:${e.type}`)), {
        initialProps: { tag: 'first' },
        wrapper: StrictMode,
      });
      await act(async () => {});
      expect(host.listenerCount('window:drag-drop')).toBe(1);
      view.rerender({ tag: 'second' });
      host.emit('window:drag-drop', { paths: ['/a.sql'] });
      expect(seen).toEqual(['second:drop']);
      view.unmount();
      expect(host.listenerCount('window:drag-drop')).toBe(0);

      // Gone before the host answered the subscription: it is released when the answer comes.
      const early = renderHook(() => useWindowDragDrop(() => seen.push('late')));
      early.unmount();
      await act(async () => {});
      expect(host.listenerCount('window:drag-drop')).toBe(0);
      host.emit('window:drag-drop', { paths: ['/b.sql'] });
      expect(seen).toEqual(['second:drop']);
    } finally {
      host.uninstall();
    }
  });
});
