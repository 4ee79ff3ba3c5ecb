// Registry of application dialogs mounted by ModalHost: dialog name → lazily loaded component. A feature plugs
// its dialog in by adding one line here, e.g.  ConnectionDialog: lazy(() => import('../connections/ConnectionDialog')),
// ModalHost passes each dialog the props of its row; a dialog without an entry shows NotBuiltDialog when opened.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

export type DialogName =
  | 'ConnectionDialog'
  | 'SshServerDialog'
  | 'ConnectionBackupDialog'
  | 'NavicatMigrationDialog'
  | 'DataTransferWizard'
  | 'MockDataDialog'
  | 'SchemaDiffDialog'
  | 'ScheduledBackupDialog'
  | 'AuditLogDialog'
  | 'DeleteConfirmDialog'
  | 'SpotlightSqlRunner'
  | 'DataDiffDialog'
  | 'ProfileSecurityDialog';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type DialogComponent = ComponentType<any> | LazyExoticComponent<ComponentType<any>>;

export const dialogs: Partial<Record<DialogName, DialogComponent>> = {
  ConnectionDialog: lazy(() =>
    import('../connections/ConnectionDialog/ConnectionDialog').then((m) => ({ default: m.ConnectionDialog })),
  ),
  SshServerDialog: lazy(() => import('../connections/SshServerDialog').then((m) => ({ default: m.SshServerDialog }))),
  ConnectionBackupDialog: lazy(() =>
    import('../connections/backup/ConnectionBackupDialog').then((m) => ({ default: m.ConnectionBackupDialog })),
  ),
  NavicatMigrationDialog: lazy(() =>
    import('../connections/NavicatMigrationDialog').then((m) => ({ default: m.NavicatMigrationDialog })),
  ),
  DeleteConfirmDialog: lazy(() =>
    import('../core/helpers/DeleteConfirmDialog').then((m) => ({ default: m.DeleteConfirmDialog })),
  ),
  SpotlightSqlRunner: lazy(() => import('../query/SpotlightSqlRunner')),
  ProfileSecurityDialog: lazy(() =>
    import('../profile/ProfileSecurityDialog').then((m) => ({ default: m.ProfileSecurityDialog })),
  ),
  AuditLogDialog: lazy(() => import('../profile/AuditLogDialog').then((m) => ({ default: m.AuditLogDialog }))),
  MockDataDialog: lazy(() => import('../transfer/MockDataDialog')),
  SchemaDiffDialog: lazy(() => import('../compare/SchemaDiffDialog')),
  DataDiffDialog: lazy(() => import('../compare/DataDiffDialog')),
  DataTransferWizard: lazy(() => import('../transfer/DataTransferWizard')),
  ScheduledBackupDialog: lazy(() => import('../transfer/ScheduledBackupDialog')),
};
