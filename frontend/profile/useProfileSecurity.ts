// The profile and security dialog's concerns, one hook each: the profile fields (read afresh from the
// store on every opening) and their save, the avatar picture picker, the PIN form's entries, and the PIN
// actions that save them. PIN actions run one at a time (hashing takes a moment); the dialog's own PIN
// checks write no audit records.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import {
  hasPinHash,
  isPinProtectionActive,
  loadUserProfile,
  removeSecurityPin,
  saveUserProfileChecked,
  setSecurityPin,
  verifyPin,
  showToast,
} from './deps';
import { avatarTooLarge, checkCurrentPin, checkPinChange, profilePatch, readFileAsDataUrl } from './profileRules';

export type ProfileTabId = 'profile' | 'security';

const STORAGE_REFUSED = 'The browser refused to store it (its storage may be full or switched off).';

/** The name, title, e-mail and avatar, read from the store on each opening, and their save. */
export function useProfileFields(isOpen: boolean) {
  const [name, setName] = useState('');
  const [title, setTitle] = useState('');
  const [email, setEmail] = useState('');
  const [avatar, setAvatar] = useState<string | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    const profile = loadUserProfile();
    setName(profile.name);
    setTitle(profile.title);
    setEmail(profile.email);
    setAvatar(profile.avatar);
  }, [isOpen]);

  const saveProfile = () => {
    const saved = saveUserProfileChecked(profilePatch({ name, title, email, avatar }));
    if (!saved) {
      showToast(
        `Profile not saved. ${avatar ? 'The browser refused to store it (the picture may be too large for its storage).' : STORAGE_REFUSED}`,
        'error',
      );
      return;
    }
    setName(saved.name);
    setTitle(saved.title);
    setEmail(saved.email);
    setAvatar(saved.avatar);
    showToast('Profile updated successfully', 'success');
  };

  return { name, setName, title, setTitle, email, setEmail, avatar, setAvatar, saveProfile };
}

export type ProfileFields = ReturnType<typeof useProfileFields>;

/** The hidden file input behind "Upload Avatar": a picture small enough is read into the avatar. */
export function useAvatarPicker(setAvatar: (avatar: string | null) => void) {
  const fileInput = useRef<HTMLInputElement>(null);

  const pickAvatar = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = ''; // choosing the same file again still reports a change
    if (!file) return;
    if (avatarTooLarge(file.size)) {
      showToast('Image size should be less than 2MB', 'error');
      return;
    }
    try {
      setAvatar(await readFileAsDataUrl(file));
    } catch (err) {
      showToast(`The picture could not be read: ${err instanceof Error ? err.message : String(err)}`, 'error');
    }
  };

  return { fileInput, pickAvatar };
}

export type AvatarPicker = ReturnType<typeof useAvatarPicker>;

/** The PIN form's three entries and its error line, emptied on each opening. */
export function usePinForm(isOpen: boolean) {
  const [newPin, setNewPin] = useState('');
  const [confirmPin, setConfirmPin] = useState('');
  const [currentPin, setCurrentPin] = useState('');
  const [pinError, setPinError] = useState('');

  useEffect(() => {
    if (!isOpen) return;
    setNewPin('');
    setConfirmPin('');
    setCurrentPin('');
    setPinError('');
  }, [isOpen]);

  return { newPin, setNewPin, confirmPin, setConfirmPin, currentPin, setCurrentPin, pinError, setPinError };
}

export type PinForm = ReturnType<typeof usePinForm>;

/** Whether a PIN is stored and protection is on (read on each opening), and the actions on them. */
export function usePinActions(isOpen: boolean, form: PinForm) {
  const [hasPin, setHasPin] = useState(false);
  const [protectionActive, setProtectionActive] = useState(false);
  const [busy, setBusy] = useState(false);
  const { newPin, confirmPin, currentPin, setNewPin, setConfirmPin, setCurrentPin, setPinError } = form;

  useEffect(() => {
    if (!isOpen) return;
    setHasPin(hasPinHash());
    setProtectionActive(isPinProtectionActive());
  }, [isOpen]);

  /** Runs one PIN action with the form locked (hashing takes a moment). */
  const run = async (action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };

  const savePin = () =>
    run(async () => {
      setPinError('');
      const problem = await checkPinChange({ newPin, confirmPin, currentPin }, hasPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      if (!(await setSecurityPin(newPin))) {
        setPinError(`The PIN was not stored. ${STORAGE_REFUSED}`);
        return;
      }
      setHasPin(true);
      setProtectionActive(true);
      setNewPin('');
      setConfirmPin('');
      setCurrentPin('');
      showToast('Security PIN set and activated', 'success');
    });

  const deletePin = () =>
    run(async () => {
      const problem = await checkCurrentPin(currentPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      removeSecurityPin();
      setHasPin(false);
      setProtectionActive(false);
      setCurrentPin('');
      setPinError('');
      showToast('Security PIN removed', 'info');
    });

  const toggleProtection = () =>
    run(async () => {
      if (!protectionActive) {
        if (!saveUserProfileChecked({ isPinEnabled: true })) {
          setPinError(`Protection was not turned on. ${STORAGE_REFUSED}`);
          return;
        }
        setProtectionActive(true);
        showToast('PIN protection enabled', 'info');
        return;
      }
      const problem = await checkCurrentPin(currentPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      if (!saveUserProfileChecked({ isPinEnabled: false })) {
        setPinError(`Protection was not turned off. ${STORAGE_REFUSED}`);
        return;
      }
      setProtectionActive(false);
      setCurrentPin('');
      setPinError('');
      showToast('PIN protection disabled', 'info');
    });

  return { hasPin, protectionActive, busy, savePin, deletePin, toggleProtection };
}

export type PinActions = ReturnType<typeof usePinActions>;
