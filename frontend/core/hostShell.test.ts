import { afterEach, describe, expect, test, vi } from 'vitest';
import { event, getCurrentWindow, invokeHost, isHostRuntime } from './hostShell';
import { backendApi } from './api';
import { installFakeHost } from './testing/fakeHost';

const w = window as unknown as Record<string, unknown>;
const GLOBALS = ['__ZORVA_HOST__', '__ZORVA_INTERNALS__', '__ZORVA__', '__ZORVA_IPC__'];
afterEach(() => GLOBALS.forEach((g) => delete w[g]));

describe('isHostRuntime', () => {
  const throwing = () => {
    throw new Error('x');
  };
  test.each<[string, Record<string, unknown>, boolean]>([
    ['nothing injected', {}, false],
    ['flag true', { __ZORVA_HOST__: true }, true],
    ['flag false wins over injected globals', { __ZORVA_HOST__: false, __ZORVA_INTERNALS__: {}, __ZORVA__: {} }, false],
    ['flag function answering true', { __ZORVA_HOST__: () => 1 }, true],
    ['flag function answering false wins over globals', { __ZORVA_HOST__: () => 0, __ZORVA_IPC__: () => {} }, false],
    ['throwing flag function', { __ZORVA_HOST__: throwing }, true],
    ['internals object only', { __ZORVA_INTERNALS__: {} }, true],
    ['public API object only', { __ZORVA__: {} }, true],
    ['IPC function only', { __ZORVA_IPC__: () => {} }, true],
    ['flag of another type falls to the shell check', { __ZORVA_HOST__: 'yes' }, true],
    ['empty flag of another type', { __ZORVA_HOST__: 0 }, false],
  ])('%s', (_name, globals, expected) => {
    Object.assign(w, globals);
    expect(isHostRuntime()).toBe(expected);
  });

  test('a throwing global getter answers false', () => {
    Object.defineProperty(window, '__ZORVA_HOST__', {
      configurable: true,
      get: () => {
        throw new Error('boom');
      },
    });
    expect(isHostRuntime()).toBe(false);
  });
});

