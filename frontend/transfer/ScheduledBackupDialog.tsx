// The scheduled backup runner: the service's backup schedules and its history of runs, a form for new
// schedules, the on/off switch, running one at once and deleting one behind the security PIN.
import { CalendarClock } from 'lucide-react';
import { DialogFrame, DialogTabs } from './deps';
import type { NamedConnection } from './scheduledBackup';
import { BackupScheduleForm } from './BackupScheduleForm';
import { HistoryTable, ScheduleTable } from './BackupScheduleTables';
import { useScheduleActions, useScheduleData, useScheduleForm } from './useBackupSchedules';

export interface ScheduledBackupDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connections?: NamedConnection[];
  activeConnection?: NamedConnection | null;
  activeDatabase?: string;
  theme?: string;
}

export function ScheduledBackupDialog({
  isOpen,
  onClose,
  connections = [],
  activeConnection,
  activeDatabase,
}: ScheduledBackupDialogProps) {
  const backups = useScheduleData(isOpen);
  const schedule = useScheduleForm({ isOpen, connections, activeConnection, activeDatabase, load: backups.load });
  const actions = useScheduleActions(backups.setJobs, backups.load);

  if (!isOpen) return null;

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
          { id: 'schedules', label: `Schedules (${backups.jobs.length})` },
          { id: 'history', label: `Execution History (${backups.history.length})` },
        ]}
        active={backups.tab}
        onSelect={backups.setTab}
      />

      <div className="dialog-body min-h-0 flex-1 overflow-auto">
        {backups.tab === 'schedules' ? (
          <ScheduleTable
            jobs={backups.jobs}
            loading={backups.loading}
            runningId={actions.runningId}
            onNew={schedule.openForm}
            onToggle={actions.toggle}
            onRun={actions.run}
            onRemove={actions.remove}
          />
        ) : (
          <HistoryTable history={backups.history} />
        )}
      </div>

      {schedule.form && (
        <BackupScheduleForm
          form={schedule.form}
          connections={connections}
          saving={schedule.saving}
          patch={schedule.patch}
          onSave={schedule.save}
          onClose={() => schedule.setForm(null)}
        />
      )}
    </DialogFrame>
  );
}

export default ScheduledBackupDialog;
