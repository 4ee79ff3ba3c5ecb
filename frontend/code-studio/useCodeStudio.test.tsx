import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../core/testing/fakeHost';
import { PASCAL_SAMPLE } from './samples';
import {
  AUTOSAVE_DELAY_MS,
  LARGE_TEXT_ANALYSIS_DELAY_MS,
  decodeUtf8,
  renameForLanguage,
  saveExtension,
  withClosed,
  withSnapshot,
  type CodeFile,
  type CodeSnapshot,
} from './codeFiles';
import { useCodeStudio } from './useCodeStudio';

const SESSION = 'zorva_code_studio_session_v3';
const HISTORY = 'zorva_code_studio_history_v3';
const CLOSED = 'zorva_code_studio_recently_closed_v3';

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');
const file = (id: string, content: string, name = `${id}.txt`): CodeFile => ({
  id,
  name,
  content,
  language: 'text',
  isDirty: false,
});

let toasts: { message: string; type: string }[];
const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);

beforeEach(() => {
  toasts = [];
  window.addEventListener('zorva-toast', onToast);
});
afterEach(() => {
  window.removeEventListener('zorva-toast', onToast);
  vi.useRealTimers();
});

describe('start', () => {
  test('first start: the Pascal demo, active and clean, and the session written at once', () => {
    const { result } = renderHook(() => useCodeStudio());
    expect(result.current.files).toEqual([
      { id: 'file_1', name: 'EvaluatorDemo.pas', content: PASCAL_SAMPLE, language: 'pascal', isDirty: false },
    ]);
    expect(result.current.activeFileId).toBe('file_1');
    expect(stored(SESSION)).toMatchObject({
      files: [{ id: 'file_1' }],
      activeFileId: 'file_1',
      updatedAt: expect.any(Number),
    });
    expect(result.current.evalResult?.issues).toEqual([]);
  });

  test.each([
    ['broken JSON', '{"files": [', true],
    ['an empty file list', '{"files": [], "activeFileId": "x"}', false],
    ['files that are not files', '{"files": [1, null, {"id": 3}]}', false],
    ['not an object', '"text"', false],
  ])('a stored session with %s falls back to the demo file', (_name, text, logged) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(SESSION, text);
    localStorage.setItem(HISTORY, '{broken');
    localStorage.setItem(CLOSED, '[{"id": 5}]');
    const { result } = renderHook(() => useCodeStudio());
    expect(result.current.files.map((f) => f.name)).toEqual(['EvaluatorDemo.pas']);
    expect(result.current.history.snapshots).toEqual([]);
    expect(result.current.tabs.recentlyClosed).toEqual([]);
    expect(error.mock.calls.some((c) => c[0] === 'Failed restoring Code Studio session:')).toBe(logged);
  });

  test('a stored session comes back (a repeated id once); an unknown active id activates the first file', () => {
    localStorage.setItem(
      SESSION,
      JSON.stringify({
        files: [file('a', 'A'), { ...file('b', 'B'), filePath: '/tmp/b.txt' }, file('a', 'again')],
        activeFileId: 'zzz',
      }),
    );
    const { result } = renderHook(() => useCodeStudio());
    expect(result.current.files.map((f) => f.id)).toEqual(['a', 'b']);
    expect(result.current.files[1].filePath).toBe('/tmp/b.txt');
    expect(result.current.activeFile?.id).toBe('a');
  });

  test('a panel given a file works on it alone and leaves the stored session alone', () => {
    localStorage.setItem(SESSION, JSON.stringify({ files: [file('a', 'A')], activeFileId: 'a' }));
    const { result } = renderHook(() => useCodeStudio({ name: 'q.sql', content: 'SELECT 1' }));
    expect(result.current.files).toMatchObject([
      { name: 'q.sql', content: 'SELECT 1', language: 'sql', isDirty: false },
    ]);
    act(() => result.current.edit.handleContentChange('SELECT 2'));
    expect(stored(SESSION).files).toEqual([file('a', 'A')]);
  });
});

