import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { useVirtualRows } from './virtualRows';

function List({ count }: { count: number }) {
  const v = useVirtualRows({ totalCount: count, rowHeight: 20 });
  return (
    <div ref={v.ref} data-testid="box">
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

/** A list that, like the grids, shows a loading state without its scrolling container first. */
function LoadingList({ ready, count }: { ready: boolean; count: number }) {
  const win = useVirtualRows({ totalCount: count, rowHeight: 20, overscan: 2 });
  if (!ready) return <div>Loading...</div>;
  return (
    <div ref={win.ref} data-testid="scroller">
      {Array.from({ length: win.endIndex - win.startIndex }, (_, i) => (
        <div key={win.startIndex + i}>row {win.startIndex + i}</div>
      ))}
    </div>
  );
}

describe('a container that is not there from the start', () => {
  const scrollTo = async (el: HTMLElement, top: number) => {
    el.scrollTop = top;
    fireEvent.scroll(el);
    await frame();
  };

  test.each([
    ['drawn from the start', [true]],
    ['drawn after a loading state', [false, true]],
    ['drawn again after a second loading state', [true, false, true]],
  ])('%s: the rows scrolled to are drawn', async (_name, states) => {
    const view = render(<LoadingList ready={states[0]} count={1000} />);
    for (const ready of states.slice(1)) view.rerender(<LoadingList ready={ready} count={1000} />);
    const scroller = screen.getByTestId('scroller');
    expect(screen.queryByText('row 500')).toBeNull();
    await scrollTo(scroller, 500 * 20);
    expect(screen.getByText('row 500')).toBeInTheDocument();
    await scrollTo(scroller, 999 * 20);
    expect(screen.getByText('row 999')).toBeInTheDocument();
  });
});

function PagedList({ page, count }: { page: number; count: number }) {
  const win = useVirtualRows({ totalCount: count, rowHeight: 20, overscan: 2, listKey: page });
  return (
    <div ref={win.ref} data-testid="pager">
      {Array.from({ length: win.endIndex - win.startIndex }, (_, i) => (
        <div key={win.startIndex + i}>{`p${page} row ${win.startIndex + i}`}</div>
      ))}
    </div>
  );
}

test('another list in the same element starts at its top; the same list keeps its place', async () => {
  const view = render(<PagedList page={3} count={50} />);
  const pager = screen.getByTestId('pager');
  pager.scrollTop = 49 * 20;
  fireEvent.scroll(pager);
  await frame();
  expect(screen.getByText('p3 row 49')).toBeInTheDocument();
  view.rerender(<PagedList page={3} count={60} />);
  expect(pager.scrollTop).toBe(49 * 20);
  view.rerender(<PagedList page={1} count={100} />);
  expect(pager.scrollTop).toBe(0);
  expect(screen.getByText('p1 row 0')).toBeInTheDocument();
});

test('the first size comes from the resize observer, not from a layout forced while the grid commits', () => {
  const reports: (() => void)[] = [];
  const original = globalThis.ResizeObserver;
  globalThis.ResizeObserver = class {
    constructor(private readonly report: () => void) {}
    observe() {
      reports.push(() => this.report());
    }
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  let reads = 0;
  const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get() {
      reads += 1;
      return 200;
    },
  });
  try {
    render(<List count={1000} />);
    expect(reads).toBe(0);
    expect(screen.getByTestId('window').textContent).toBe('0-38 top 0 bottom 19240');
    act(() => reports.forEach((r) => r()));
    expect(screen.getByTestId('window').textContent).toBe('0-18 top 0 bottom 19640');
  } finally {
    globalThis.ResizeObserver = original;
    if (height) Object.defineProperty(HTMLElement.prototype, 'clientHeight', height);
    else delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  }
});
