import { useRef } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useMenuKeys } from './menuKeys';

function Menu({ onPick, onClose }: { onPick: (name: string) => void; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(box, onClose);
  return (
    <div ref={box} role="menu" onKeyDown={onKeyDown}>
      {['Copy', 'Open Details'].map((name) => (
        <button key={name} type="button" role="menuitem" tabIndex={-1} onClick={() => onPick(name)}>
          {name}
        </button>
      ))}
    </div>
  );
}

describe('useMenuKeys', () => {
  const seen: string[] = [];
  const underneath = (e: KeyboardEvent) => seen.push(e.key);
  afterEach(() => {
    window.removeEventListener('keydown', underneath);
    seen.length = 0;
  });

  // A grid under the menu listens on the window: Enter there would start editing its cell.
  it.each(['Enter', ' '])('%j chooses the focused item once, and what lies under the menu never sees it', (key) => {
    window.addEventListener('keydown', underneath);
    const onPick = vi.fn();
    render(<Menu onPick={onPick} onClose={vi.fn()} />);
    expect(screen.getByRole('menuitem', { name: 'Copy' })).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key });
    expect(onPick.mock.calls).toEqual([['Open Details']]);
    expect(seen).toEqual([]);
  });

  it('leaves other keys to the page', () => {
    window.addEventListener('keydown', underneath);
    const onPick = vi.fn();
    render(<Menu onPick={onPick} onClose={vi.fn()} />);
    fireEvent.keyDown(document.activeElement!, { key: 'x' });
    expect(onPick).not.toHaveBeenCalled();
    expect(seen).toEqual(['x']);
  });
});
