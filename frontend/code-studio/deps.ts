// What the code-studio area takes from the other areas, each through its index.
export {
  Layer,
  StorageKeys,
  backendApi,
  fileNameOfPath,
  isHostRuntime,
  pickSaveTarget,
  readText,
  removeKey,
  showError,
  showToast,
  toBytes,
  writeJson,
} from '../core';
export { DialogFrame, DialogCloseButton, editorName, readableHighlight } from '../core';
