// The scheduled backup runner: the service's backup schedules and its history of runs, a form for new
// schedules, the on/off switch, running one at once and deleting one behind the security PIN.
import { useCallback, useEffect, useState } from 'react';
import { CalendarClock, Check, Loader2, Play, Plus, Trash2, X } from 'lucide-react';
import {
  backendApi,
  DialogFrame,
  DialogTabs,
  ListRow,
  ListTable,
  requirePin,
  type BackupHistoryEntry,
  type BackupSchedule,
} from './deps';
import {
  CRON_PRESETS,
  formatBackupSize,
  lastStatusLook,
  newScheduleForm,
  newestFirst,
  scheduleFromForm,
  type CronPreset,
  type ScheduleForm,
} from './scheduledBackup';

interface NamedConnection {
  id?: string;
  name?: string;
}

export interface ScheduledBackupDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections?: NamedConnection[];
  activeConnection?: NamedConnection | null;
  activeDatabase?: string;
  theme?: string;
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : '';
}

const muted = { color: 'var(--text-muted)' };

export function ScheduledBackupDialog({
  isOpen,
  onClose,
  connections = [],
  activeConnection,
  activeDatabase,
}: ScheduledBackupDialogProps) {
  const [tab, setTab] = useState<'schedules' | 'history'>('schedules');
  const [jobs, setJobs] = useState<BackupSchedule[]>([]);
  const [history, setHistory] = useState<BackupHistoryEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [form, setForm] = useState<ScheduleForm | null>(null);
  const [saving, setSaving] = useState(false);
  const [runningId, setRunningId] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [jobsReply, historyReply] = await Promise.all([backendApi.getCronJobs(), backendApi.getCronHistory()]);
      if (jobsReply?.success) setJobs(jobsReply.jobs ?? []);
      if (historyReply?.success) setHistory(historyReply.history ?? []);
    } catch (err) {
      console.error('Failed loading cron data:', err);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    setTab('schedules');
    setForm(null);
    void load();
  }, [isOpen, load]);

  if (!isOpen) return null;

  const openForm = () => setForm(newScheduleForm(connections, activeConnection, activeDatabase));
  const patch = (change: Partial<ScheduleForm>) => setForm((f) => (f ? { ...f, ...change } : f));

  const save = async () => {
    if (!form) return;
    const schedule = scheduleFromForm(form, connections);
    if (!schedule) {
      window.alert('Please provide a name and database');
      return;
    }
    setSaving(true);
    try {
      const reply = await backendApi.saveCronJob(schedule);
      if (reply?.success) {
        setForm(null);
        await load();
      } else {
        window.alert(reply?.error || 'Failed saving backup schedule');
      }
    } catch (err) {
      window.alert(messageOf(err) || 'Failed saving job');
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (job: BackupSchedule) => {
    const sent = { ...job, enabled: !job.enabled };
    try {
      const reply = await backendApi.saveCronJob(sent);
      if (reply?.success) setJobs((list) => list.map((j) => (j.id === job.id ? sent : j)));
      else console.error('Failed switching backup schedule:', reply?.error);
    } catch (err) {
      console.error('Failed switching backup schedule:', err);
    }
  };

  const run = async (job: BackupSchedule) => {
    if (!job.id) return;
    setRunningId(job.id);
    try {
      const reply = await backendApi.runCronJob(job.id);
      if (reply?.success) {
        const target = reply.record?.outputTarget || 'local path';
        window.alert(`Backup completed successfully! Saved to: ${target}`);
        await load();
      } else {
        window.alert(`Backup failed: ${reply?.error ?? ''}`);
      }
    } catch (err) {
      window.alert(`Execution error: ${messageOf(err)}`);
    } finally {
      setRunningId(null);
    }
  };

  const remove = (job: BackupSchedule) => {
    if (!job.id) return;
    const id = job.id;
    requirePin({
      title: 'Delete Backup Schedule',
      actionDescription: `Remove recurring automated backup for ${job.name} (${job.database})`,
      warningText: 'Automated backups for this database will no longer run.',
      onVerified: async () => {
        try {
          const reply = await backendApi.deleteCronJob(id);
          if (reply?.success) setJobs((list) => list.filter((j) => j.id !== id));
          else window.alert(reply?.error || 'Failed to delete schedule');
        } catch (err) {
          window.alert(messageOf(err) || 'Error deleting job');
        }
      },
    });
  };

  const shownHistory = newestFirst(history);

  return (
    <DialogFrame
      title="Automated Scheduled Backup Runner"
      icon={<CalendarClock size={14} aria-hidden />}
      onClose={onClose}
      style={{ width: 900, maxWidth: '95vw', height: '78vh' }}
      testId="scheduled-backup-dialog"
      footer={
        <button type="button" className="mac-btn mac-button-secondary" onClick={onClose}>
          Close
        </button>
      }
    >
      <DialogTabs
        tabs={[
          { id: 'schedules', label: `Schedules (${jobs.length})` },
          { id: 'history', label: `Execution History (${history.length})` },
        ]}
        active={tab}
        onSelect={setTab}
      />

      <div className="dialog-body min-h-0 flex-1 overflow-auto">
        {tab === 'schedules' ? (
          <>
            <div className="flex items-center justify-between gap-2 text-[12px]">
              <span style={muted}>Cron jobs run automatically in the background even when tabs are closed.</span>
              <button
                type="button"
                className="mac-btn primary mac-button-primary flex items-center gap-1"
                onClick={openForm}
              >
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
                        <div
                          className="text-[11px]"
                          style={muted}
                        >{`${job.connectionName ?? ''} • ${job.database}`}</div>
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
        ) : shownHistory.length === 0 ? (
          <div className="p-6 text-center text-[12px]" style={muted}>
            No backup logs yet. Manual and automated runs will appear here.
          </div>
        ) : (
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
        )}
      </div>

      {form && (
        <DialogFrame
          title="Configure Backup Schedule"
          closeLabel="Close form"
          onClose={() => setForm(null)}
          style={{ width: 560, maxWidth: '92vw' }}
          onSubmit={() => void save()}
          footer={
            <>
              <button type="button" className="mac-btn mac-button-secondary" onClick={() => setForm(null)}>
                Cancel
              </button>
              <button type="submit" className="mac-btn primary mac-button-primary" disabled={saving}>
                {saving ? 'Saving...' : 'Save Schedule'}
              </button>
            </>
          }
        >
          <div className="dialog-body flex flex-col gap-3 text-[12px]">
            <label className="flex flex-col gap-1">
              Schedule Name
              <input
                className="form-input"
                required
                placeholder="e.g. Daily Production Backup"
                value={form.name}
                onChange={(e) => patch({ name: e.target.value })}
              />
            </label>
            <div className="grid grid-cols-2 gap-3">
              <label className="flex flex-col gap-1">
                Connection
                <select
                  className="form-input"
                  value={form.connectionId}
                  onChange={(e) => patch({ connectionId: e.target.value })}
                >
                  {connections.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1">
                Database Name
                <input
                  className="form-input"
                  required
                  placeholder="e.g. main_db"
                  value={form.database}
                  onChange={(e) => patch({ database: e.target.value })}
                />
              </label>
            </div>
            <div className="grid grid-cols-2 gap-3">
              <label className="flex flex-col gap-1">
                Frequency / Preset
                <select
                  className="form-input"
                  value={form.preset}
                  onChange={(e) => patch({ preset: e.target.value as CronPreset })}
                >
                  {CRON_PRESETS.map((p) => (
                    <option key={p.value} value={p.value}>
                      {p.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1">
                Format
                <select
                  className="form-input"
                  value={form.format}
                  onChange={(e) => patch({ format: e.target.value as 'sql.gz' | 'sql' })}
                >
                  <option value="sql.gz">Compressed (.sql.gz)</option>
                  <option value="sql">Plain SQL (.sql)</option>
                </select>
              </label>
            </div>
            {form.preset === 'custom' && (
              <label className="flex flex-col gap-1">
                Custom Cron (min hour day month weekday)
                <input
                  className="form-input font-mono"
                  required
                  placeholder="0 2 * * *"
                  value={form.customCron}
                  onChange={(e) => patch({ customCron: e.target.value })}
                />
              </label>
            )}
            <label className="flex flex-col gap-1">
              Destination Folder (Optional, default: Desktop/ZorvaSQL_Backups)
              <input
                className="form-input"
                placeholder="/Users/username/Desktop/ZorvaSQL_Backups"
                value={form.localPath}
                onChange={(e) => patch({ localPath: e.target.value })}
              />
            </label>
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={form.enabled} onChange={(e) => patch({ enabled: e.target.checked })} />
              Enable schedule immediately upon saving
            </label>
          </div>
        </DialogFrame>
      )}
    </DialogFrame>
  );
}

export default ScheduledBackupDialog;
