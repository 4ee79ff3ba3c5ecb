// What the compare area offers the other areas.

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadSchemaDocumenter = () => import('./documents/schemaDocumenter');
export const loadErdViewer = () => import('./ErdViewer');
export const loadSchemaDiffDialog = () => import('./SchemaDiffDialog');
export const loadDataDiffDialog = () => import('./DataDiffDialog');
