import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { TextContextMenu } from './TextContextMenu';
import {
  copyToastText,
  formatJson,
  hasOwnMenu,
  insertText,
  isEditableTarget,
  isSelectableArea,
  keyHintPrefix,
  menuPosition,
  removeSelection,
  transformText,
} from './textOps';

afterEach(() => vi.restoreAllMocks());

describe('text transforms', () => {
  test.each([
    ['upper, nothing selected', ' Mixed Case ', 3, 3, 'upper', ' MIXED CASE ', 12, 12],
    ['upper, a selection', 'select name', 7, 11, 'upper', 'select NAME', 7, 11],
    ['lower, a selection', 'ABC DEF', 0, 3, 'lower', 'abc DEF', 0, 3],
    ['trim, nothing selected', '  a b  ', 0, 0, 'trim', 'a b', 3, 3],
    ['trim, only the selection', 'x=  7  ;', 2, 7, 'trim', 'x=7;', 2, 3],
  ] as const)('%s', (_n, value, s, e, mode, out, os, oe) => {
    expect(transformText(value, s, e, mode)).toEqual({ value: out, selStart: os, selEnd: oe });
  });

  test.each([
    ['cut the middle', () => removeSelection('abcdef', 2, 4), { value: 'abef', selStart: 2, selEnd: 2 }],
    ['paste over a selection', () => insertText('abcdef', 1, 3, 'XY'), { value: 'aXYdef', selStart: 3, selEnd: 3 }],
    ['paste at a caret', () => insertText('abc', 1, 1, '-'), { value: 'a-bc', selStart: 2, selEnd: 2 }],
    [
      'paste without a caret goes to the end',
      () => insertText('abc', null, null, '!'),
      { value: 'abc!', selStart: 4, selEnd: 4 },
    ],
  ])('%s', (_n, run, expected) => expect(run()).toEqual(expected));

  test('format JSON', () => {
    expect(formatJson(' {"a":[1,2]} ')).toEqual({ ok: true, value: '{\n  "a": [\n    1,\n    2\n  ]\n}' });
    const bad = formatJson('{a:1}');
    expect(bad.ok).toBe(false);
    expect(bad.ok ? '' : bad.message).not.toBe('');
  });

  test.each([
    ['x'.repeat(30), 'Copied 30 chars'],
    ['0123456789', 'Copied "0123456789..."'],
    ['abcdefghijklmnopqrst', 'Copied "abcdefghijklmno..."'],
  ])('copy toast for %j', (text, toast) => expect(copyToastText(text)).toBe(toast));

  test.each([
    [100, 100, 1024, 768, { left: 100, top: 100 }],
    [1000, 700, 1024, 768, { left: 824, top: 583 }],
  ])('placement at (%i, %i) in %ix%i', (x, y, w, h, expected) => expect(menuPosition(x, y, w, h)).toEqual(expected));

  test.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', '⌘'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Ctrl+'],
  ])('key hints for %s', (ua, prefix) => expect(keyHintPrefix(ua)).toBe(prefix));
});

describe('target classification', () => {
  document.body.innerHTML = `
    <input id="text" /><input id="email" type="email" /><input id="check" type="checkbox" />
    <input id="submit" type="submit" /><textarea id="area"></textarea>
    <div contenteditable="true"><b id="inEditable">x</b></div>
    <div class="cm-editor"><span id="inCm">q</span></div><div class="xterm"><span id="inTerm">$</span></div>
    <pre><span id="inPre">code</span></pre><div data-selectable="true"><i id="inSel">v</i></div><p id="plain">p</p>`;
  const el = (id: string) => document.getElementById(id);
  test.each([
    ['text', true, false, false],
    ['email', true, false, false],
    ['check', false, false, false],
    ['submit', false, false, false],
    ['area', true, false, false],
    ['inEditable', true, false, false],
    ['inCm', false, false, true],
    ['inTerm', false, false, true],
    ['inPre', false, true, false],
    ['inSel', false, true, false],
    ['plain', false, false, false],
  ])('%s', (id, editable, selectable, own) => {
    expect([isEditableTarget(el(id)), isSelectableArea(el(id)), hasOwnMenu(el(id))]).toEqual([
      editable,
      selectable,
      own,
    ]);
  });
});

function ControlledField({ initial = '', onValue }: { initial?: string; onValue?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <input
        aria-label="host"
        value={value}
        onChange={(e) => {
          setValue(e.target.value);
          onValue?.(e.target.value);
        }}
      />
      <span data-testid="state">{value}</span>
    </>
  );
}

function openOn(el: Element) {
  return fireEvent.contextMenu(el, { clientX: 10, clientY: 10 });
}

