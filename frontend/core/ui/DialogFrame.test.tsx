import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { DialogFrame } from './DialogFrame';
import { openDialogCount } from './dialogFocus';

afterEach(cleanup);

function tab(shift = false) {
  const el = (document.activeElement ?? document.body) as HTMLElement;
  // jsdom has no default action for Tab; the frame's own wrap is what these tests look at.
  fireEvent.keyDown(el, { key: 'Tab', shiftKey: shift });
}

function App() {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <div>
      <div data-testid="page">
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        <input aria-label="behind" />
      </div>
      <div data-dialog-exempt data-testid="toasts" />
      {open && (
        <DialogFrame title="First" onClose={() => setOpen(false)} testId="first">
          <input aria-label="name" />
          <button type="button" onClick={() => setInner(true)}>
            More
          </button>
          <button type="button" onKeyDown={(e) => e.key === 'Escape' && e.preventDefault()}>
            Keeps Escape
          </button>
          {inner && (
            <DialogFrame title="Second" bare onClose={() => setInner(false)} testId="second">
              <button type="button">Yes</button>
              <button type="button">No</button>
            </DialogFrame>
          )}
        </DialogFrame>
      )}
    </div>
  );
}

describe('DialogFrame focus', () => {
  it('takes the focus past its close button, traps Tab both ways, closes on Escape and returns the focus', () => {
    render(<App />);
    const opener = screen.getByText('Open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('name'));

    screen.getByText('Keeps Escape').focus();
    tab();
    expect(document.activeElement).toBe(screen.getByLabelText('Close'));
    tab(true);
    expect(document.activeElement).toBe(screen.getByText('Keeps Escape'));

    // Focus pulled behind the dialog (a stray timer, a script) comes back inside.
    act(() => screen.getByLabelText('behind').focus());
    expect(screen.getByTestId('first').contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(screen.getByLabelText('name'), { key: 'Escape' });
    expect(screen.queryByTestId('first')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(openDialogCount()).toBe(0);
  });

  it('gives the focus back to its opener when a field of its own takes the focus as it mounts', () => {
    function WithAutoFocus() {
      const [open, setOpen] = useState(false);
      return (
        <div>
          <button type="button" onClick={() => setOpen(true)}>
            New server
          </button>
          {open && (
            <DialogFrame title="Server" bare onClose={() => setOpen(false)}>
              <input aria-label="server name" autoFocus />
            </DialogFrame>
          )}
        </div>
      );
    }
    render(<WithAutoFocus />);
    const opener = screen.getByText('New server');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('server name'));
    fireEvent.keyDown(screen.getByLabelText('server name'), { key: 'Escape' });
    expect(screen.queryByLabelText('server name')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('makes what lies behind inert, except the exempt overlays, and undoes it on closing', () => {
    render(<App />);
    fireEvent.click(screen.getByText('Open'));
    expect(screen.getByTestId('page').hasAttribute('inert')).toBe(true);
    expect(screen.getByTestId('toasts').hasAttribute('inert')).toBe(false);
    expect(screen.getByTestId('first').closest('[inert]')).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(document.querySelectorAll('[inert]')).toHaveLength(0);
  });

  it('stacks: Escape closes only the dialog on top and the focus goes back into the one below', () => {
    render(<App />);
    fireEvent.click(screen.getByText('Open'));
    const more = screen.getByText('More');
    more.focus();
    fireEvent.click(more);
    expect(document.activeElement).toBe(screen.getByText('Yes'));
    // The first dialog's own controls are out of reach while the second shows.
    expect(screen.getByLabelText('name').closest('[inert]')).not.toBeNull();
    screen.getByText('No').focus();
    tab();
    expect(document.activeElement).toBe(screen.getByText('Yes'));

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByTestId('second')).toBeNull();
    expect(screen.getByTestId('first')).toBeTruthy();
    expect(document.activeElement).toBe(more);
    expect(screen.getByLabelText('name').closest('[inert]')).toBeNull();
    expect(screen.getByTestId('page').hasAttribute('inert')).toBe(true);
  });

  it('leaves Escape to a control that used it, and a dialog without Escape keeps it from what lies behind', () => {
    const onWindow = vi.fn();
    window.addEventListener('keydown', onWindow);
    const onClose = vi.fn();
    try {
      render(<App />);
      fireEvent.click(screen.getByText('Open'));
      const keeps = screen.getByText('Keeps Escape');
      keeps.focus();
      fireEvent.keyDown(keeps, { key: 'Escape' });
      expect(screen.getByTestId('first')).toBeTruthy();
      cleanup();

      render(
        <DialogFrame title="PIN" onClose={onClose} onEscape={false}>
          <input aria-label="pin" />
        </DialogFrame>,
      );
      fireEvent.keyDown(screen.getByLabelText('pin'), { key: 'Escape' });
      expect(onClose).not.toHaveBeenCalled();
      expect(onWindow.mock.calls.filter(([e]) => (e as KeyboardEvent).key === 'Escape')).toHaveLength(1);
    } finally {
      window.removeEventListener('keydown', onWindow);
    }
  });

  it('a dialog opened beneath a higher layer waits under it: no focus, inert, then the focus once on top', () => {
    function Layers() {
      const [high, setHigh] = useState(true);
      const [low, setLow] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setLow(true)}>
            Raise error
          </button>
          {high && (
            <DialogFrame
              title="Guide"
              bare
              onClose={() => setHigh(false)}
              overlayStyle={{ zIndex: 19000 }}
              testId="guide"
            >
              <button type="button" onClick={() => setLow(true)}>
                Next
              </button>
            </DialogFrame>
          )}
          {low && (
            <DialogFrame
              title="Error"
              bare
              onClose={() => setLow(false)}
              overlayStyle={{ zIndex: 9000 }}
              testId="error"
            >
              <button type="button">OK</button>
            </DialogFrame>
          )}
        </>
      );
    }
    render(<Layers />);
    expect(document.activeElement).toBe(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Next'));
    // The error shows beneath the guide: the guide keeps the focus and the keys, the error waits inert.
    expect(document.activeElement).toBe(screen.getByText('Next'));
    expect(screen.getByTestId('error').closest('[inert]')).not.toBeNull();
    expect(screen.getByTestId('guide').closest('[inert]')).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByTestId('guide')).toBeNull();
    expect(document.activeElement).toBe(screen.getByText('OK'));
    expect(screen.getByTestId('error').closest('[inert]')).toBeNull();
  });

  it('focuses the window itself when it has no control, and keeps Tab there', () => {
    render(
      <DialogFrame title="Busy" bare onClose={() => {}} testId="busy">
        <p>Working…</p>
      </DialogFrame>,
    );
    expect(document.activeElement).toBe(screen.getByTestId('busy'));
    tab();
    expect(document.activeElement).toBe(screen.getByTestId('busy'));
    expect(screen.getByRole('dialog', { name: 'Busy' }).getAttribute('aria-modal')).toBe('true');
  });

  it.each([
    { marked: true, focus: 'Done' },
    { marked: false, focus: 'note' },
  ])(
    'takes the focus back when the control that had it goes (marked control: $marked → $focus)',
    async ({ marked, focus }) => {
      function Steps() {
        const [done, setDone] = useState(false);
        return (
          <div>
            <button type="button">Behind</button>
            <DialogFrame title="Steps" bare onClose={() => {}} testId="steps">
              <input aria-label="note" />
              {done ? (
                <>
                  <button type="button" onClick={() => setDone(false)}>
                    Again
                  </button>
                  <button type="button" data-autofocus={marked || undefined}>
                    Done
                  </button>
                </>
              ) : (
                <button type="button" onClick={() => setDone(true)}>
                  Finish
                </button>
              )}
            </DialogFrame>
          </div>
        );
      }
      render(<Steps />);
      const finish = screen.getByText('Finish');
      finish.focus();
      fireEvent.click(finish);
      // The observer answers after the change, as a microtask.
      await act(async () => {});
      expect(document.activeElement).toBe(focus === 'note' ? screen.getByLabelText('note') : screen.getByText(focus));
      // A focus elsewhere in the dialog is never moved by a change of its content.
      screen.getByLabelText('note').focus();
      fireEvent.click(screen.getByText('Again'));
      expect(screen.getByText('Finish')).toBeTruthy();
      await act(async () => {});
      expect(document.activeElement).toBe(screen.getByLabelText('note'));
    },
  );

  it.each([{ fails: false }, { fails: true }])(
    'a button disabled while its work runs gets the focus back after it (the work fails: $fails)',
    async ({ fails }) => {
      let finish = () => {};
      function Rename() {
        const [busy, setBusy] = useState(false);
        const [error, setError] = useState(false);
        finish = () => {
          setBusy(false);
          setError(fails);
        };
        return (
          <div>
            <DialogFrame title="Rename" bare onClose={() => {}} testId="rename">
              <input aria-label="name" />
              <button type="button" disabled={busy} onClick={() => setBusy(true)}>
                {busy ? 'Renaming...' : 'Rename'}
              </button>
            </DialogFrame>
            {error && (
              <DialogFrame title="Rename Failed" bare onClose={() => setError(false)} testId="failed">
                <button type="button">OK</button>
              </DialogFrame>
            )}
          </div>
        );
      }
      render(<Rename />);
      const rename = screen.getByText('Rename');
      rename.focus();
      // A browser takes the focus off a control as it is disabled; jsdom does not, so it is taken off here.
      rename.blur();
      fireEvent.click(rename);
      await act(async () => {});
      // While it works the focus is not moved elsewhere in the dialog.
      expect(document.activeElement).toBe(document.body);
      await act(async () => finish());
      if (fails) {
        expect(document.activeElement).toBe(screen.getByText('OK'));
        fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
        expect(screen.queryByTestId('failed')).toBeNull();
      }
      expect(document.activeElement).toBe(screen.getByText('Rename'));
    },
  );
});
