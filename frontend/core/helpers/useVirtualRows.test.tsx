import { act, render, screen } from '@testing-library/react';
import { useRef } from 'react';
import { expect, test } from 'vitest';
import { useVirtualRows } from './virtualRows';

function List({ count }: { count: number }) {
  const ref = useRef<HTMLDivElement>(null);
  const v = useVirtualRows({ totalCount: count, rowHeight: 20, containerRef: ref });
  return (
    <div ref={ref} data-testid="box">
      <span data-testid="window">{`${v.startIndex}-${v.endIndex} top ${v.topSpacerHeight} bottom ${v.bottomSpacerHeight}`}</span>
    </div>
  );
}

const frame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

test('follows the container scroll, sampled once per animation frame', async () => {
  render(<List count={1000} />);
  const box = screen.getByTestId('box');
  const win = () => screen.getByTestId('window').textContent;
  expect(win()).toBe('0-38 top 0 bottom 19240'); // viewport 600 until measured, overscan 8
  box.scrollTop = 200;
  box.dispatchEvent(new Event('scroll'));
  box.scrollTop = 400;
  box.dispatchEvent(new Event('scroll'));
  expect(win()).toBe('0-38 top 0 bottom 19240');
  await frame();
  expect(win()).toBe('12-58 top 240 bottom 18840');
});

test('short lists render every row', () => {
  render(<List count={40} />);
  expect(screen.getByTestId('window').textContent).toBe('0-40 top 0 bottom 0');
});
