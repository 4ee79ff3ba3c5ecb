// What the table-data area takes from the other areas, each through its index.
export {
  type ColumnInfo,
  type ConnectionProfile,
  type QueryResult,
  type SaveTarget,
  DEFAULT_ENGINE_ID,
  KeyHint,
  backendApi,
  engineOf,
  escapeSqlText,
  hideLoader,
  isSqlNumber,
  keyValueLiteral,
  noRowChangedError,
  pickSaveTarget,
  quoteIdent,
  showConfirm,
  showError,
  showLoader,
  showToast,
  setHeldWork,
  useVirtualRows,
} from '../core';
export { JobProgressModal } from '../transfer';
export { DialogFrame } from '../core';
export { useMenuKeys } from '../core';
