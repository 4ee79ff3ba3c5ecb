// Registry of application dialogs mounted by ModalHost: dialog name → lazily loaded component. A feature plugs
// its dialog in by adding one line here, e.g.  ConnectionDialog: lazy(loadConnectionDialog),
// ModalHost passes each dialog the props of its row; a dialog without an entry shows NotBuiltDialog when opened.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import {
  loadAuditLogDialog,
  loadConnectionBackupDialog,
  loadConnectionDialog,
  loadDataDiffDialog,
  loadDataTransferWizard,
  loadDeleteConfirmDialog,
  loadMockDataDialog,
  loadNavicatMigrationDialog,
  loadProfileSecurityDialog,
  loadScheduledBackupDialog,
  loadSchemaDiffDialog,
  loadSshServerDialog,
  loadSpotlightSqlRunner,
} from '../deps';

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
  ConnectionDialog: lazy(() => loadConnectionDialog().then((m) => ({ default: m.ConnectionDialog }))),
  SshServerDialog: lazy(() => loadSshServerDialog().then((m) => ({ default: m.SshServerDialog }))),
  ConnectionBackupDialog: lazy(() => loadConnectionBackupDialog().then((m) => ({ default: m.ConnectionBackupDialog }))),
  NavicatMigrationDialog: lazy(() => loadNavicatMigrationDialog().then((m) => ({ default: m.NavicatMigrationDialog }))),
  DeleteConfirmDialog: lazy(() => loadDeleteConfirmDialog().then((m) => ({ default: m.DeleteConfirmDialog }))),
  SpotlightSqlRunner: lazy(loadSpotlightSqlRunner),
  ProfileSecurityDialog: lazy(() => loadProfileSecurityDialog().then((m) => ({ default: m.ProfileSecurityDialog }))),
  AuditLogDialog: lazy(() => loadAuditLogDialog().then((m) => ({ default: m.AuditLogDialog }))),
  MockDataDialog: lazy(loadMockDataDialog),
  SchemaDiffDialog: lazy(loadSchemaDiffDialog),
  DataDiffDialog: lazy(loadDataDiffDialog),
  DataTransferWizard: lazy(loadDataTransferWizard),
  ScheduledBackupDialog: lazy(loadScheduledBackupDialog),
};