describe('snapshots', () => {
  test('typing within the pause gives one auto snapshot 2500 ms after the last keystroke, none when unchanged', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useCodeStudio());
    for (const text of ['a', 'ab', 'abc']) {
      act(() => result.current.edit.handleContentChange(text));
      act(() => vi.advanceTimersByTime(1000));
    }
    expect(result.current.history.snapshots).toEqual([]);
    act(() => vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1000));
    expect(result.current.history.snapshots.map((s) => [s.content, s.reason])).toEqual([['abc', 'auto']]);
    expect(stored(HISTORY)).toHaveLength(1);
    // Same text again: no new snapshot.
    act(() => result.current.edit.handleContentChange('abc'));
    act(() => vi.advanceTimersByTime(AUTOSAVE_DELAY_MS));
    expect(result.current.history.snapshots).toHaveLength(1);
    expect(result.current.files[0].isDirty).toBe(true);
  });

  test('the snapshot refers to the file and text of the last change even after switching files', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useCodeStudio());
    const first = result.current.activeFileId;
    act(() => result.current.edit.handleContentChange('edited first'));
    act(() => result.current.tabs.handleAddFile());
    act(() => vi.advanceTimersByTime(AUTOSAVE_DELAY_MS));
    expect(result.current.history.snapshots[0]).toMatchObject({ fileId: first, content: 'edited first' });
  });

  test('the history keeps 100 entries and replaces an older entry of the same file, text and reason', () => {
    let list: CodeSnapshot[] = [];
    for (let k = 0; k < 101; k++) list = withSnapshot(list, file('f', `v${k}`), 'format', k);
    expect(list).toHaveLength(100);
    expect(list[0].content).toBe('v100');
    expect(list[99].content).toBe('v1');
    const again = withSnapshot(list, file('f', 'v50'), 'format', 200);
    expect(again.filter((s) => s.content === 'v50')).toHaveLength(1);
    expect(again[0]).toMatchObject({ content: 'v50', timestamp: 200, linesCount: 1 });
    expect(withSnapshot(list, file('f', ''), 'close', 1)).toBe(list);
    expect(again[0].id).toMatch(/^snap_200_[0-9a-z]{1,4}$/);
  });

  test('the recently closed list keeps 25 entries without repeats of id or text', () => {
    let list: CodeFile[] = [];
    for (let k = 0; k < 30; k++) list = withClosed(list, file(`f${k}`, `t${k}`));
    expect(list).toHaveLength(25);
    expect(list[0].id).toBe('f29');
    expect(
      withClosed(list, file('x', 't28'))
        .map((f) => f.id)
        .slice(0, 3),
    ).toEqual(['x', 'f29', 'f27']);
  });
});

