import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({ executeUserSql: vi.fn() }));
const pin = vi.hoisted(() => ({ active: false, requirePin: vi.fn() }));
vi.mock('../deps', async (original) => ({
  ...(await original<typeof import('../deps')>()),
  backendApi: api,
  isPinProtectionActive: () => pin.active,
  requirePin: pin.requirePin,
}));

import SpotlightSqlRunner from './SpotlightSqlRunner';

const conn = { id: 'c', name: 'Local', type: 'mysql' };
const rows = Array.from({ length: 250 }, (_, i) => ({ n: i }));

beforeEach(() => {
  api.executeUserSql.mockReset().mockResolvedValue({ success: true, rows });
  pin.requirePin.mockReset();
  pin.active = false;
});

const typeAndRun = (text: string) => {
  const area = screen.getByPlaceholderText(/Type SQL query here/);
  fireEvent.change(area, { target: { value: text } });
  fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
};

describe('Spotlight SQL runner', () => {
  test('without a connection nothing runs', () => {
    render(<SpotlightSqlRunner isOpen onClose={() => {}} />);
    expect(screen.getByRole('button', { name: 'Execute' })).toBeDisabled();
    typeAndRun('SELECT 1');
    expect(api.executeUserSql).not.toHaveBeenCalled();
  });

  test('250 rows: the table shows 100, Copy JSON copies all; text and result survive reopening', async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const { unmount } = render(<SpotlightSqlRunner isOpen onClose={() => {}} connection={conn} database="shop" />);
    typeAndRun('  SELECT n FROM t  ');
    await screen.findByText('250 row(s) returned');
    expect(api.executeUserSql).toHaveBeenCalledWith(conn, 'shop', 'SELECT n FROM t');
    expect(document.querySelectorAll('tbody tr')).toHaveLength(100);
    fireEvent.click(screen.getByText('Copy JSON'));
    await waitFor(() => expect(JSON.parse(writeText.mock.calls[0][0] as string)).toHaveLength(250));
    unmount();
    render(<SpotlightSqlRunner isOpen onClose={() => {}} connection={conn} database="shop" />);
    expect(screen.getByPlaceholderText(/Type SQL query here/)).toHaveValue('  SELECT n FROM t  ');
    expect(screen.getByText('250 row(s) returned')).toBeInTheDocument();
  });

  test.each([
    ['DROP TABLE t', true],
    ['/*M! DROP TABLE t */ SELECT 1', true],
    ['UPDATE t SET a = 1', false],
  ])('with the PIN lock on, %j asks for the PIN: %s', async (text, asks) => {
    pin.active = true;
    render(<SpotlightSqlRunner isOpen onClose={() => {}} connection={conn} />);
    typeAndRun(text);
    if (asks) {
      expect(pin.requirePin).toHaveBeenCalledWith(
        expect.objectContaining({ title: 'Authorize Destructive Query Execution' }),
      );
      expect(api.executeUserSql).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(api.executeUserSql).toHaveBeenCalled());
      expect(pin.requirePin).not.toHaveBeenCalled();
    }
  });

  test('Escape in the text area closes', () => {
    const onClose = vi.fn();
    render(<SpotlightSqlRunner isOpen onClose={onClose} connection={conn} />);
    fireEvent.keyDown(screen.getByPlaceholderText(/Type SQL query here/), { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });
});
