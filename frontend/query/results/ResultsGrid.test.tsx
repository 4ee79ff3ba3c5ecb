import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import ResultsGrid from './ResultsGrid';
import { CompactTable, TableBuilder, type ResultRows } from '../reply/resultTable';

const people = Array.from({ length: 130 }, (_, i) => ({
  id: i + 1,
  name: i % 2 ? `odd${i + 1}` : `even${i + 1}`,
  note: i === 4 ? null : `n${i + 1}`,
}));

/** The rows as a compact table, as a run through the reply Worker brings them. */
function compactOf(rows: readonly unknown[]): CompactTable {
  const builder = new TableBuilder();
  builder.add(rows);
  return new CompactTable(structuredClone(builder.finish()!));
}

describe('results grid', () => {
  test('is one tab stop whose arrows move the active cell; Enter edits and the keys come back to the grid', async () => {
    const onCellChange = vi.fn(async () => true);
    render(<ResultsGrid data={people} onCellChange={onCellChange} />);
    const grid = screen.getByRole('grid');
    expect(grid.tabIndex).toBe(0);
    // Nothing inside the rows is a tab stop of its own.
    expect(grid.querySelectorAll('tbody button:not([tabindex="-1"]), tbody [tabindex="0"]')).toHaveLength(0);
    const active = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '')?.textContent;
    const key = (k: string, extra = {}) => fireEvent.keyDown(grid, { key: k, ...extra });
    key('ArrowDown');
    expect(active()).toBe('1');
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowRight');
    expect(active()).toBe('odd4');
    key('End');
    expect(active()).toBe('n4');
    key('ArrowRight');
    key('Home');
    key('ArrowUp');
    expect(active()).toBe('3');
    key('Home', { ctrlKey: true });
    expect(active()).toBe('1');
    key('ArrowDown');
    key('ArrowRight');
    key('Enter');
    const input = screen.getByDisplayValue('odd2');
    fireEvent.change(input, { target: { value: 'typed' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(document.activeElement).toBe(grid));
    expect(onCellChange).toHaveBeenCalledTimes(1);
    expect(onCellChange).toHaveBeenCalledWith(1, 'name', 'typed', people[1]);
  });

  test("what a reader hears: a heading by its column alone, the grid's use once, no cell repeating it", () => {
    render(<ResultsGrid data={people} />);
    const grid = screen.getByRole('grid');
    expect(grid).toHaveAccessibleDescription('Click to select/copy (Ctrl+C) • Double-click to EDIT');
    const heads = screen.getAllByRole('columnheader');
    expect(
      ['#', 'id', 'name', 'note'].map((name) => heads.indexOf(screen.getByRole('columnheader', { name }))),
    ).toEqual([0, 1, 2, 3]);
    expect(screen.getByText('odd2').closest('td')).toHaveAccessibleDescription('');
  });

  describe('column headings on the keyboard', () => {
    const setup = (data = people) => {
      render(<ResultsGrid data={data} />);
      const grid = screen.getByRole('grid');
      grid.focus();
      const key = (k: string, extra = {}) => fireEvent.keyDown(grid, { key: k, ...extra });
      const active = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '');
      const firstRow = () => document.querySelector('tbody tr[data-row-position]')?.getAttribute('data-row-position');
      return { grid, key, active, firstRow };
    };

    test('the headings join the arrows: the grid stays one tab stop; Enter and Space sort; ArrowDown goes back', () => {
      const { grid, key, active, firstRow } = setup();
      // Not a button in the grid, headings included, is a tab stop of its own.
      expect(grid.querySelectorAll('button:not([tabindex="-1"]), input, select, [tabindex="0"]')).toHaveLength(0);
      key('ArrowDown');
      key('ArrowRight');
      expect(active()?.textContent).toBe('even1');
      key('ArrowUp');
      expect(active()?.tagName).toBe('TH');
      expect(active()?.textContent).toBe('name');
      key('ArrowUp'); // the top: it stays
      key('ArrowLeft');
      expect(active()?.textContent).toBe('id');
      key('End');
      expect(active()?.textContent).toBe('note');
      key('Home');
      key('Enter');
      expect(active()?.getAttribute('aria-sort')).toBe('ascending');
      expect(firstRow()).toBe('0');
      key(' ');
      expect(active()?.getAttribute('aria-sort')).toBe('descending');
      expect(firstRow()).toBe('129');
      expect(active()?.textContent).toBe('id'); // the heading stays the active cell
      key('ArrowDown');
      expect(active()?.tagName).toBe('TD');
      expect(active()?.textContent).toBe('130');
    });

    test("Alt+ArrowDown opens the heading's filter with the focus inside; Escape closes it and the grid has the keys again", async () => {
      const { grid, key, active } = setup();
      key('ArrowDown');
      key('ArrowRight');
      key('ArrowDown', { altKey: true }); // on a row: no popup, no move
      expect(screen.queryByTestId('column-filter-popup')).toBeNull();
      expect(active()?.textContent).toBe('even1');
      key('ArrowUp');
      key('ArrowDown', { altKey: true });
      const popup = screen.getByRole('dialog', { name: 'Filter: name' });
      expect(popup.contains(document.activeElement)).toBe(true);
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      await waitFor(() => expect(screen.queryByTestId('column-filter-popup')).toBeNull());
      expect(document.activeElement).toBe(grid);
      expect(active()?.textContent).toBe('name');
    });

    test('a filter that leaves no row can be opened again from the headings and reset', async () => {
      const { grid, key, active } = setup(people.slice(0, 10));
      key('ArrowDown');
      key('ArrowUp');
      key('ArrowDown', { altKey: true });
      const popup = screen.getByTestId('column-filter-popup');
      fireEvent.click(within(popup).getByText('Clear'));
      fireEvent.change(within(popup).getByLabelText('Text Condition'), { target: { value: 'equals' } });
      fireEvent.change(within(popup).getByPlaceholderText('Condition value...'), { target: { value: 'nobody' } });
      fireEvent.click(within(popup).getByText('Apply'));
      expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 0 of 0 rows');
      expect(document.activeElement).toBe(grid);
      key('ArrowDown'); // no rows: the headings are all there is
      expect(active()?.textContent).toBe('id');
      key('ArrowDown', { altKey: true });
      fireEvent.click(within(screen.getByTestId('column-filter-popup')).getByText('Reset'));
      await waitFor(() => expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 10 of 10 rows'));
    });
  });

  test.each<[string, ResultRows]>([
    ['row objects', people],
    ['a compact table', compactOf(people)],
  ])('an edit on page 2 under search and sort addresses that exact row, over %s', async (_name, data) => {
    const onCellChange = vi.fn(async () => true);
    render(<ResultsGrid data={data} onCellChange={onCellChange} />);
    fireEvent.change(screen.getByPlaceholderText('Search in results...'), { target: { value: 'odd' } });
    await waitFor(() => expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 50 of 65 rows'));
    fireEvent.click(screen.getByTitle('Sort by id'));
    fireEvent.click(screen.getByTitle('Sort by id')); // descending
    fireEvent.click(screen.getByTitle('Next Page'));
    expect(screen.getByTestId('grid-page')).toHaveTextContent('2 / 2');
    // odd rows descending: 130, 128, … page 2 starts at the 51st → id 30; its 3rd row is id 26
    const third = document.querySelectorAll('tbody tr[data-row-position]')[2];
    expect(third.getAttribute('data-row-position')).toBe('25');
    fireEvent.doubleClick(within(third as HTMLElement).getByText('odd26'));
    const input = screen.getByDisplayValue('odd26');
    fireEvent.change(input, { target: { value: 'changed' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(onCellChange).toHaveBeenCalledWith(25, 'name', 'changed', people[25]));
    expect(screen.getByText('1 cell(s) edited')).toBeInTheDocument();
    // The edit shows in its cell and the search sees it; revert writes back the value the result brought.
    fireEvent.change(screen.getByPlaceholderText('Search in results...'), { target: { value: 'changed' } });
    await waitFor(() => expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 1 of 1 rows'));
    fireEvent.click(screen.getByTitle('Revert change'));
    await waitFor(() =>
      expect(onCellChange).toHaveBeenLastCalledWith(
        25,
        'name',
        'odd26',
        { ...people[25], name: 'changed' },
        { exact: true },
      ),
    );
  });

  test('a NUMERIC column whose values arrive as exact text sorts by value', () => {
    const data = ['100.00', '20.50', '3.10', '0.05'].map((price, id) => ({ id, price }));
    render(<ResultsGrid data={data} fields={[{ name: 'id' }, { name: 'price', columnType: 'NUMERIC' }]} />);
    fireEvent.click(screen.getByTitle('Sort by price'));
    const shown = [...document.querySelectorAll('tbody tr[data-row-position]')].map((tr) =>
      tr.getAttribute('data-row-position'),
    );
    expect(shown).toEqual(['3', '2', '1', '0']);
    expect(screen.getByText('20.50')).toBeInTheDocument();
  });

  test('a sort clicked before its rank is built: the head pages, pages past them, then page 1 again from the rank', async () => {
    // 400 rows in a falling order with ties: every row enters the head; pages past four come from the rank.
    const data = Array.from({ length: 400 }, (_, i) => ({ id: i, v: i % 9 === 0 ? null : Math.floor((400 - i) / 3) }));
    const want = data
      .map((r, i) => ({ ...r, i }))
      .sort((a, b) => (a.v === null ? 1 : b.v === null ? -1 : a.v - b.v || a.i - b.i))
      .map((r) => String(r.i));
    const shown = () =>
      [...document.querySelectorAll('tbody tr[data-row-position]')].map((tr) => tr.getAttribute('data-row-position'));
    render(<ResultsGrid data={data} />);
    fireEvent.click(screen.getByTitle('Sort by v'));
    expect(shown()).toEqual(want.slice(0, shown().length));
    fireEvent.click(screen.getByTitle('Next Page'));
    expect(shown()).toEqual(want.slice(50, 50 + shown().length));
    for (let p = 3; p <= 6; p++) fireEvent.click(screen.getByTitle('Next Page'));
    expect(screen.getByTestId('grid-page')).toHaveTextContent('6 / 8');
    expect(shown()).toEqual(want.slice(250, 250 + shown().length));
    fireEvent.click(screen.getByTitle('Last Page'));
    expect(shown()).toEqual(want.slice(350, 350 + shown().length));
    // The rank is built now: page 1 from it is the page the head showed.
    fireEvent.click(screen.getByTitle('First Page'));
    const before = shown();
    expect(before).toEqual(want.slice(0, before.length));
    expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 50 of 400 rows');
  });

  test.each([
    ['an empty text', ''],
    ['a hex-looking text', '0x4A'],
    ['NULL', null],
  ])('"Revert change" hands back %s exactly as it was read', async (_name, original) => {
    const onCellChange = vi.fn(async () => true);
    render(<ResultsGrid data={[{ id: 1, c: original }]} onCellChange={onCellChange} />);
    fireEvent.doubleClick(document.querySelector('[data-row-position="0"] td:last-child') as HTMLElement);
    const input = document.querySelector('tbody input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'edited' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(onCellChange).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByTitle('Revert change'));
    await waitFor(() => expect(onCellChange).toHaveBeenCalledTimes(2));
    expect(onCellChange).toHaveBeenLastCalledWith(0, 'c', original, { id: 1, c: 'edited' }, { exact: true });
  });

  test('leaving a NULL cell editor without typing writes nothing', () => {
    const onCellChange = vi.fn();
    render(<ResultsGrid data={people.slice(0, 10)} onCellChange={onCellChange} />);
    fireEvent.doubleClick(screen.getByText('NULL'));
    const input = document.querySelector('tbody input') as HTMLInputElement;
    expect(input.value).toBe('');
    fireEvent.blur(input);
    expect(onCellChange).not.toHaveBeenCalled();
  });

  test('a filter on a column the next result lacks does not carry over (state is per result)', async () => {
    const { rerender } = render(<ResultsGrid key="r0" data={people} />);
    fireEvent.change(screen.getByPlaceholderText('Search in results...'), { target: { value: 'even1' } });
    await waitFor(() => expect(screen.getByTestId('grid-showing')).not.toHaveTextContent('of 130'));
    rerender(<ResultsGrid key="r1" data={[{ x: 1 }, { x: 2 }]} />);
    expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 2 of 2 rows');
  });

  test('120 rows give 3 pages, the last of 20 rows drawn in full', () => {
    render(<ResultsGrid data={people.slice(0, 120)} />);
    fireEvent.click(screen.getByTitle('Last Page'));
    expect(screen.getByTestId('grid-page')).toHaveTextContent('3 / 3');
    expect(document.querySelectorAll('tbody tr[data-row-position]')).toHaveLength(20);
  });

  test('a page scrolled to its end and then left: the next page is shown from its first row', async () => {
    render(<ResultsGrid data={people} />);
    const scroller = document.querySelector('tbody')!.closest('.overflow-auto') as HTMLElement;
    scroller.scrollTop = 49 * 28;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(document.querySelector('tbody tr[data-row-position="49"]')).not.toBeNull());
    fireEvent.click(screen.getByTitle('Next Page'));
    expect(screen.getByTestId('grid-page')).toHaveTextContent('2 / 3');
    expect(scroller.scrollTop).toBe(0);
    expect(document.querySelector('tbody tr[data-row-position="50"]')).not.toBeNull();
  });

  test('JSON cells get the viewer button, other brackets do not', () => {
    render(<ResultsGrid data={[{ a: '[1,2]' }, { a: '[oops]' }]} />);
    expect(screen.getAllByTitle('Open formatted JSON Viewer')).toHaveLength(1);
    fireEvent.click(screen.getByTitle('Open formatted JSON Viewer'));
    expect(screen.getByTestId('json-viewer')).toHaveTextContent('Size: 5 bytes');
  });

  test('a cleared value selection counts as one filter and lets every row through', () => {
    render(<ResultsGrid data={people.slice(0, 10)} />);
    fireEvent.click(screen.getByTitle('Filter column: name'));
    const popup = screen.getByTestId('column-filter-popup');
    fireEvent.click(within(popup).getByText('Clear'));
    fireEvent.click(within(popup).getByText('Apply'));
    expect(screen.getByText(/1 filter active/)).toBeInTheDocument();
    expect(screen.getByTestId('grid-showing')).toHaveTextContent('Showing 10 of 10 rows');
  });

  describe('window copy and paste', () => {
    const clipboard = { writeText: vi.fn(async () => {}), readText: vi.fn(async () => 'pasted') };
    // The keys act only while the grid is laid out (jsdom lays nothing out).
    const shown = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetParent')!;
    beforeEach(() => {
      clipboard.writeText.mockClear();
      clipboard.readText.mockClear();
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: clipboard });
      Object.defineProperty(HTMLElement.prototype, 'offsetParent', {
        configurable: true,
        get(this: HTMLElement) {
          return this.parentElement;
        },
      });
    });
    afterEach(() => {
      Object.defineProperty(HTMLElement.prototype, 'offsetParent', shown);
    });

    const cases: {
      name: string;
      data?: ResultRows;
      readOnlyReason?: string;
      isActive?: boolean;
      editing?: boolean;
      key: string;
      copied?: string;
      written?: unknown[];
      notice?: string;
    }[] = [
      { name: 'Ctrl+C copies the selected cell', key: 'c', copied: 'odd2' },
      { name: 'Ctrl+C copies from a compact table', data: compactOf(people.slice(0, 5)), key: 'c', copied: 'odd2' },
      {
        name: 'Ctrl+V writes into a compact table, the row handed over as an object',
        data: compactOf(people.slice(0, 5)),
        key: 'v',
        written: [1, 'name', 'pasted', people[1]],
      },
      {
        name: 'Ctrl+V writes the clipboard into the selected cell',
        key: 'v',
        written: [1, 'name', 'pasted', people[1]],
      },
      {
        name: 'Ctrl+V on a read-only result writes nothing and says why',
        readOnlyReason: 'No primary key',
        key: 'v',
        notice: 'No primary key',
      },
      { name: 'keys of a hidden tab do nothing', isActive: false, key: 'v' },
      { name: 'Ctrl+V while a cell is edited leaves the edit box alone', editing: true, key: 'v' },
    ];
    test.each(cases)('$name', async (c) => {
      const onCellChange = vi.fn(async () => true);
      render(
        <ResultsGrid
          data={c.data ?? people.slice(0, 5)}
          onCellChange={onCellChange}
          readOnlyReason={c.readOnlyReason}
          isActive={c.isActive ?? true}
        />,
      );
      const grid = screen.getByRole('grid');
      fireEvent.click(screen.getByText('odd2'));
      await waitFor(() => expect(clipboard.writeText).toHaveBeenCalledTimes(1)); // the click copies
      if (c.editing) fireEvent.doubleClick(screen.getByText('odd2'));
      else grid.focus();
      fireEvent.keyDown(window, { key: c.key, ctrlKey: true });
      if (c.copied !== undefined) await waitFor(() => expect(clipboard.writeText).toHaveBeenLastCalledWith(c.copied));
      else expect(clipboard.writeText).toHaveBeenCalledTimes(1);
      if (c.written) await waitFor(() => expect(onCellChange).toHaveBeenCalledWith(...c.written!));
      else {
        // A paste that was going to happen would have read the clipboard by now.
        expect(clipboard.readText).not.toHaveBeenCalled();
        expect(onCellChange).not.toHaveBeenCalled();
      }
      if (c.notice) expect(screen.getByTestId('grid-notice')).toHaveTextContent(c.notice);
      else expect(screen.queryByTestId('grid-notice')).toBeNull();
    });
  });
});