describe('operations', () => {
  test('closing the only tab leaves an empty Untitled-1.pas; the closed file goes to history and the closed list', () => {
    const { result } = renderHook(() => useCodeStudio());
    const stop = vi.fn();
    act(() => result.current.tabs.handleCloseFile('file_1', { stopPropagation: stop }));
    expect(stop).toHaveBeenCalled();
    expect(result.current.files).toMatchObject([{ name: 'Untitled-1.pas', content: '', language: 'pascal' }]);
    expect(result.current.activeFileId).toBe(result.current.files[0].id);
    expect(result.current.tabs.recentlyClosed[0].name).toBe('EvaluatorDemo.pas');
    expect(result.current.history.snapshots[0]).toMatchObject({ reason: 'close', name: 'EvaluatorDemo.pas' });
    expect(stored(CLOSED)[0].name).toBe('EvaluatorDemo.pas');
    // An empty file closed goes to the closed list only.
    act(() => result.current.tabs.handleCloseFile(result.current.files[0].id));
    expect(result.current.history.snapshots).toHaveLength(1);
    expect(result.current.tabs.recentlyClosed.map((f) => f.name)).toEqual(['Untitled-1.pas', 'EvaluatorDemo.pas']);
  });

  test('new scratch files are numbered by the open count; closing the active file activates the first', () => {
    const { result } = renderHook(() => useCodeStudio());
    act(() => result.current.tabs.handleAddFile());
    act(() => result.current.tabs.handleAddFile());
    expect(result.current.files.map((f) => f.name)).toEqual(['EvaluatorDemo.pas', 'Untitled-2.pas', 'Untitled-3.pas']);
    act(() => result.current.tabs.handleAddFile());
    expect(result.current.activeFile?.name).toBe('Untitled-4.pas');
    expect(result.current.activeFile?.content).toBe(PASCAL_SAMPLE);
    act(() => result.current.tabs.handleCloseFile(result.current.activeFileId));
    expect(result.current.activeFile?.name).toBe('EvaluatorDemo.pas');
    act(() => result.current.tabs.handleAddFile());
    expect(result.current.activeFile?.name).toBe('Untitled-4.pas');
  });

  test('restoring: recently closed keeps path and shrinks the list; snapshots overwrite (dirty) or open a clean tab', () => {
    localStorage.setItem(
      SESSION,
      JSON.stringify({
        files: [{ ...file('a', 'A', 'main.go'), language: 'go', filePath: '/w/main.go' }, file('b', 'B')],
        activeFileId: 'a',
      }),
    );
    const { result } = renderHook(() => useCodeStudio());
    act(() => result.current.tabs.handleCloseFile('a'));
    act(() => result.current.tabs.handleRestoreRecentlyClosed());
    expect(result.current.activeFile).toMatchObject({ name: 'main.go', filePath: '/w/main.go', isDirty: false });
    expect(result.current.activeFile?.id).not.toBe('a');
    expect(result.current.tabs.recentlyClosed).toEqual([]);
    expect(toasts.at(-1)).toMatchObject({ message: 'Restored tab: main.go', type: 'success' });
    act(() => result.current.tabs.handleRestoreRecentlyClosed());
    expect(toasts.at(-1)).toMatchObject({ message: 'No recently closed tabs to restore', type: 'info' });

    const snap = result.current.history.snapshots[0];
    act(() => result.current.edit.handleLanguageChange('python'));
    expect(result.current.activeFile?.name).toBe('main.py');
    act(() => result.current.edit.handleContentChange('print(1)'));
    act(() => result.current.history.handleRestoreSnapshot(snap));
    expect(result.current.activeFile).toMatchObject({ content: 'A', language: 'go', name: 'main.go', isDirty: true });
    act(() => result.current.history.handleRestoreSnapshot(snap, true));
    expect(result.current.activeFile).toMatchObject({ content: 'A', name: 'main.go', isDirty: false });
    expect(toasts.at(-1)?.message).toBe('Restored main.go to new tab');
    act(() => result.current.history.handleClearHistory());
    expect(result.current.history.snapshots).toEqual([]);
    expect(localStorage.getItem(HISTORY)).toBeNull();
  });

  test('re-indenting keeps the text before it as a format snapshot', () => {
    localStorage.setItem(
      SESSION,
      JSON.stringify({ files: [{ ...file('j', '{"a":1}'), language: 'json' }], activeFileId: 'j' }),
    );
    const { result } = renderHook(() => useCodeStudio());
    act(() => result.current.edit.handleFixIndentation('4spaces'));
    expect(result.current.activeFile?.content).toBe('{\n    "a": 1\n}');
    expect(result.current.history.snapshots[0]).toMatchObject({ reason: 'format', content: '{"a":1}' });
    expect(toasts.at(-1)).toMatchObject({ message: 'Code formatted with 4 Spaces', type: 'success' });
  });

  test('Run: JSON is validated into the console, other languages re-analysed with the issues tab', async () => {
    localStorage.setItem(
      SESSION,
      JSON.stringify({
        files: [
          { ...file('j', '[1,2,3]'), language: 'json' },
          { ...file('s', 'SELECT (', 'q.sql'), language: 'sql' },
        ],
        activeFileId: 'j',
      }),
    );
    const { result } = renderHook(() => useCodeStudio());
    const drawer = vi.fn();
    await act(() => result.current.run.handleRunScript(drawer));
    expect(result.current.run.consoleOutput?.logs[0].text).toBe('Valid JSON structure with 3 top-level keys.');
    expect(drawer.mock.calls).toEqual([['output']]);
    act(() => result.current.setActiveFileId('s'));
    await act(() => result.current.run.handleRunScript(drawer));
    expect(drawer.mock.calls.at(-1)).toEqual(['issues']);
    expect(toasts.at(-1)).toMatchObject({ message: 'Analyzed q.sql structure', type: 'info' });
    expect(result.current.run.consoleOutput?.logs[0].text).toMatch(/^Valid JSON/); // run output belongs to the panel
    expect(result.current.run.isRunning).toBe(false);
  });

  test('a full store: the session write fails, is logged once, and the panel keeps working from memory', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = renderHook(() => useCodeStudio());
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => result.current.edit.handleContentChange('x'.repeat(10)));
    act(() => result.current.edit.handleContentChange('y'.repeat(10)));
    expect(result.current.activeFile?.content).toBe('yyyyyyyyyy');
    expect(error.mock.calls.filter((c) => c[0] === 'Error saving Code Studio session to localStorage:')).toHaveLength(
      1,
    );
    setItem.mockRestore();
  });
});

