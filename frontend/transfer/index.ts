// What the transfer area offers the other areas.
export { default as JobProgressModal } from './JobProgressModal';

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadDumpSqlDialog = () => import('./DumpSqlDialog');
export const loadExecuteSqlFileDialog = () => import('./ExecuteSqlFileDialog');
export const loadMockDataDialog = () => import('./MockDataDialog');
export const loadDataTransferWizard = () => import('./DataTransferWizard');
export const loadScheduledBackupDialog = () => import('./ScheduledBackupDialog');
