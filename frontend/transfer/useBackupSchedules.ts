// The scheduled backup runner's concerns, one hook each: the service's schedules and run history, loaded on
// every opening, with the tab showing them; the form for a new schedule; and switching, running and deleting
// (behind the security PIN) a schedule.
import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from 'react';
import { backendApi, requirePin, type BackupHistoryEntry, type BackupSchedule } from './deps';
import { newScheduleForm, scheduleFromForm, type NamedConnection, type ScheduleForm } from './scheduledBackup';

export type BackupTab = 'schedules' | 'history';

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : '';
}

/** The schedules and run history the service reports, read on every opening, and the tab showing them. */
export function useScheduleData(isOpen: boolean) {
  const [tab, setTab] = useState<BackupTab>('schedules');
  const [jobs, setJobs] = useState<BackupSchedule[]>([]);
  const [history, setHistory] = useState<BackupHistoryEntry[]>([]);
  const [loading, setLoading] = useState(false);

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
    void load();
  }, [isOpen, load]);

  return { tab, setTab, jobs, setJobs, history, loading, load };
}

export interface ScheduleFormInput {
  isOpen: boolean;
  connections: NamedConnection[];
  activeConnection: NamedConnection | null | undefined;
  activeDatabase: string | undefined;
  /** Reads the schedules again once one was saved. */
  load: () => Promise<void>;
}

/** The form of a new schedule (closed on every opening), proposed from the active connection, and its save. */
export function useScheduleForm({ isOpen, connections, activeConnection, activeDatabase, load }: ScheduleFormInput) {
  const [form, setForm] = useState<ScheduleForm | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (isOpen) setForm(null);
  }, [isOpen]);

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

  return { form, setForm, saving, openForm, patch, save };
}

/** Switching a schedule on or off, running it now (then reading the history again), and deleting it. */
export function useScheduleActions(setJobs: Dispatch<SetStateAction<BackupSchedule[]>>, load: () => Promise<void>) {
  const [runningId, setRunningId] = useState<string | null>(null);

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

  return { runningId, toggle, run, remove };
}
