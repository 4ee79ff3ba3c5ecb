import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { SftpFileList } from './SftpFileList';
import type { SftpFileEntry } from './deps';
import type { RowDrag } from './useSftpDrag';

afterEach(cleanup);

const entries = ['app', 'logs', 'a.txt', 'b.sql'].map(
  (name, i) =>
    ({
      name,
      path: `/srv/${name}`,
      isDir: i < 2,
      size: 10 * i,
      permissions: 'rw-r--r--',
      modTime: '',
    }) as SftpFileEntry,
);
const colors = { bgMain: '#fff', bgSub: '#eee', borderCol: '#ccc', textPrimary: '#000', textSecondary: '#555' };
const drag = { dropTarget: null, draggedItem: null } as unknown as RowDrag;

function List({
  onOpen,
  onMenu,
}: {
  onOpen: (e: SftpFileEntry) => void;
  onMenu: (m: { item: SftpFileEntry }) => void;
}) {
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <SftpFileList
      loading={false}
      error={null}
      entries={entries}
      split={false}
      isDark={false}
      colors={colors}
      selectedPath={selected}
      onSelect={setSelected}
      onOpen={onOpen}
      onMenu={onMenu}
      drag={drag}
    />
  );
}

describe('SFTP list keyboard', () => {
  it('is one tab stop whose arrows move the selected row; Enter opens it and Shift+F10 opens its menu', () => {
    const onOpen = vi.fn();
    const onMenu = vi.fn();
    render(<List onOpen={onOpen} onMenu={onMenu} />);
    const grid = screen.getByRole('grid', { name: 'Remote files' });
    expect(grid.tabIndex).toBe(0);
    const active = () => document.getElementById(grid.getAttribute('aria-activedescendant') ?? '')?.textContent;
    const key = (k: string, extra = {}) => fireEvent.keyDown(grid, { key: k, ...extra });
    key('ArrowDown');
    expect(active()).toBe('app');
    key('ArrowDown');
    key('ArrowDown');
    expect(active()).toBe('a.txt');
    key('End');
    key('ArrowDown');
    expect(active()).toBe('b.sql');
    key('Home');
    key('ArrowUp');
    expect(active()).toBe('app');
    key('ArrowDown');
    key('Enter');
    expect(onOpen).toHaveBeenCalledWith(entries[1]);
    key('F10', { shiftKey: true });
    expect(onMenu.mock.calls[0][0].item).toBe(entries[1]);
    expect(screen.getAllByRole('row').filter((r) => r.getAttribute('aria-selected') === 'true')).toHaveLength(1);
  });
});

// A folder opened with Enter: the old table goes while the new listing loads, and the focus follows
// to what takes its place, whatever the folder holds.
describe('SFTP list focus through a folder change', () => {
  const listing: { then: { entries: SftpFileEntry[]; error: string | null }; lands: () => HTMLElement }[] = [
    {
      then: { entries: entries.slice(2), error: null },
      lands: () => screen.getByRole('grid', { name: 'Remote files' }),
    },
    { then: { entries: [], error: null }, lands: () => screen.getByText('Empty folder').parentElement! },
    { then: { entries: [], error: 'Permission denied' }, lands: () => screen.getByTestId('sftp-error') },
  ];
  it.each(listing)('lands on what is shown after the load (%#)', async ({ then, lands }) => {
    let finish: () => void = () => undefined;
    function Browser() {
      const [state, setState] = useState({ loading: false, entries, error: null as string | null });
      const [selected, setSelected] = useState<string | null>(entries[0].path);
      return (
        <SftpFileList
          {...state}
          split={false}
          isDark={false}
          colors={colors}
          selectedPath={selected}
          onSelect={setSelected}
          onOpen={() => {
            setState((s) => ({ ...s, loading: true }));
            finish = () => setState({ loading: false, ...then });
          }}
          onMenu={() => undefined}
          drag={drag}
        />
      );
    }
    render(<Browser />);
    const grid = screen.getByRole('grid', { name: 'Remote files' });
    act(() => grid.focus());
    fireEvent.keyDown(grid, { key: 'Enter' });
    expect(document.activeElement).toBe(screen.getByRole('status'));
    act(() => finish());
    expect(document.activeElement).toBe(lands());
  });
});
