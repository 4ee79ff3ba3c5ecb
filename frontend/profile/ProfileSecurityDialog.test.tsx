import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const ui = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../core/ui', () => ui);

import { hasPinHash, isPinProtectionActive, loadUserProfile, saveUserProfileChecked, verifyPin } from '../core';
import { ProfileSecurityDialog } from './ProfileSecurityDialog';

beforeEach(() => ui.showToast.mockReset());
afterEach(() => vi.restoreAllMocks());

function open() {
  const onClose = vi.fn();
  const view = render(<ProfileSecurityDialog isOpen onClose={onClose} />);
  return { onClose, view };
}

const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const type = (testId: string, value: string) => fireEvent.change(field(testId), { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const toastSeen = (message: string, kind: string) =>
  waitFor(() => expect(ui.showToast).toHaveBeenCalledWith(message, kind));

describe('PIN tab', () => {
  test('set, change (wrong then right current PIN), disable, enable and delete', async () => {
    const { view, onClose } = open();
    fireEvent.click(screen.getByRole('tab', { name: 'PIN & Danger Zone' }));
    expect(screen.getByText('PIN Protection Not Active')).toBeInTheDocument();
    expect(screen.getByText('Setup New Security PIN')).toBeInTheDocument();
    expect(screen.queryByTestId('pin-current')).toBeNull();

    type('pin-new', '2468');
    type('pin-confirm', '2469');
    click('Save & Activate PIN');
    expect(await screen.findByRole('alert')).toHaveTextContent('New PIN and Confirm PIN do not match');
    expect(hasPinHash()).toBe(false);
    expect(field('pin-new').value).toBe('2468'); // the typed fields keep their content

    type('pin-confirm', '2468');
    click('Save & Activate PIN');
    await toastSeen('Security PIN set and activated', 'success');
    expect(isPinProtectionActive()).toBe(true);
    expect(screen.getByText('Change Security PIN')).toBeInTheDocument();
    expect(screen.getByText('High-Risk Actions PIN Protected')).toBeInTheDocument();
    expect(screen.getByText('Active')).toBeInTheDocument();
    expect(field('pin-new').value).toBe('');

    // Change: a wrong current PIN keeps the old one.
    type('pin-current', '1111');
    type('pin-new', '1357');
    type('pin-confirm', '1357');
    click('Update PIN');
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect current PIN');
    await expect(verifyPin('2468')).resolves.toBe(true);
    type('pin-current', '2468');
    click('Update PIN');
    await waitFor(() => expect(ui.showToast).toHaveBeenCalledTimes(2));
    await expect(verifyPin('1357')).resolves.toBe(true);

    // Disable: asks for the current PIN; the PIN stays stored.
    click('Disable Protection');
    expect(await screen.findByRole('alert')).toHaveTextContent('Please enter current PIN to remove protection');
    expect(isPinProtectionActive()).toBe(true);
    type('pin-current', '1357');
    click('Disable Protection');
    await toastSeen('PIN protection disabled', 'info');
    expect(isPinProtectionActive()).toBe(false);
    expect(hasPinHash()).toBe(true);
    expect(screen.queryByText('Active')).toBeNull();
    click('Enable Protection'); // no PIN asked
    await toastSeen('PIN protection enabled', 'info');
    expect(isPinProtectionActive()).toBe(true);

    // Closing and reopening keeps the tab and empties the form.
    type('pin-current', '99');
    view.rerender(<ProfileSecurityDialog isOpen={false} onClose={onClose} />);
    view.rerender(<ProfileSecurityDialog isOpen onClose={onClose} />);
    expect(screen.getByText('Change Security PIN')).toBeInTheDocument();
    expect(field('pin-current').value).toBe('');

    type('pin-current', '1357');
    click('Delete PIN');
    await toastSeen('Security PIN removed', 'info');
    expect(hasPinHash()).toBe(false);
    expect(screen.getByText('Setup New Security PIN')).toBeInTheDocument();
    expect(screen.queryByTestId('pin-current')).toBeNull();
  }, 30_000);
});

describe('profile tab', () => {
  test('a blank name is stored as the fallback, and the user menu hears of it', async () => {
    const heard = vi.fn();
    window.addEventListener('zorva-profile-updated', heard);
    open();
    fireEvent.change(screen.getByLabelText('Full Name / Alias'), { target: { value: '   ' } });
    fireEvent.change(screen.getByLabelText('Title / Role'), { target: { value: ' Lead ' } });
    expect(screen.getByTestId('profile-initials')).toHaveTextContent('DB');
    click('Save Profile');
    expect(ui.showToast).toHaveBeenCalledWith('Profile updated successfully', 'success');
    expect(loadUserProfile()).toMatchObject({ name: 'Database Administrator', title: 'Lead' });
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener('zorva-profile-updated', heard);
  });

  test('a write the browser refuses is reported, not toasted as saved', () => {
    open();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    fireEvent.change(screen.getByLabelText('Full Name / Alias'), { target: { value: 'Ana' } });
    click('Save Profile');
    expect(ui.showToast).toHaveBeenCalledTimes(1);
    expect(ui.showToast.mock.calls[0][0]).toMatch(/^Profile not saved\./);
    expect(ui.showToast.mock.calls[0][1]).toBe('error');
    expect(saveUserProfileChecked({ name: 'X' })).toBeNull();
  });

  test('pictures: over 2 MiB refused with the old one kept, exactly 2 MiB accepted, Remove clears', async () => {
    open();
    const pick = (size: number) =>
      act(async () => {
        fireEvent.change(screen.getByTestId('avatar-input'), {
          target: { files: [new File([new Uint8Array(size)], 'me.png', { type: 'image/png' })] },
        });
      });
    await pick(2_097_153);
    expect(ui.showToast).toHaveBeenCalledWith('Image size should be less than 2MB', 'error');
    expect(screen.queryByTestId('profile-avatar')).toBeNull();
    await pick(2_097_152);
    const img = await screen.findByTestId('profile-avatar');
    expect(img.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    expect(loadUserProfile().avatar).toBeNull(); // stored only by Save Profile
    click('Remove');
    expect(screen.queryByTestId('profile-avatar')).toBeNull();
  });

  test('a click on the dimmed area closes; a click inside does not', () => {
    const { onClose } = open();
    fireEvent.mouseDown(screen.getByTestId('profile-security-dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('profile-security-dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
