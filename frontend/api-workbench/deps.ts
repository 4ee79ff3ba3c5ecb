// What the api-workbench area takes from the other areas, each through its index.
export {
  type ApiExecuteRequest,
  type ApiExecuteResponse,
  StorageKeys,
  backendApi,
  isHostRuntime,
  keyShortcuts,
  pickSaveTarget,
  readText,
  removeKey,
  writeText,
} from '../core';
export { DialogFrame, IconButton } from '../core';
