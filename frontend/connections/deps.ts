// What the connections area takes from the other areas, each through its index.
export {
  CONNECTION_ENGINE_IDS,
  type ConnectionEngineId,
  type ConnectionProfile,
  type ConnectionTestResult,
  type EngineInfo,
  type NavicatMigrationResult,
  SECRET_FIELDS,
  type SchemaObjects,
  backendApi,
  connectionKey,
  listen,
  engineById,
  engineOf,
  hideLoader,
  isHostRuntime,
  pickSaveTarget,
  showConfirm,
  showError,
  showLoader,
  showToast,
} from '../core';
export { DialogFrame, DialogCloseButton } from '../core';
