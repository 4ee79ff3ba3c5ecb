export { pickSaveTarget, suggestedFileName, fileNameOfPath, type SaveTarget, type BinaryData } from './saveTarget';
export { toBytes, toBase64 } from './bytes';
export { notifyDesktop } from './notifyDesktop';
export { useWindowDragDrop } from './useWindowDragDrop';
export {
  useVirtualRows,
  computeVirtualWindow,
  type VirtualWindow,
  type UseVirtualRowsOptions,
  type VirtualRows,
} from './virtualRows';
export { DeleteConfirmDialog, type DeleteConfirmDialogProps } from './DeleteConfirmDialog';
export { releaseSelectionWithin, useReleaseSelectionOnUnmount } from './releaseSelection';
