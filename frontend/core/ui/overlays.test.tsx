import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { UiServiceHost } from './UiServiceHost';
import { hideLoader, showConfirm, showError, showLoader, showToast } from './senders';
import { requirePin } from '../pin/store';
import { hashPin } from '../pin/store';
import { backendApi } from '../api';
import type { ConfirmRequest } from './types';

async function pinOn(pin = '1234') {
  localStorage.setItem('zorva_security_pin_hash', await hashPin(pin, 1000));
  localStorage.setItem('zorva_user_profile', '{"name":"Ana","isPinEnabled":true}');
}

function mount() {
  render(<UiServiceHost />);
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('toasts', () => {
  test('stack in arrival order and expire after their own life (0 means 3500 ms)', () => {
    vi.useFakeTimers();
    mount();
    // The live region is there, empty, before the first toast arrives.
    expect(screen.getByTestId('toast-stack')).toHaveAttribute('aria-live', 'polite');
    expect(screen.getByTestId('toast-stack')).toBeEmptyDOMElement();
    act(() => {
      showToast('first', 'success', undefined, 0);
      showToast('second', 'error', 'Title', 1000);
      showToast('third');
    });
    const texts = () => screen.queryAllByRole('status').map((t) => t.textContent);
    expect(texts()).toEqual(['first', 'Titlesecond', 'third']);
    act(() => void vi.advanceTimersByTime(1000));
    expect(texts()).toEqual(['first', 'third']);
    act(() => void vi.advanceTimersByTime(2499));
    expect(texts()).toEqual(['first', 'third']);
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByTestId('toast-stack')).toBeEmptyDOMElement();
  });

  test('the close button removes one toast at once', () => {
    vi.useFakeTimers();
    mount();
    act(() => {
      showToast('a');
      showToast('b');
    });
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    expect(screen.getAllByRole('status').map((t) => t.textContent)).toEqual(['b']);
  });
});

