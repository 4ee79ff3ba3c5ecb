import { act, fireEvent, render, screen } from '@testing-library/react';
import { Suspense, useState } from 'react';
import { describe, expect, test } from 'vitest';
import { preloadablePanel } from './panels';

/** A panel with state of its own, to tell a kept panel from one mounted anew. */
function Counter({ label }: { label: string }) {
  const [n, setN] = useState(0);
  return (
    <button type="button" onClick={() => setN(n + 1)}>
      {label} {n}
    </button>
  );
}

const slot = (Panel: ReturnType<typeof preloadablePanel<{ label: string }>>, label: string) => (
  <Suspense fallback={<span>waiting</span>}>
    <Panel label={label} />
  </Suspense>
);

describe('preloadablePanel', () => {
  test('a panel whose code was preloaded is drawn in the render that opens it, without a fallback', async () => {
    let loads = 0;
    const Panel = preloadablePanel(async () => {
      loads++;
      return { default: Counter };
    });
    await Panel.preload();
    await Panel.preload();
    render(slot(Panel, 'first'));
    // No awaiting here: the content must be there right after the render.
    expect(screen.getByRole('button').textContent).toBe('first 0');
    expect(screen.queryByText('waiting')).toBeNull();
    expect(loads).toBe(1);
  });

  test('a panel opened before its code arrives shows it once loaded and keeps its state after', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const Panel = preloadablePanel(async () => {
      await gate;
      return { default: Counter };
    });
    const { rerender } = render(slot(Panel, 'early'));
    expect(screen.getByText('waiting')).toBeTruthy();
    await act(async () => release());
    await screen.findByText('early 0');
    fireEvent.click(screen.getByRole('button'));
    rerender(slot(Panel, 'early'));
    expect(screen.getByRole('button').textContent).toBe('early 1');
    // A second tab of the same kind, opened now, is drawn at once.
    render(slot(Panel, 'second'));
    expect(screen.getByText('second 0')).toBeTruthy();
  });

  test('a failed load is tried again by the next use', async () => {
    let tries = 0;
    const Panel = preloadablePanel(async () => {
      if (++tries === 1) throw new Error('dropped');
      return { default: Counter };
    });
    await expect(Panel.preload()).rejects.toThrow('dropped');
    await Panel.preload();
    render(slot(Panel, 'again'));
    expect(screen.getByText('again 0')).toBeTruthy();
  });
});
