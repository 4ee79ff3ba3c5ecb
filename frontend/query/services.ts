// The core services the query area uses, gathered in one module so tests can stand in for them.
export { backendApi } from '../core/api';
export { showToast, showError, showConfirm, showLoader, hideLoader } from '../core/ui';
export type { ConfirmRequest } from '../core/ui';
export { escapeSqlText, quoteIdent } from '../core/sql/escape';
export { isPinProtectionActive, requirePin } from '../core/pin';
export type { PinRequest } from '../core/pin';
export { notifyDesktop, pickSaveTarget, useVirtualRows } from '../core/helpers';
export type { SaveTarget } from '../core/helpers';
export type { ConnectionProfile, QueryResult, Row, QueryField } from '../core/types';
