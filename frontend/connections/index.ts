// The connections area's public face: the root and the sidebar use these.
export { useConnections, EMPTY_SCHEMA_OBJECTS, fillPasswordsFromCredentialStore } from './useConnections';
export type { ConnectionsState, PendingDeletion, SchemaObjectLists } from './useConnections';
export { ConnectionDialog } from './ConnectionDialog/ConnectionDialog';
export type { ConnectionDialogProps } from './ConnectionDialog/ConnectionDialog';
export { SshServerDialog } from './SshServerDialog';
export type { SshServerDialogProps } from './SshServerDialog';
export { NamePromptDialog } from './NamePromptDialog';
export { useConnectionGroups } from './useConnectionGroups';
export type { GroupModalState, GroupContextMenuState, UseConnectionGroupsOptions } from './useConnectionGroups';
export { ConnectionBackupDialog } from './backup/ConnectionBackupDialog';
export { NavicatMigrationDialog } from './NavicatMigrationDialog';
export {
  CONNECTION_ENGINES,
  engineLabel,
  engineOfProfile,
  existingGroupsOf,
  getEngine,
  isSshServerEntry,
  normalizeProfileForSave,
  normalizeProfileForTest,
  profileKey,
  readEngineId,
  SECRET_FIELDS,
  stripSecrets,
  switchProfileEngine,
} from './profile';
export type { ConnectionEngine, EngineId } from './profile';
export type { ConnectionForm, ConnectionProfile } from './types';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadConnectionDialog = () => import('./ConnectionDialog/ConnectionDialog');
export const loadSshServerDialog = () => import('./SshServerDialog');
export const loadConnectionBackupDialog = () => import('./backup/ConnectionBackupDialog');
export const loadNavicatMigrationDialog = () => import('./NavicatMigrationDialog');
