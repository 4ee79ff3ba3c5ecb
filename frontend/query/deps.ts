// The core services the query area uses, gathered in one module so tests can stand in for them.
export { API_BASE_URL, backendApi, serviceAuthHeaders, setHeldWork } from '../core';
export { showToast, showError, showConfirm, showLoader, hideLoader } from '../core';
export type { ConfirmRequest } from '../core';
export { escapeSqlText, quoteIdent } from '../core';
export { KeyHint, keyShortcuts, readableHighlight } from '../core';
export { isPinProtectionActive, requirePin } from '../core';
export type { PinRequest } from '../core';
export { notifyDesktop, pickSaveTarget, useVirtualRows } from '../core';
export type { SaveTarget } from '../core';
export type { ConnectionProfile, QueryResult, Row, QueryField } from '../core';
export {
  type ModifyingOp,
  type SchemaChangedDetail,
  SqlKeywords,
  type SqlToken,
  connectionKey,
  destructiveHits,
  detectModifyingOps,
  emit,
  formatSql,
  isBinaryColumnType,
  isInertComment,
  keyValueLiteral,
  listen,
  maskSqlSecrets,
  noRowChangedError,
  sqlFamilyOf,
  tokenizeSql,
} from '../core';
export { DialogFrame } from '../core';
