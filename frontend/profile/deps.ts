// What the profile area takes from the other areas, each through its index.
export {
  type AuditLogFile,
  type AuditRecord,
  backendApi,
  hasPinHash,
  isPinProtectionActive,
  loadUserProfile,
  pickSaveTarget,
  removeSecurityPin,
  requirePin,
  saveUserProfileChecked,
  setSecurityPin,
  showToast,
  verifyPin,
} from '../core';