describe('loader and error dialog', () => {
  test('the loader is one state, not a counter', () => {
    mount();
    act(() => {
      showLoader();
      showLoader('Saving connection...');
    });
    expect(screen.getByTestId('loader-overlay')).toHaveTextContent('Saving connection...');
    act(() => hideLoader());
    expect(screen.queryByTestId('loader-overlay')).toBeNull();
    act(() => showLoader(''));
    expect(screen.getByTestId('loader-overlay')).toHaveTextContent('Executing Action...');
  });

  test.each([
    [['Disk full'], 'Operation Error'],
    [['Disk full', ''], 'Error'],
    [['Disk full', 'Save Failed'], 'Save Failed'],
  ])('showError(%j) is titled %s', (args, title) => {
    mount();
    act(() => showError(...(args as [string, string?])));
    expect(screen.getByRole('alertdialog')).toHaveTextContent(title);
  });

  test('Copy Error copies the non-empty parts and says so for 2 s; OK calls onClose', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const onClose = vi.fn();
    mount();
    act(
      () =>
        void window.dispatchEvent(
          new CustomEvent('zorva-error', { detail: { message: 'm', title: '', detail: 'trace', onClose } }),
        ),
    );
    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(screen.getByText('Copy Error'));
    });
    expect(writeText).toHaveBeenCalledWith('m\n\ntrace');
    expect(screen.getByText('Copied!')).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(2000));
    expect(screen.getByText('Copy Error')).toBeInTheDocument();
    fireEvent.click(screen.getByText('OK'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

describe('confirmation dialog', () => {
  test('cuts a long message to 250 and an item name to 120 characters', () => {
    mount();
    act(() => showConfirm({ message: 'm'.repeat(300), itemName: 'i'.repeat(130), onConfirm: () => {} }));
    expect(screen.getByTestId('confirm-message').textContent).toBe('m'.repeat(250) + '...');
    expect(screen.getByTestId('confirm-item').textContent).toBe('i'.repeat(120) + '...');
    expect(screen.getByRole('dialog')).toHaveTextContent('Confirmation');
  });

  test('a throwing action closes the confirmation and reports "Operation Failed"', async () => {
    mount();
    act(() =>
      showConfirm({
        title: 'Drop',
        message: 'sure?',
        onConfirm: async () => {
          throw new Error('table is locked');
        },
      }),
    );
    fireEvent.click(screen.getByText('Confirm'));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog).toHaveTextContent('Operation Failed');
    expect(dialog).toHaveTextContent('table is locked');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('busy while the action runs; closes when it ends', async () => {
    mount();
    let finish!: () => void;
    act(() =>
      showConfirm({
        message: 'go',
        confirmLabel: 'Run',
        onConfirm: () =>
          new Promise<void>((r) => {
            finish = r;
          }),
      }),
    );
    fireEvent.click(screen.getByText('Run'));
    expect(await screen.findByText('Processing...')).toBeInTheDocument();
    expect(screen.getByText('Cancel')).toBeDisabled();
    await act(async () => finish());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('a replaced request is dropped without its onCancel', () => {
    mount();
    const firstCancel = vi.fn();
    act(() => showConfirm({ message: 'one', onConfirm: () => {}, onCancel: firstCancel }));
    act(() => showConfirm({ message: 'two', onConfirm: () => {} }));
    expect(screen.getByTestId('confirm-message')).toHaveTextContent('two');
    expect(firstCancel).not.toHaveBeenCalled();
  });

  test('Escape closes the error first, then cancels the confirmation', () => {
    mount();
    const onCancel = vi.fn();
    act(() => showConfirm({ message: 'sure?', onConfirm: () => {}, onCancel }));
    act(() => showError('boom'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  // Which confirmations ask for the PIN: only those marked dangerous or destructive, and only with protection on.
  test.each<[string, Partial<ConfirmRequest>, boolean, boolean]>([
    ['isDestructive, PIN on', { isDestructive: true }, true, true],
    ['isDanger true, PIN on', { isDanger: true }, true, true],
    ['isDanger left out (red look only), PIN on', {}, true, false],
    ['isDanger false, PIN on', { isDanger: false }, true, false],
    ['isDanger false but destructive, PIN on', { isDanger: false, isDestructive: true }, true, true],
    ['isDestructive, PIN off', { isDestructive: true }, false, false],
  ])('%s', async (_n, flags, withPin, asks) => {
    if (withPin) await pinOn();
    vi.spyOn(backendApi, 'recordAuditLog').mockResolvedValue({ success: true });
    const onConfirm = vi.fn();
    mount();
    act(() => showConfirm({ title: 'Drop', message: 'm', itemName: 'orders', onConfirm, ...flags }));
    fireEvent.click(screen.getByText('Confirm'));
    if (asks) {
      expect(await screen.findByText('Authorize High-Risk Action')).toBeInTheDocument();
      expect(screen.getByTestId('pin-action')).toHaveTextContent('Drop: orders');
      expect(onConfirm).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(onConfirm).toHaveBeenCalledTimes(1));
      expect(screen.queryByText('Enter Security PIN')).toBeNull();
    }
  });
});

describe('PIN step of a confirmation', () => {
  test('cancelled PIN leaves the confirmation open; wrong PIN is recorded as BLOCKED; right PIN runs the action', async () => {
    await pinOn('4821');
    const audit = vi.spyOn(backendApi, 'recordAuditLog').mockResolvedValue({ success: true });
    const onConfirm = vi.fn();
    const user = userEvent.setup();
    mount();
    act(() => showConfirm({ title: 'Drop Table', message: 'm', itemName: 'orders', isDestructive: true, onConfirm }));

    await user.click(screen.getByText('Confirm'));
    await screen.findByText('Enter Security PIN');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Enter Security PIN')).toBeInTheDocument(); // Escape never closes the PIN dialog
    expect(screen.getByTestId('confirm-message')).toBeInTheDocument(); // nor the confirmation beneath
    await user.click(screen.getAllByText('Cancel').at(-1)!);
    expect(screen.queryByText('Enter Security PIN')).toBeNull();
    expect(screen.getByTestId('confirm-message')).toBeInTheDocument();

    await user.click(screen.getByText('Confirm'));
    const field = await screen.findByPlaceholderText('••••');
    await user.type(field, '1111{Enter}');
    expect(await screen.findByText('Incorrect security PIN. Please try again.')).toBeInTheDocument();
    expect(field).toHaveValue('');
    expect(audit).toHaveBeenLastCalledWith({
      category: 'SECURITY',
      action: 'PIN VERIFICATION FAILED',
      target: 'Drop Table: orders',
      user: 'Ana',
      status: 'BLOCKED',
      details: 'Incorrect PIN entered for action: Drop Table: orders',
    });
    expect(onConfirm).not.toHaveBeenCalled();

    await user.type(screen.getByPlaceholderText('••••'), '4821');
    await user.click(screen.getByText('Authorize Action'));
    await waitFor(() => expect(onConfirm).toHaveBeenCalledTimes(1));
    expect(audit).toHaveBeenLastCalledWith({
      category: 'DANGER',
      action: 'Drop Table: orders',
      target: 'Drop Table: orders',
      user: 'Ana',
      status: 'SUCCESS',
      details: 'Protected action verified with security PIN',
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  test('a second request replaces the first; only its action runs; a service failure changes nothing', async () => {
    await pinOn('1234');
    vi.spyOn(backendApi, 'recordAuditLog').mockRejectedValue(new Error('Gagal terhubung'));
    const user = userEvent.setup();
    const first = vi.fn();
    const firstCancel = vi.fn();
    const second = vi.fn();
    mount();
    act(() => requirePin({ actionDescription: 'first', onVerified: first, onCancel: firstCancel }));
    act(() => requirePin({ actionDescription: 'second', onVerified: second, warningText: 'Gone for good.' }));
    expect(screen.getByTestId('pin-action')).toHaveTextContent('second');
    expect(screen.getByText('Gone for good.')).toBeInTheDocument();
    await user.type(await screen.findByPlaceholderText('••••'), '1234{Enter}');
    await waitFor(() => expect(second).toHaveBeenCalledTimes(1));
    expect(first).not.toHaveBeenCalled();
    expect(firstCancel).not.toHaveBeenCalled();
  });

  test('an empty PIN asks for one', async () => {
    await pinOn();
    mount();
    act(() => requirePin({ actionDescription: 'x', onVerified: () => {} }));
    fireEvent.keyDown(screen.getByPlaceholderText('••••'), { key: 'Enter' });
    expect(await screen.findByText('Please enter your security PIN')).toBeInTheDocument();
  });
});
