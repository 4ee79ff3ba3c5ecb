// What the remote area takes from the other areas, each through its index.
export {
  type ApiResult,
  type ConnectionProfile,
  type SftpFileEntry,
  type SftpTransferStatus,
  backendApi,
  isHostRuntime,
  pickSaveTarget,
  showConfirm,
  showToast,
  useWindowDragDrop,
  WINDOW_DROP_OWNER_ATTRIBUTE,
} from '../core';
export { DialogFrame, editorName, keyShortcuts, readableHighlight } from '../core';
export { isListKey, movedRow, rowsPerPage, useMenuKeys } from '../core';
