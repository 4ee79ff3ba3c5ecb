import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';

vi.mock('../core/api', () => ({ backendApi: {} }));
vi.mock('../core/ui', () => ({ showToast: vi.fn(), showConfirm: vi.fn() }));

import { TransferProgress } from './SftpOverlays';
import type { ActiveTransfer } from './useSftp';

const base: ActiveTransfer = {
  type: 'upload',
  currentName: 'backup-2026.tar.gz',
  currentIndex: 2,
  total: 3,
  percent: 42,
  transferredBytes: 1536,
  totalBytes: 3 * 1024 * 1024,
};

function show(transfer: ActiveTransfer, minimized: boolean) {
  const setMinimized = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <TransferProgress transfer={transfer} minimized={minimized} setMinimized={setMinimized} onCancel={onCancel} />,
  );
  return { ...view, setMinimized, onCancel };
}

describe('TransferProgress', () => {
  test('the card: title by direction, badge, bytes, percent, background note; every cancel control cancels', () => {
    const { container, onCancel, setMinimized, rerender } = show(base, false);
    const card = screen.getByTestId('transfer-progress');
    expect(card.style.width).toBe('380px');
    expect(card.style.bottom).toBe('22px');
    expect(card.style.right).toBe('24px');
    expect(card.textContent).toContain('Background Upload');
    expect(card.textContent).toContain('2/3');
    expect(screen.getByTestId('transfer-bytes').textContent).toBe('1.5 KB / 3 MB');
    expect(card.textContent).toContain('42%');
    expect(card.textContent).toContain('Running in background • Free to work');
    expect(screen.getByTitle('backup-2026.tar.gz').className).toContain('font-mono');
    fireEvent.click(screen.getByTitle('Minimize to Pill Badge'));
    expect(setMinimized).toHaveBeenCalledWith(true);
    fireEvent.click(screen.getByTitle('Cancel Transfer'));
    fireEvent.click(screen.getByText('Cancel'));
    expect(onCancel).toHaveBeenCalledTimes(2);
    rerender(
      <TransferProgress
        transfer={{ ...base, type: 'download', totalBytes: 0 }}
        minimized={false}
        setMinimized={setMinimized}
        onCancel={onCancel}
      />,
    );
    expect(container.textContent).toContain('Background Download');
    expect(screen.queryByTestId('transfer-bytes')).toBeNull();
  });

  test('the pill: expands on a click, has its own cancel and expand buttons', () => {
    const { setMinimized, onCancel } = show(base, true);
    const pill = screen.getByTestId('transfer-pill');
    expect(pill.title).toBe('Click to expand transfer details');
    expect(pill.textContent).toContain('42%');
    fireEvent.click(screen.getByTitle('Cancel Transfer'));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(setMinimized).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTitle('Expand Details'));
    fireEvent.click(pill);
    expect(setMinimized).toHaveBeenCalledTimes(2);
    expect(setMinimized).toHaveBeenCalledWith(false);
  });

  test.each([
    ['a percent', { percent: 7 }, '7%', '7%', '7%', false],
    ['no percent, a batch', { percent: undefined, currentIndex: 1, total: 4 }, '25% (1/4)', '25%', '25%', false],
    [
      'nothing known',
      { percent: undefined, currentIndex: 1, total: 1 },
      'Transferring...',
      'In progress',
      '100%',
      true,
    ],
  ])('progress text and bar with %s', (_case, change, pill, card, width, pulse) => {
    const transfer = { ...base, ...change } as ActiveTransfer;
    const { unmount } = show(transfer, true);
    expect(screen.getByTestId('transfer-pill').textContent).toContain(pill);
    unmount();
    show(transfer, false);
    expect(screen.getByTestId('transfer-progress').textContent).toContain(card);
    const bar = screen.getByTestId('transfer-bar');
    expect(bar.style.width).toBe(width);
    expect(bar.className.includes('animate-pulse')).toBe(pulse);
  });
});
