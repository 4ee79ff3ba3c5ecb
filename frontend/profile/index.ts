export { ProfileSecurityDialog, type ProfileSecurityDialogProps } from './ProfileSecurityDialog';
export { AuditLogDialog, type AuditLogDialogProps } from './AuditLogDialog';
