export { TextContextMenu } from './TextContextMenu';
export {
  copyToastText,
  formatJson,
  insertText,
  removeSelection,
  transformText,
  writeFieldValue,
  menuPosition,
  isEditableTarget,
  isSelectableArea,
  hasOwnMenu,
  type Edit,
  type TransformMode,
} from './textOps';
