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
