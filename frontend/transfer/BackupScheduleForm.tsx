// The form for a new backup schedule: name, connection and database, frequency (a preset or a cron text),
// format, destination folder and whether it starts enabled.
import { DialogFrame } from './deps';
import { CRON_PRESETS, type CronPreset, type NamedConnection, type ScheduleForm } from './scheduledBackup';

export interface BackupScheduleFormProps {
  form: ScheduleForm;
  connections: NamedConnection[];
  saving: boolean;
  patch: (change: Partial<ScheduleForm>) => void;
  onSave: () => Promise<void>;
  onClose: () => void;
}

export function BackupScheduleForm({
  form,
  connections,
  saving,
  patch,
  onSave: save,
  onClose,
}: BackupScheduleFormProps) {
  return (
    <DialogFrame
      title="Configure Backup Schedule"
      closeLabel="Close form"
      onClose={onClose}
      style={{ width: 560, maxWidth: '92vw' }}
      onSubmit={() => void save()}
      footer={
        <>
          <button type="button" className="mac-btn mac-button-secondary" onClick={onClose}>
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
  );
}
