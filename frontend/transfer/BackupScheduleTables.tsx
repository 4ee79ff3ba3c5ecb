// The scheduled backup runner's two lists: the schedules with their switch, last status, run and delete
// buttons, and the history of runs, newest first.
import { Check, Loader2, Play, Plus, Trash2, X } from 'lucide-react';
import { ListRow, ListTable, type BackupHistoryEntry, type BackupSchedule } from './deps';
import { formatBackupSize, lastStatusLook, newestFirst } from './scheduledBackup';

const muted = { color: 'var(--text-muted)' };

export interface ScheduleTableProps {
  jobs: BackupSchedule[];
  loading: boolean;
  runningId: string | null;
  onNew: () => void;
  onToggle: (job: BackupSchedule) => Promise<void>;
  onRun: (job: BackupSchedule) => Promise<void>;
  onRemove: (job: BackupSchedule) => void;
}

export function ScheduleTable({
  jobs,
  loading,
  runningId,
  onNew: openForm,
  onToggle: toggle,
  onRun: run,
  onRemove: remove,
}: ScheduleTableProps) {
  return (
    <>
      <div className="flex items-center justify-between gap-2 text-[12px]">
        <span style={muted}>Cron jobs run automatically in the background even when tabs are closed.</span>
        <button type="button" className="mac-btn primary mac-button-primary flex items-center gap-1" onClick={openForm}>
          <Plus size={12} aria-hidden /> New Schedule
        </button>
      </div>
      {loading ? (
        <div className="flex items-center justify-center p-6" data-testid="cron-loading">
          <Loader2 size={20} className="animate-spin" aria-hidden />
        </div>
      ) : jobs.length === 0 ? (
        <div className="p-6 text-center text-[12px]" style={muted}>
          No backup schedules configured yet. Click &quot;+ New Schedule&quot; to set up recurring database dumps.
        </div>
      ) : (
        <ListTable
          className="text-[12px]"
          testId="cron-jobs"
          columns={[
            { label: 'Active' },
            { label: 'Name & Database' },
            { label: 'Schedule' },
            { label: 'Format' },
            { label: 'Last Status' },
            { label: 'Actions' },
          ]}
        >
          {jobs.map((job, i) => {
            const look = lastStatusLook(job.lastStatus);
            return (
              <ListRow key={job.id ?? `new-${i}`} testId="cron-job-row">
                <td className="px-2 py-1.5">
                  <input
                    type="checkbox"
                    checked={job.enabled}
                    title={job.enabled ? 'Enabled' : 'Disabled'}
                    aria-label={`Active ${job.name}`}
                    onChange={() => void toggle(job)}
                  />
                </td>
                <td className="px-2 py-1.5">
                  <div className="font-semibold">{job.name}</div>
                  <div className="text-[11px]" style={muted}>{`${job.connectionName ?? ''} • ${job.database}`}</div>
                </td>
                <td className="px-2 py-1.5 font-mono">{job.cronExpression}</td>
                <td className="px-2 py-1.5">{String(job.format ?? '').toUpperCase()}</td>
                <td className="px-2 py-1.5" style={{ color: look.colour }} data-testid="cron-last-status">
                  <span className="inline-flex items-center gap-1">
                    {look.mark === 'check' ? (
                      <Check size={12} aria-hidden />
                    ) : look.mark === 'cross' ? (
                      <X size={12} aria-hidden />
                    ) : null}
                    {look.label}
                  </span>
                </td>
                <td className="px-2 py-1.5">
                  <span className="flex items-center gap-1">
                    <button
                      type="button"
                      className="mac-btn mac-button-secondary flex items-center gap-1"
                      title="Run immediately"
                      disabled={!job.id || runningId === job.id}
                      onClick={() => void run(job)}
                    >
                      {runningId === job.id ? (
                        <Loader2 size={12} className="animate-spin" aria-hidden />
                      ) : (
                        <Play size={12} aria-hidden />
                      )}{' '}
                      Run
                    </button>
                    <button
                      type="button"
                      className="mac-btn icon-only mac-button-secondary"
                      title="Delete schedule"
                      aria-label="Delete schedule"
                      style={{ color: '#cf222e' }}
                      disabled={!job.id}
                      onClick={() => remove(job)}
                    >
                      <Trash2 size={12} />
                    </button>
                  </span>
                </td>
              </ListRow>
            );
          })}
        </ListTable>
      )}
    </>
  );
}

export function HistoryTable({ history }: { history: BackupHistoryEntry[] }) {
  const shownHistory = newestFirst(history);
  if (shownHistory.length === 0) {
    return (
      <div className="p-6 text-center text-[12px]" style={muted}>
        No backup logs yet. Manual and automated runs will appear here.
      </div>
    );
  }
  return (
    <ListTable
      className="text-[12px]"
      testId="cron-history"
      columns={[
        { label: 'Date' },
        { label: 'Schedule Name' },
        { label: 'Database' },
        { label: 'Status' },
        { label: 'Duration' },
        { label: 'Size' },
      ]}
    >
      {shownHistory.map((h, i) => (
        <ListRow key={h.id ?? i} testId="cron-history-row">
          <td className="px-2 py-1.5 whitespace-nowrap">
            {h.finishedAt ? new Date(h.finishedAt).toLocaleString() : ''}
          </td>
          <td className="px-2 py-1.5">{h.jobName}</td>
          <td className="px-2 py-1.5">{h.database}</td>
          <td className="px-2 py-1.5 font-semibold" style={{ color: lastStatusLook(h.status).colour }}>
            {String(h.status ?? '').toUpperCase()}
          </td>
          <td className="px-2 py-1.5">{`${h.durationMs} ms`}</td>
          <td className="px-2 py-1.5">{formatBackupSize(h.fileSize)}</td>
        </ListRow>
      ))}
    </ListTable>
  );
}
