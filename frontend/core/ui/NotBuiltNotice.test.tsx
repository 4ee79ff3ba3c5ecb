// The "not built yet" notice goes through the shared dialog frame. No entry of this build opens it (every
// dialog and panel is registered), so its keyboard rules are checked here, on the component itself.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { NotBuiltNotice } from './NotBuiltNotice';
import { openDialogCount } from './dialogFocus';

afterEach(cleanup);

function Workspace({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <div data-testid="page">
        <button type="button" onClick={() => setOpen(true)}>
          Scheduled Backup
        </button>
        <input aria-label="search" />
      </div>
      {open && (
        <NotBuiltNotice
          label="Scheduled backup"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        />
      )}
    </div>
  );
}

function tab(shift = false) {
  fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });
}

describe('NotBuiltNotice', () => {
  it.each([
    { how: 'Escape', close: () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' }) },
    { how: 'its Close button', close: () => fireEvent.click(screen.getByText('Close', { selector: 'button' })) },
    { how: 'the backdrop', close: () => fireEvent.mouseDown(screen.getByTestId('dialog-not-built').parentElement!) },
  ])('takes the focus, keeps Tab inside, leaves the page inert and closes by $how', ({ close }) => {
    const onClose = vi.fn();
    render(<Workspace onClose={onClose} />);
    const opener = screen.getByText('Scheduled Backup');
    opener.focus();
    fireEvent.click(opener);

    const notice = screen.getByRole('dialog', { name: 'Scheduled backup' });
    expect(notice).toHaveTextContent('Scheduled backup is not built yet in this version.');
    // The focus lands on its Close button (the title bar's cross is passed over); Tab past the last control
    // wraps to the cross, Shift+Tab before the first back to Close (jsdom moves no focus of its own).
    const closeButton = screen.getByText('Close', { selector: 'button' });
    expect(document.activeElement).toBe(closeButton);
    tab();
    expect(document.activeElement).toBe(screen.getByTitle('Close'));
    tab(true);
    expect(document.activeElement).toBe(closeButton);
    expect(screen.getByTestId('page').closest('[inert]')).not.toBeNull();

    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('dialog-not-built')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(screen.getByTestId('page').closest('[inert]')).toBeNull();
    expect(openDialogCount()).toBe(0);
  });
});
