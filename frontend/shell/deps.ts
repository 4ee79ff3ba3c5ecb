// What the shell takes from the other areas, each through its index, with the few adapters the shell needs.
import { backendApi, app, event, getCurrentWindow, invokeHost, isHostRuntime, type UnlistenFn } from '../core';

export type { ConnectionProfile, SchemaObjects, OpenFilePayload, UpdateInfo, TrayConnectionItem } from '../core';
export type { UserProfile } from '../core';
export type { ConfirmRequest, ToastType } from '../core';
export type { UnlistenFn };
export { readText, writeText } from '../core';
export { SECRET_FIELDS } from '../core';
export { engineOf, quoteIdent, quoteNativeName } from '../core';
export { showToast, showError, showConfirm, showLoader, hideLoader, Layer } from '../core';
export { DialogFrame, keyShortcuts, readableHighlight, useMenuKeys } from '../core';
export { useReleaseSelectionOnUnmount } from '../core';
export { type HeldWork, anyHeldWork, heldWorkOf, setHeldWork, useHeldWork } from '../core';
export { loadUserProfile, isPinProtectionActive } from '../core';
export { WindowEvents, HostEvents, emit as emitWindowEvent, listen as listenWindowEvent } from '../core';
export { backendApi, getCurrentWindow, invokeHost, isHostRuntime };
export { toBytes, useWindowDragDrop, WINDOW_DROP_OWNER_ATTRIBUTE } from '../core';

/** Subscribes to a host event with a payload callback; resolves to the function ending the subscription. */
export function listenHost<T>(name: string, cb: (payload: T) => void): Promise<UnlistenFn> {
  return event.listen<T>(name, (e) => cb(e.payload));
}

/** The application's version as the host reports it; rejects outside the host. */
export function getAppVersion(): Promise<string> {
  if (!isHostRuntime()) return Promise.reject(new Error('not in the desktop host'));
  return app.getVersion();
}

/** Asks the host to maximise this window (the permission set refuses it; callers ignore the refusal). */
export function requestMaximise(): Promise<void> {
  return getCurrentWindow().maximize();
}
export { useConnections } from '../connections';
export { isSshServerEntry } from '../connections';
export { NotBuiltNotice, UiServiceHost } from '../core';
export { avatarInitials } from '../profile';
export { shownRowsText } from '../query';

// The feature panels and dialogs, loaded on first use.
export { loadApiClient } from '../api-workbench';
export { loadCodeStudio } from '../code-studio';
export { loadSchemaDocumenter, loadErdViewer, loadSchemaDiffDialog, loadDataDiffDialog } from '../compare';
export {
  loadConnectionDialog,
  loadSshServerDialog,
  loadConnectionBackupDialog,
  loadNavicatMigrationDialog,
} from '../connections';
export { loadDeleteConfirmDialog } from '../core';
export { loadTableDesigner, loadViewDesigner, loadRoutineDesigner } from '../designers';
export { loadObjectsView, loadExplorerSidebar } from '../explorer';
export { loadRedisManager, loadMongoCollectionView } from '../nosql';
export { loadProfileSecurityDialog, loadAuditLogDialog } from '../profile';
export { loadQueryEditor, loadSpotlightSqlRunner } from '../query';
export { loadSshTerminal, loadSftpBrowser, loadRemoteFileEditor } from '../remote';
export { loadServerMonitor, loadHealthAdvisor } from '../server';
export { loadTableDataView } from '../table-data';
export {
  loadDumpSqlDialog,
  loadExecuteSqlFileDialog,
  loadMockDataDialog,
  loadDataTransferWizard,
  loadScheduledBackupDialog,
} from '../transfer';