describe('files from the computer', () => {
  let host: FakeHost | undefined;
  afterEach(() => host?.uninstall());

  const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));

  test('a host file opens by its name with its language and path; the BOM is dropped and UTF-8 read', async () => {
    const bytes = [0xef, 0xbb, 0xbf, ...new TextEncoder().encode("SELECT 'café';")];
    host = installFakeHost({
      pick_open_file_native: () => 'C:\\Users\\me\\query.sql',
      read_file_native: () => b64(bytes),
    });
    const { result } = renderHook(() => useCodeStudio());
    await act(() => result.current.disk.handleOpenFile());
    expect(result.current.activeFile).toMatchObject({
      name: 'query.sql',
      language: 'sql',
      content: "SELECT 'café';",
      filePath: 'C:\\Users\\me\\query.sql',
      isDirty: false,
    });
    expect(result.current.history.snapshots[0]).toMatchObject({ reason: 'auto', name: 'query.sql' });
    expect(toasts.at(-1)?.message).toBe('Opened query.sql');
    expect(stored(SESSION).files[1].filePath).toBe('C:\\Users\\me\\query.sql');
  });

  test('a file that is not UTF-8 opens with replacement characters and a warning', async () => {
    host = installFakeHost({
      pick_open_file_native: () => '/data/latin1.txt',
      read_file_native: () => b64([0x63, 0x61, 0x66, 0xe9]),
    });
    const { result } = renderHook(() => useCodeStudio());
    await act(() => result.current.disk.handleOpenFile());
    expect(result.current.activeFile?.content).toBe('caf\uFFFD');
    expect(toasts).toContainEqual(
      expect.objectContaining({ type: 'warning', message: expect.stringContaining('latin1.txt is not valid UTF-8') }),
    );
  });

  test('a cancelled host dialog opens nothing and shows no chooser; a failed read falls back to the chooser', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    host = installFakeHost({ pick_open_file_native: () => null });
    // The chooser is "cancelled" at once.
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      this.dispatchEvent(new Event('cancel'));
    });
    const { result } = renderHook(() => useCodeStudio());
    await act(() => result.current.disk.handleOpenFile());
    expect(click).not.toHaveBeenCalled();
    expect(result.current.files).toHaveLength(1);
    host.handle('pick_open_file_native', () => '/x/a.txt');
    host.handle('read_file_native', () => {
      throw 'permission denied';
    });
    await act(() => result.current.disk.handleOpenFile());
    expect(click).toHaveBeenCalledTimes(1);
    expect(result.current.files).toHaveLength(1);
  });

  test('saving: cancel changes nothing; a failed host write keeps the file dirty and says why', async () => {
    host = installFakeHost({ pick_save_file_native: () => null });
    const errors: string[] = [];
    const onError = (e: Event) => errors.push((e as CustomEvent).detail.message);
    window.addEventListener('zorva-error', onError);
    const { result } = renderHook(() => useCodeStudio());
    act(() => result.current.edit.handleContentChange('edited'));
    await act(() => result.current.disk.handleSaveFile());
    expect(result.current.activeFile?.isDirty).toBe(true);
    expect(host.commands().find((c) => c.cmd === 'pick_save_file_native')?.args).toEqual({
      defaultName: 'EvaluatorDemo.pas',
    });

    vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.handle('pick_save_file_native', () => '/home/me/demo.pas');
    host.handle('write_file_content_native', () => {
      throw 'disk full';
    });
    await act(() => result.current.disk.handleSaveFile());
    expect(errors).toEqual(['Failed to save file: disk full']);
    expect(result.current.activeFile).toMatchObject({ name: 'EvaluatorDemo.pas', isDirty: true });

    host.handle('write_file_content_native', () => null);
    await act(() => result.current.disk.handleSaveFile());
    expect(result.current.activeFile).toMatchObject({
      name: 'demo.pas',
      filePath: '/home/me/demo.pas',
      isDirty: false,
    });
    expect(toasts.at(-1)?.message).toBe('Saved demo.pas');
    window.removeEventListener('zorva-error', onError);
  });

  test('too large a file is refused with a clear message', async () => {
    host = installFakeHost({
      pick_open_file_native: () => '/big.log',
      read_file_native: () => btoa('x'.repeat(21 * 1024 * 1024)),
    });
    const { result } = renderHook(() => useCodeStudio());
    await act(() => result.current.disk.handleOpenFile());
    expect(result.current.files).toHaveLength(1);
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: expect.stringContaining('too large') });
  });
});

