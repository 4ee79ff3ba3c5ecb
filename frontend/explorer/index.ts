// The explorer area's public face: the shell mounts the sidebar and the Objects tab.
export { ExplorerSidebar, type ExplorerSidebarProps } from './sidebar/ExplorerSidebar';
export { ObjectsView, type ObjectsViewProps } from './objects/ObjectsView';
export type { SavedQueriesFolderProps } from './tree/DatabaseTreeNode';
export { getTableClipboard, setTableClipboard, type TableClipboardEntry } from './state/tableClipboard';
export { proposeCopyName } from './sql/copyName';
export {
  columnDataType,
  columnIsAutoIncrement,
  columnIsPrimaryKey,
  columnNullable,
  columnScale,
  indexComment,
} from './state/records';
export { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from './dialogs/TableDialogs';
export { writeClipboardText } from './state/clipboardText';
export { engineLook } from './tree/ConnectionTreeNode';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadObjectsView = () => import('./objects/ObjectsView');
export const loadExplorerSidebar = () => import('./sidebar/ExplorerSidebar');
