import { describe, expect, test } from 'vitest';
import {
  childPath,
  downloadTarget,
  entryIconKind,
  filterEntries,
  formatRemoteSize,
  localDisplayName,
  makeTransferId,
  pageUploadProgress,
  parentPath,
  remoteFileName,
  resizeMessage,
  sessionAddress,
  splitWidthFor,
} from './sftpModel';

describe('remote paths', () => {
  test.each([
    ['/home/u', '/home'],
    ['/home', '/'],
    ['/', null],
    ['', null],
    ['/a//b/', '/a'],
  ])('up from %j lists %j', (from, up) => expect(parentPath(from)).toBe(up));

  test.each([
    ['/', 'x', '/x'],
    ['/home/u', 'new dir', '/home/u/new dir'],
    ['/home/u', 'a/b', '/home/u/a/b'],
  ])('child of %j named %j is %j', (dir, name, path) => expect(childPath(dir, name)).toBe(path));

  test.each([
    ['/etc/hosts', 'hosts'],
    ['/srv/dir/', '/srv/dir/'],
    ['plain', 'plain'],
  ])('file name of %j is %j', (path, name) => expect(remoteFileName(path)).toBe(name));

  test.each([
    ['/home/me/report.pdf', 'report.pdf'],
    ['C:\\Users\\me\\data.csv', 'data.csv'],
    ['/mixed/dir\\inner.txt', 'inner.txt'],
    ['/trailing/', '/trailing/'],
  ])('a dropped %j shows as %j', (path, name) => expect(localDisplayName(path)).toBe(name));
});

describe('sizes', () => {
  test.each([
    [0, '0 B'],
    [undefined, '0 B'],
    [1000, '1000 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [20 * 1024 * 1024, '20 MB'],
    [1024 ** 4, '1 TB'],
    [1024 ** 5, '1024 TB'],
  ])('%j bytes read %j', (bytes, text) => expect(formatRemoteSize(bytes)).toBe(text));
});

describe('filter', () => {
  const files = ['Read Me.txt', 'notes', 'ME.md'].map((name) => ({ name, path: `/${name}`, isDir: false }));
  test.each([
    ['', ['Read Me.txt', 'notes', 'ME.md']],
    ['   ', ['Read Me.txt', 'notes', 'ME.md']],
    ['me', ['Read Me.txt', 'ME.md']],
    [' me', ['Read Me.txt']],
    ['zzz', []],
  ])('%j keeps %j', (filter, names) => expect(filterEntries(files, filter).map((f) => f.name)).toEqual(names));
});

describe('transfers and downloads', () => {
  test('transfer ids carry the kind, the time and five base-36 characters', () => {
    expect(makeTransferId('up', 1700000000000, () => 0.999)).toBe('up_1700000000000_zzzzz');
    expect(makeTransferId('dl')).toMatch(/^dl_\d{13}_[0-9a-z]{5}$/);
    const ids = new Set(Array.from({ length: 200 }, () => makeTransferId('up', 1)));
    expect(ids.size).toBeGreaterThan(190);
  });

  test.each([
    [
      { name: 'backup', isDir: true },
      { name: 'backup.zip', ext: 'zip' },
    ],
    [
      { name: 'Makefile', isDir: false },
      { name: 'Makefile', ext: 'bin' },
    ],
    [
      { name: 'odd.', isDir: false },
      { name: 'odd.', ext: 'bin' },
    ],
    [
      { name: 'dump.sql.gz', isDir: false },
      { name: 'dump.sql.gz', ext: 'gz' },
    ],
  ])('%j is offered as %j', (entry, target) => expect(downloadTarget(entry)).toEqual(target));

  // A 200 MB file: the request is a little larger than the file (the form's fields and boundaries).
  const MB200 = 200 * 1024 * 1024;
  const request = MB200 + 420;
  test.each([
    ['nothing sent yet', 0, 0, 0, 0, 0],
    ['half handed to the service', request / 2, request, 0, 25, MB200 / 4],
    ['handed over whole, nothing written yet', request, request, 0, 50, MB200 / 2],
    ['handed over, half written', request, request, MB200 / 2, 75, (MB200 * 3) / 4],
    ['one byte short of the end', request, request, MB200 - 1, 99, MB200 - 1],
    ['both legs whole', request, request, MB200, 100, MB200],
    ['counts past the totals stay at the end', request * 2, request, MB200 * 2, 100, MB200],
  ])('a page upload, %s', (_, handed, handedTotal, written, percent, bytes) => {
    expect(pageUploadProgress(MB200, handed, handedTotal, written)).toEqual({
      percent,
      transferredBytes: Math.floor(bytes),
      totalBytes: MB200,
    });
  });

  test('an empty file waits at 0 until the service says it is done', () => {
    expect(pageUploadProgress(0, 180, 180, 0)).toEqual({ percent: 50, transferredBytes: 0, totalBytes: 0 });
  });

  test.each([
    [{ name: 'src', isDir: true }, 'folder'],
    [{ name: 'q.SQL', isDir: false }, 'code'],
    [{ name: 'sh', isDir: false }, 'code'],
    [{ name: 'photo.png', isDir: false }, 'file'],
  ])('%j gets the %j icon', (entry, kind) => expect(entryIconKind(entry)).toBe(kind));
});

describe('terminal', () => {
  test('the session address falls back to the database fields and port 22', () => {
    expect(sessionAddress({ user: 'u', host: 'h' })).toEqual({ user: 'u', host: 'h', port: 22 });
    expect(sessionAddress({ user: 'u', host: 'h', sshUsername: 'su', sshHost: 'sh', sshPort: 2222 })).toEqual({
      user: 'su',
      host: 'sh',
      port: 2222,
    });
  });
  test('the resize message is the exact text the service reads', () => {
    expect(resizeMessage(120, 40)).toBe('{"type":"resize","cols":120,"rows":40}');
  });
  test.each([
    [500, 0, 1000, 500],
    [100, 0, 1000, 240],
    [900, 0, 1000, 700],
    [400, 0, 500, 240],
    [350, 100, 1000, 250],
  ])('splitter at x=%j (panel left %j, width %j) gives %j', (x, left, width, result) =>
    expect(splitWidthFor(x, left, width)).toBe(result),
  );
});
