export { ProfileSecurityDialog, type ProfileSecurityDialogProps } from './ProfileSecurityDialog';
export { AuditLogDialog, type AuditLogDialogProps } from './AuditLogDialog';
export { avatarInitials } from './profileRules';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadProfileSecurityDialog = () => import('./ProfileSecurityDialog');
export const loadAuditLogDialog = () => import('./AuditLogDialog');