describe('invokeHost', () => {
  test('outside the host: null at once, nothing sent or logged, in both forms', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(invokeHost('read_file_native', { filePath: '/x' })).resolves.toBeNull();
    await expect(invokeHost('check_for_update', {}, { reportErrors: true })).resolves.toBeNull();
    await expect(backendApi.pickSaveFileNative('a.sql')).resolves.toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  test('inside the host: the command, its arguments and its result', async () => {
    const host = installFakeHost({ read_file_native: () => 'QUJD' });
    await expect(backendApi.readFileNative('/tmp/a')).resolves.toBe('QUJD');
    expect(host.commands()).toEqual([{ cmd: 'read_file_native', args: { filePath: '/tmp/a' } }]);
  });

  test('a failure: one warning naming the command, never the arguments; null in the usual form', async () => {
    installFakeHost({
      store_credential_secure: () => {
        throw 'Keyring locked';
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(backendApi.storeCredentialSecure('c1', 's3cret-pw')).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    const logged = warn.mock.calls[0].map(String).join(' ');
    expect(logged).toContain('store_credential_secure');
    expect(logged).toContain('Keyring locked');
    expect(logged).not.toContain('s3cret-pw');
  });

  test.each([
    ['installUpdate', () => backendApi.installUpdate(), 'install_update'],
    ['checkForUpdate', () => backendApi.checkForUpdate(), 'check_for_update'],
    ['openDetachedWindow', () => backendApi.openDetachedWindow('tab win', 't', '/'), 'open_detached_window'],
    ['writeFileContentNative', () => backendApi.writeFileContentNative('/ro/a', 'x'), 'write_file_content_native'],
    ['saveFileNative', () => backendApi.saveFileNative('/ro/a', 'QQ=='), 'save_file_native'],
  ])('%s rejects with the host text and warns once', async (_n, call, cmd) => {
    installFakeHost({
      [cmd]: () => {
        throw 'No update available';
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(call()).rejects.toThrow(new Error('No update available'));
    expect(warn).toHaveBeenCalledTimes(1);
  });

  test('an unknown command resolves null in the usual form', async () => {
    installFakeHost({});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(backendApi.takePendingOpenFile()).resolves.toBeNull();
  });
});

describe('host members send the host command arguments', () => {
  test.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    [
      'taskbar 42.6',
      () => backendApi.setTaskbarProgress(42.6),
      'set_taskbar_progress',
      { progress: 43, status: 'normal' },
    ],
    [
      'taskbar cleared',
      () => backendApi.setTaskbarProgress(null, 'none'),
      'set_taskbar_progress',
      { progress: null, status: 'none' },
    ],
    [
      'taskbar error',
      () => backendApi.setTaskbarProgress(99.5, 'error'),
      'set_taskbar_progress',
      { progress: 100, status: 'error' },
    ],
    [
      'open-file dialog, no filter',
      () => backendApi.pickOpenFileNative(),
      'pick_open_file_native',
      { filterExtensions: [] },
    ],
    [
      'open-file dialog, sqlite',
      () => backendApi.pickOpenFileNative(['db', 'sqlite']),
      'pick_open_file_native',
      { filterExtensions: ['db', 'sqlite'] },
    ],
    ['save dialog', () => backendApi.pickSaveFileNative('r.sql'), 'pick_save_file_native', { defaultName: 'r.sql' }],
    [
      'write text',
      () => backendApi.writeFileContentNative('/a', 'x'),
      'write_file_content_native',
      { filePath: '/a', content: 'x' },
    ],
    [
      'write bytes',
      () => backendApi.saveFileNative('/a', 'QQ=='),
      'save_file_native',
      { filePath: '/a', base64Content: 'QQ==' },
    ],
    ['credential get', () => backendApi.getCredentialSecure('c1'), 'get_credential_secure', { connId: 'c1' }],
    ['credential delete', () => backendApi.deleteCredentialSecure('c1'), 'delete_credential_secure', { connId: 'c1' }],
    [
      'notification',
      () => backendApi.sendNativeNotification('T', 'B'),
      'send_native_notification',
      { title: 'T', body: 'B' },
    ],
    [
      'pop-out',
      () => backendApi.openDetachedWindow('tab_win_1', 'T', '/?tabId=a'),
      'open_detached_window',
      { label: 'tab_win_1', title: 'T', url: '/?tabId=a' },
    ],
    ['pending file', () => backendApi.takePendingOpenFile(), 'take_pending_open_file', {}],
    [
      'tray',
      () => backendApi.updateTrayConnections([{ id: 'a', name: 'A' }]),
      'update_tray_connections',
      { connections: [{ id: 'a', name: 'A' }] },
    ],
  ])('%s', async (_n, call, cmd, args) => {
    const host = installFakeHost({ [cmd]: () => null });
    await call();
    expect(host.commands()).toEqual([{ cmd, args }]);
  });
});

describe('shell client events', () => {
  test('listen delivers host events until unlistened', async () => {
    const host = installFakeHost();
    const got: unknown[] = [];
    const unlisten = await event.listen<string>('tray:quick-connect', (e) => got.push(e.payload));
    host.emit('tray:quick-connect', 'c1');
    unlisten();
    unlisten();
    host.emit('tray:quick-connect', 'c2');
    expect(got).toEqual(['c1']);
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1);
  });

  test('once fires a single time; drag events are mapped', async () => {
    const host = installFakeHost();
    const got: unknown[] = [];
    await event.once('menu:new-query', (e) => got.push(e.event));
    host.emit('menu:new-query');
    host.emit('menu:new-query');
    const drops: unknown[] = [];
    const off = await getCurrentWindow().onDragDropEvent((e) => drops.push(e));
    host.emit('window:drag-drop', { paths: ['/a.sql'], position: { x: 1, y: 2 } });
    host.emit('window:drag-leave', {});
    off();
    expect(got).toEqual(['menu:new-query']);
    expect(drops).toEqual([{ type: 'drop', paths: ['/a.sql'], position: { x: 1, y: 2 } }, { type: 'leave' }]);
    expect(host.listenerCount('window:drag-drop')).toBe(0);
  });

  test('listen outside the host rejects', async () => {
    await expect(event.listen('menu:new-query', () => {})).rejects.toBeDefined();
  });
});
