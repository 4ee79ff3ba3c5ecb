// Rules of the profile and security dialog, kept free of React so tests call them directly.

export const PIN_MAX_LENGTH = 8;
export const PIN_MIN_LENGTH = 4;
/** Largest avatar picture accepted, in bytes (a file of exactly this size is accepted). */
export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_TYPES = 'image/png, image/jpeg, image/webp';
export const FALLBACK_NAME = 'Database Administrator';

export const PinMessages = {
  tooShort: 'PIN must be at least 4 digits',
  mismatch: 'New PIN and Confirm PIN do not match',
  currentMissingForChange: 'Please enter your current PIN to change it',
  currentMissingForRemoval: 'Please enter current PIN to remove protection',
  currentWrong: 'Incorrect current PIN',
} as const;

export interface PinFields {
  newPin: string;
  confirmPin: string;
  currentPin: string;
}

type Verify = (pin: string) => Promise<boolean>;

/**
 * Checks of "Save & Activate PIN" / "Update PIN", in order; the first failing one's message, or null.
 * The current PIN is asked (and verified) only while a PIN is stored, and only after the new PIN passed.
 */
export async function checkPinChange(fields: PinFields, hasPin: boolean, verify: Verify): Promise<string | null> {
  if (fields.newPin.trim().length < PIN_MIN_LENGTH) return PinMessages.tooShort;
  if (fields.newPin !== fields.confirmPin) return PinMessages.mismatch;
  if (hasPin) {
    if (fields.currentPin === '') return PinMessages.currentMissingForChange;
    if (!(await verify(fields.currentPin))) return PinMessages.currentWrong;
  }
  return null;
}

/** Checks of "Delete PIN" and of turning protection off: the current PIN must be given and right. */
export async function checkCurrentPin(currentPin: string, verify: Verify): Promise<string | null> {
  if (currentPin === '') return PinMessages.currentMissingForRemoval;
  if (!(await verify(currentPin))) return PinMessages.currentWrong;
  return null;
}

export function avatarTooLarge(sizeInBytes: number): boolean {
  return sizeInBytes > AVATAR_MAX_BYTES;
}

/** The picture's stand-in: the first two characters of the name in capitals, or "DB". */
export function avatarInitials(name: string): string {
  const trimmed = name.trim();
  return trimmed === '' ? 'DB' : Array.from(trimmed).slice(0, 2).join('').toUpperCase();
}

/** What "Save Profile" stores: trimmed fields, and the fallback name for a blank one. */
export function profilePatch(fields: { name: string; title: string; email: string; avatar: string | null }) {
  return {
    name: fields.name.trim() || FALLBACK_NAME,
    title: fields.title.trim(),
    email: fields.email.trim(),
    avatar: fields.avatar,
  };
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('The picture could not be read'));
    reader.readAsDataURL(file);
  });
}
