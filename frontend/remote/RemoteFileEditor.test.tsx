import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { EditorView } from '@codemirror/view';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({ sftpRead: vi.fn(), sftpWrite: vi.fn() }));
const ui = vi.hoisted(() => ({ showToast: vi.fn(), showConfirm: vi.fn() }));
vi.mock('../core/api', () => ({ backendApi: api }));
vi.mock('../core/ui', () => ui);

import { RemoteFileEditor } from './RemoteFileEditor';
import { fromEditorText, lineBreakOf, toEditorText } from './sftpModel';

// jsdom has no layout: CodeMirror measures text ranges.
if (!Range.prototype.getClientRects) Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
if (!Range.prototype.getBoundingClientRect) Range.prototype.getBoundingClientRect = () => new DOMRect();

beforeEach(() => {
  vi.clearAllMocks();
  api.sftpWrite.mockResolvedValue({ success: true });
});

async function editAndSave(content: string, insert: string): Promise<string> {
  api.sftpRead.mockResolvedValue({ success: true, content });
  const { container, unmount } = render(
    <RemoteFileEditor connection={{ id: 'c1', type: 'ssh' }} filePath="/srv/app.conf" theme="light" />,
  );
  await waitFor(() => expect(container.querySelector('.cm-content')).not.toBeNull());
  const view = EditorView.findFromDOM(container.querySelector('.cm-editor') as HTMLElement)!;
  act(() => view.dispatch({ changes: { from: 0, insert } }));
  fireEvent.click(screen.getByTitle('Save changes to server (⌘S)'));
  await waitFor(() => expect(api.sftpWrite).toHaveBeenCalled());
  unmount();
  return api.sftpWrite.mock.calls[0][2] as string;
}

describe('remote editor line breaks', () => {
  test.each([
    ['CRLF with a final break', 'a=1\r\nb=2\r\n'],
    ['CRLF without a final break', 'a=1\r\nb=2'],
    ['LF without a final break', 'a=1\nb=2'],
    ['old Mac CR', 'a=1\rb=2\r'],
    ['one line, no break', 'a=1'],
  ])('a save keeps the file’s line breaks: %s', async (_name, content) => {
    expect(await editAndSave(content, '# x' + lineBreakOf(content).replace(/\r\n?/, '\n'))).toBe(
      '# x' + lineBreakOf(content) + content,
    );
  });

  test('the pure rules round-trip', () => {
    for (const content of ['', '\r\n', 'x\r\n\r\ny', 'x\n']) {
      expect(fromEditorText(toEditorText(content), lineBreakOf(content))).toBe(content);
    }
  });
});
