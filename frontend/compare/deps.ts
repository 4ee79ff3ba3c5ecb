// What the compare area takes from the other areas, each through its index.
export {
  DEFAULT_ENGINE_ID,
  type ConnectionProfile,
  type FullSchema,
  type SchemaDiffResult,
  type SchemaDifference,
  backendApi,
  engineOrDefault,
  escapeSqlText,
  hideLoader,
  pickSaveTarget,
  quoteIdent,
  showConfirm,
  showError,
  showLoader,
  showToast,
} from '../core';
export { DialogFrame } from '../core';
