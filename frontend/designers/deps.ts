// What the designers area takes from the other areas, each through its index.
export {
  type ColumnInfo,
  type ConnectionProfile,
  type DdlPreviewExtra,
  type DdlResult,
  type IndexRow,
  type QueryResult,
  backendApi,
  engineOrDefault,
  editorName,
  quoteIdent,
  readableHighlight,
  showConfirm,
} from '../core';
export { writeClipboardText } from '../explorer';
export { type GridRow, ResultsGrid, sqlCompletionSource, useCompletionData } from '../query';
