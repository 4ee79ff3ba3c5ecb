// What the core area offers the other areas.
export { type ImportFile, type RedisInfoReply, backendApi } from './api';
export type { DdlPreviewExtra, SchemaObjectsOptions } from './api/schema';
export {
  CONNECTION_ENGINE_IDS,
  type ConnectionEngineId,
  type EngineIcon,
  DEFAULT_ENGINE_ID,
  type EngineInfo,
  engineById,
  engineOf,
  engineOrDefault,
} from './engines';
export { type HeldWork, anyHeldWork, heldWorkOf, setHeldWork, useHeldWork } from './heldWork';
export {
  HostEvents,
  type SchemaChangedDetail,
  WINDOW_DROP_OWNER_ATTRIBUTE,
  WindowEvents,
  connectionKey,
  emit,
  listen,
} from './events/names';
export {
  DeleteConfirmDialog,
  type SaveTarget,
  fileNameOfPath,
  notifyDesktop,
  pickSaveTarget,
  toBase64,
  toBytes,
  useVirtualRows,
  releaseSelectionWithin,
  useReleaseSelectionOnUnmount,
  useWindowDragDrop,
} from './helpers';
export { type UnlistenFn, app, event, getCurrentWindow, invokeHost, isHostRuntime } from './hostShell';
export {
  type PinRequest,
  type UserProfile,
  hasPinHash,
  isPinProtectionActive,
  loadUserProfile,
  removeSecurityPin,
  requirePin,
  saveUserProfileChecked,
  setSecurityPin,
  verifyPin,
} from './pin';
export {
  escapeSqlText,
  isBinaryColumnType,
  isSqlNumber,
  keyValueLiteral,
  quoteIdent,
  quoteNativeName,
} from './sql/escape';
export { SqlKeywords, formatSql } from './sql/format';
export { type ModifyingOp, destructiveHits, detectModifyingOps } from './sql/guard';
export { type SqlToken, isInertComment, sqlFamilyOf, tokenizeSql } from './sql/lexer';
export { maskSqlSecrets } from './sql/maskSecrets';
export { noRowChangedError } from './sql/writeResult';
export { StorageKeys, readJson, readText, removeKey, writeJson, writeText } from './storage';
export {
  type AdvisorReport,
  type ApiExecuteRequest,
  type ApiExecuteResponse,
  type ApiResult,
  type AuditLogFile,
  type AuditRecord,
  type BackupHistoryEntry,
  type BackupSchedule,
  type ColumnInfo,
  type ConnectionProfile,
  type ConnectionTestResult,
  type DdlResult,
  type FullSchema,
  type IndexRow,
  type JobFileResult,
  type JobStatus,
  type NamedObject,
  type NavicatMigrationResult,
  type OpenFilePayload,
  type QueryField,
  type QueryResult,
  type RedisKeyEntry,
  type Row,
  SECRET_FIELDS,
  type SchemaDiffResult,
  type SchemaDifference,
  type SchemaObjects,
  type ServerProcess,
  type SftpFileEntry,
  type SftpTransferStatus,
  type TableStructure,
  type TableSummary,
  type TrayConnectionItem,
  type UpdateInfo,
} from './types';
export {
  type ConfirmRequest,
  DialogTabs,
  type ErrorDetail,
  IconButton,
  KeyHint,
  Layer,
  ListRow,
  ListTable,
  NotBuiltNotice,
  type ToastType,
  UiServiceHost,
  hideLoader,
  showConfirm,
  showError,
  showLoader,
  showToast,
} from './ui';
// Straight from its module, so that tests replacing the UI senders keep the real dialog frame.
export { DialogFrame, DialogCloseButton, type DialogFrameProps } from './ui/DialogFrame';
export { useMenuKeys } from './ui/menuKeys';
export { entersHeadings, headingKey, isListKey, movedRow, rowsPerPage } from './ui/listKeys';
export { editorName, readableHighlight } from './ui/editorLook';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadDeleteConfirmDialog = () => import('./helpers/DeleteConfirmDialog');
export { API_BASE_URL, SERVICE_UNREACHABLE, serviceAuthHeaders } from './transport';
// Its own module, so that tests replacing the dialogs and toasts of ./ui keep it.
export { keyShortcuts } from './ui/keyShortcuts';