describe('pure helpers', () => {
  test.each([
    ['main.go', 'python', 'main.py'],
    ['Makefile', 'python', 'Makefile'],
    ['a.b.c', 'json', 'a.b.json'],
    ['main.go', 'dockerfile', 'main.dockerfile'],
    ['x.sql', 'php', 'x.txt'],
  ])('renameForLanguage(%s, %s) → %s', (name, lang, expected) => {
    expect(renameForLanguage(name, lang)).toBe(expected);
  });

  test.each([
    ['main.py', 'python', 'py'],
    ['notes.log', 'text', 'log'],
    ['CMakeLists.txt', 'cmake', 'txt'],
    ['Dockerfile', 'dockerfile', ''],
    ['Untitled-1.pas', 'sql', 'sql'],
    ['x.php', 'php', 'txt'],
  ])('a save of %s (%s) suggests the extension %j', (name, lang, ext) => {
    expect(saveExtension(name, lang)).toBe(ext);
  });

  test('decodeUtf8 drops a BOM and flags invalid bytes', () => {
    expect(decodeUtf8(new Uint8Array([0xef, 0xbb, 0xbf, 0x41]))).toEqual({ text: 'A', valid: true });
    expect(decodeUtf8(new Uint8Array([0xff, 0x41]))).toEqual({ text: '\uFFFDA', valid: false });
  });
});

describe('a 5 MB file', () => {
  test('opens, is analysed once typing pauses, and the panel keeps working when the store refuses the session', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const big = 'let x = (1);\n'.repeat(400_000); // 5.2 MB
    const { result } = renderHook(() => useCodeStudio());
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      _key: string,
      value: string,
    ) {
      if (value.length > 4_000_000) throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => result.current.edit.handleContentChange(big));
    expect(result.current.activeFile?.content.length).toBe(big.length);
    expect(result.current.evalResult?.metrics.totalLines).not.toBe(400_001); // not yet analysed
    act(() => vi.advanceTimersByTime(LARGE_TEXT_ANALYSIS_DELAY_MS));
    expect(result.current.evalResult?.metrics.totalLines).toBe(400_001);
    expect(result.current.evalResult?.valid).toBe(true);
    act(() => result.current.edit.handleContentChange('small again'));
    expect(result.current.evalResult?.metrics.totalLines).toBe(1);
    setItem.mockRestore();
  });
});
