import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { useTreeKeyboard } from './treeKeyboard';

afterEach(cleanup);

function Tree({ onOpen, onMenu }: { onOpen: (name: string) => void; onMenu: (name: string) => void }) {
  const keys = useTreeKeyboard('Connections');
  const [open, setOpen] = useState(false);
  const row = (name: string, extra: Record<string, unknown>) => (
    <div
      role="treeitem"
      aria-label={name}
      aria-selected={false}
      tabIndex={-1}
      data-tree-key={name}
      onDoubleClick={() => onOpen(name)}
      onContextMenu={() => onMenu(name)}
      {...extra}
    />
  );
  return (
    <>
      <button type="button">before</button>
      <div {...keys} data-testid="tree">
        <div
          role="treeitem"
          aria-label="local"
          aria-expanded={open}
          aria-selected={false}
          tabIndex={-1}
          data-tree-key="local"
        >
          <button type="button" tabIndex={-1} data-tree-toggle onClick={() => setOpen((o) => !o)}>
            chevron
          </button>
        </div>
        {open && row('users', { 'data-tree-parent': 'local' })}
        {open && row('orders', { 'data-tree-parent': 'local' })}
        {row('remote', {})}
        <div
          role="treeitem"
          aria-label="daily"
          aria-selected={false}
          tabIndex={-1}
          data-tree-key="daily"
          data-tree-enter="click"
          data-tree-target="child"
        >
          <div onClick={() => onOpen('daily (inner)')} onContextMenu={() => onMenu('daily (inner)')} />
        </div>
      </div>
    </>
  );
}

describe('tree keyboard', () => {
  it('is one tab stop; arrows walk, open and close; Enter opens; Shift+F10 and the menu key open the menu', () => {
    const onOpen = vi.fn();
    const onMenu = vi.fn();
    render(<Tree onOpen={onOpen} onMenu={onMenu} />);
    const tree = screen.getByTestId('tree');
    expect(tree.getAttribute('role')).toBe('tree');
    expect(tree.tabIndex).toBe(0);
    fireEvent.focus(tree);
    const at = () => document.activeElement?.getAttribute('aria-label');
    expect(at()).toBe('local');
    // Focus on a row takes the tree out of the tab order, so Shift+Tab leaves it.
    expect(tree.tabIndex).toBe(-1);

    const key = (k: string, shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: k, shiftKey });
    key('ArrowDown');
    expect(at()).toBe('remote');
    key('ArrowUp');
    key('ArrowRight');
    expect(screen.getByLabelText('local').getAttribute('aria-expanded')).toBe('true');
    expect(at()).toBe('local');
    key('ArrowRight');
    expect(at()).toBe('users');
    key('End');
    expect(at()).toBe('daily');
    key('ArrowUp');
    expect(at()).toBe('remote');
    key('ArrowUp');
    expect(at()).toBe('orders');
    key('ArrowLeft');
    expect(at()).toBe('local');
    key('ArrowLeft');
    expect(screen.queryByLabelText('users')).toBeNull();

    key('ArrowDown');
    key('Enter');
    expect(onOpen).toHaveBeenCalledWith('remote');
    key('F10', true);
    key('ContextMenu');
    expect(onMenu.mock.calls).toEqual([['remote'], ['remote']]);
    // A plain F10 is not the tree's.
    key('F10');
    expect(onMenu).toHaveBeenCalledTimes(2);
    // A row wrapping the element that owns its clicks hands them to it.
    key('ArrowDown');
    key('Enter');
    key('ContextMenu');
    expect(onOpen).toHaveBeenLastCalledWith('daily (inner)');
    expect(onMenu).toHaveBeenLastCalledWith('daily (inner)');
  });
});
