// The explorer area's public face: the shell mounts the sidebar and the Objects tab.
export { ExplorerSidebar, type ExplorerSidebarProps } from './ExplorerSidebar';
export { ObjectsView, type ObjectsViewProps } from './objects/ObjectsView';
export type { SavedQueriesFolderProps } from './tree/DatabaseTreeNode';
export { getTableClipboard, setTableClipboard, type TableClipboardEntry } from './tableClipboard';
export { proposeCopyName } from './copyName';
export {
  columnDataType,
  columnIsAutoIncrement,
  columnIsPrimaryKey,
  columnNullable,
  columnScale,
  indexComment,
} from './records';
export { MaintainResultsDialog, PasteTableDialog, RenameTableDialog } from './dialogs/TableDialogs';
