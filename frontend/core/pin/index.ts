export {
  DEFAULT_PROFILE,
  PIN_KDF_ITERATIONS,
  hashPin,
  legacyPinHash,
  isPinStorageAvailable,
  hasPinHash,
  loadUserProfile,
  saveUserProfile,
  saveUserProfileChecked,
  isPinProtectionActive,
  verifyPin,
  setSecurityPin,
  removeSecurityPin,
  requirePin,
} from './store';
export type { PinRequest, UserProfile } from './types';
export { PinVerificationModal } from './PinVerificationModal';
