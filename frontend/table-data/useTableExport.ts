// Exporting a whole table from the table-data tab: pick the file, start the service's export job and
// hold it for the progress dialog, which writes the file when the job is done.
import { useState } from 'react';
import { backendApi, pickSaveTarget, showError, type ConnectionProfile, type SaveTarget } from './deps';

export interface ExportJob {
  jobId: string;
  title: string;
  target: SaveTarget;
}

export function useTableExport(connection: ConnectionProfile | null | undefined, database: string, tableName: string) {
  const [exportJob, setExportJob] = useState<ExportJob | null>(null);

  const startExport = async (format: 'xlsx' | 'csv') => {
    const label = format === 'xlsx' ? 'Excel' : 'CSV';
    if (!connection || !database) {
      showError('No active connection or database selected.', `Export ${label}`);
      return;
    }
    const saveTarget = await pickSaveTarget(
      `${tableName}_export`,
      format,
      format === 'xlsx' ? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' : 'text/csv',
    );
    if (!saveTarget) return;
    try {
      const reply = await backendApi.startExportJob(connection, database, tableName, format);
      if (reply?.success && reply.jobId) {
        setExportJob({
          jobId: reply.jobId,
          title: `Exporting table '${tableName}' to ${label}...`,
          target: saveTarget,
        });
      } else {
        showError(`Failed to start ${label} export job: ${reply?.error || 'Unknown error'}`, 'Export Error');
      }
    } catch (e) {
      showError(`Export failed: ${e instanceof Error ? e.message : String(e)}`, 'Export Error');
    }
  };

  return { exportJob, startExport, closeExport: () => setExportJob(null) };
}