describe('TextContextMenu', () => {
  test('acts on a React-controlled field through its own value path', () => {
    const seen = vi.fn();
    render(
      <>
        <ControlledField initial="hello world" onValue={seen} />
        <TextContextMenu />
      </>,
    );
    const input = screen.getByLabelText('host') as HTMLInputElement;
    input.setSelectionRange(6, 11);
    openOn(input);
    fireEvent.click(screen.getByRole('menuitem', { name: /UPPERCASE/ }));
    expect(screen.getByTestId('state')).toHaveTextContent('hello WORLD');
    expect(seen).toHaveBeenLastCalledWith('hello WORLD');
    expect([input.selectionStart, input.selectionEnd]).toEqual([6, 11]);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test('invalid JSON leaves the field alone and says why', () => {
    const toasts: string[] = [];
    const on = (e: Event) => toasts.push((e as CustomEvent).detail.message);
    window.addEventListener('zorva-toast', on);
    render(
      <>
        <ControlledField initial="{oops" />
        <TextContextMenu />
      </>,
    );
    openOn(screen.getByLabelText('host'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Format JSON/ }));
    window.removeEventListener('zorva-toast', on);
    expect(screen.getByTestId('state')).toHaveTextContent('{oops');
    expect(toasts[0]).toMatch(/^Invalid JSON: .+/);
  });

  test('items shown and enabled follow the target', () => {
    render(
      <>
        <ControlledField initial="abc" />
        <pre data-testid="code">SELECT 1</pre>
        <TextContextMenu />
      </>,
    );
    openOn(screen.getByLabelText('host'));
    const names = () =>
      screen
        .getAllByRole('menuitem')
        .map((i) => `${i.textContent}${i.getAttribute('aria-disabled') === 'true' ? ' (off)' : ''}`);
    expect(names()).toEqual([
      'CutCtrl+X (off)',
      'CopyCtrl+C',
      'PasteCtrl+V',
      'Clear Field',
      'UPPERCASE',
      'lowercase',
      'Trim Spaces',
      'Format JSON',
      'Select AllCtrl+A',
    ]);
    // The drawn keys are the item's shortcut, not part of its name.
    expect(screen.getByRole('menuitem', { name: 'Select All' })).toHaveAttribute(
      'aria-keyshortcuts',
      'Control+A Meta+A',
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    openOn(screen.getByTestId('code'));
    expect(names()).toEqual(['CutCtrl+X (off)', 'CopyCtrl+C (off)', 'Select AllCtrl+A']);
  });

  test('opening closes every other menu; another menu opening closes this one', () => {
    const closes = vi.fn();
    window.addEventListener('close-context-menus', closes);
    render(
      <>
        <ControlledField />
        <TextContextMenu />
      </>,
    );
    openOn(screen.getByLabelText('host'));
    expect(closes).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('menu')).toBeInTheDocument();
    act(() => void window.dispatchEvent(new Event('close-context-menus')));
    expect(screen.queryByRole('menu')).toBeNull();
    window.removeEventListener('close-context-menus', closes);
  });

  test.each([
    ['plain text without a selection', '<p data-testid="t">row</p>'],
    ['inside the SQL editor', '<div class="cm-editor"><div data-testid="t" contenteditable="true">x</div></div>'],
    ['inside the terminal', '<div class="xterm"><textarea data-testid="t"></textarea></div>'],
  ])('leaves the event alone %s', (_n, html) => {
    render(
      <>
        <div dangerouslySetInnerHTML={{ __html: html }} />
        <TextContextMenu />
      </>,
    );
    const notPrevented = openOn(screen.getByTestId('t'));
    expect(notPrevented).toBe(true);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test('a handled right-click elsewhere is left alone; a click outside closes', () => {
    render(
      <>
        <ControlledField />
        <TextContextMenu />
      </>,
    );
    const input = screen.getByLabelText('host');
    input.addEventListener('contextmenu', (e) => e.preventDefault(), { capture: false });
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    ev.preventDefault();
    act(() => void input.dispatchEvent(ev));
    expect(screen.queryByRole('menu')).toBeNull();
    openOn(input);
    fireEvent.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test('paste without clipboard permission reports it; copy reports the amount', async () => {
    const toasts: string[] = [];
    const on = (e: Event) => toasts.push((e as CustomEvent).detail.message);
    window.addEventListener('zorva-toast', on);
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: {
        readText: vi.fn(async () => {
          throw new DOMException('denied', 'NotAllowedError');
        }),
        writeText,
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <>
        <ControlledField initial={'x'.repeat(30)} />
        <TextContextMenu />
      </>,
    );
    const input = screen.getByLabelText('host') as HTMLInputElement;
    openOn(input);
    await act(async () => {
      fireEvent.click(screen.getByRole('menuitem', { name: /Paste/ }));
    });
    input.setSelectionRange(0, 30);
    openOn(input);
    await act(async () => {
      fireEvent.click(screen.getByRole('menuitem', { name: /Copy/ }));
    });
    window.removeEventListener('zorva-toast', on);
    expect(toasts).toEqual(['Paste requires clipboard permission', 'Copied 30 chars']);
    expect(writeText).toHaveBeenCalledWith('x'.repeat(30));
  });
});
