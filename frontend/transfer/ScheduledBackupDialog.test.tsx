import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  getCronJobs: vi.fn(),
  getCronHistory: vi.fn(),
  saveCronJob: vi.fn(),
  runCronJob: vi.fn(),
  deleteCronJob: vi.fn(),
}));
vi.mock('../core/api', () => ({ backendApi: api }));
const pin = vi.hoisted(() => ({ requirePin: vi.fn() }));
vi.mock('../core/pin', () => pin);

import { ScheduledBackupDialog } from './ScheduledBackupDialog';
import { expressionOf, formatBackupSize, newScheduleForm, scheduleFromForm } from './scheduledBackup';

const CONNECTIONS = [
  { id: 'c1', name: 'Local' },
  { id: 'c2', name: 'Prod' },
];
const JOB = {
  id: 'cron_1',
  name: 'Nightly shop',
  connectionId: 'c1',
  connectionName: 'Local',
  database: 'shop',
  cronExpression: '0 2 * * *',
  enabled: true,
  format: 'sql.gz',
  storageTarget: 'local',
  localPath: '',
  lastStatus: 'failed',
};
const HISTORY = [
  {
    id: 'h1',
    finishedAt: '2026-12-16T02:00:00Z',
    jobName: 'Nightly shop',
    database: 'shop',
    status: 'failed',
    durationMs: 12,
    fileSize: 0,
  },
  {
    id: 'h2',
    finishedAt: '2026-12-16T03:00:00Z',
    jobName: 'Nightly shop',
    database: 'shop',
    status: 'success',
    durationMs: 40,
    fileSize: 1536,
  },
];

let alert: ReturnType<typeof vi.fn<(message?: string) => void>>;
beforeEach(() => {
  for (const fn of [...Object.values(api), pin.requirePin]) fn.mockReset();
  api.getCronJobs.mockResolvedValue({ success: true, jobs: [JOB] });
  api.getCronHistory.mockResolvedValue({ success: true, history: HISTORY });
  alert = vi.fn<(message?: string) => void>();
  vi.stubGlobal('alert', alert);
});
afterEach(() => vi.unstubAllGlobals());

async function open(props: Partial<Parameters<typeof ScheduledBackupDialog>[0]> = {}) {
  const view = render(
    <ScheduledBackupDialog
      isOpen
      onClose={vi.fn()}
      connections={CONNECTIONS}
      activeConnection={CONNECTIONS[1]}
      activeDatabase="shop"
      {...props}
    />,
  );
  await screen.findByTestId('cron-jobs');
  return view;
}

describe('scheduled backup form rules', () => {
  test.each([
    { connections: CONNECTIONS, active: CONNECTIONS[1], db: 'shop', name: 'Backup shop', conn: 'c2' },
    { connections: CONNECTIONS, active: null, db: '', name: 'Backup Database', conn: 'c1' },
    { connections: [], active: null, db: undefined, name: 'Backup Database', conn: '' },
  ])('new form defaults: $name on "$conn"', ({ connections, active, db, name, conn }) => {
    const form = newScheduleForm(connections, active, db);
    expect(form).toMatchObject({
      name,
      connectionId: conn,
      database: db ?? '',
      preset: 'daily',
      customCron: '0 2 * * *',
      format: 'sql.gz',
      localPath: '',
      enabled: true,
    });
  });

  test('presets ignore the custom text; a custom expression goes exactly as typed; blanks refuse', () => {
    const base = newScheduleForm(CONNECTIONS, CONNECTIONS[0], 'shop');
    expect(expressionOf({ ...base, preset: 'hourly', customCron: 'x' })).toBe('0 * * * *');
    expect(expressionOf({ ...base, preset: 'weekly' })).toBe('0 0 * * 0');
    expect(expressionOf({ ...base, preset: 'custom', customCron: ' */5  * * * * ' })).toBe(' */5  * * * * ');
    expect(scheduleFromForm({ ...base, name: '  ' }, CONNECTIONS)).toBeNull();
    expect(scheduleFromForm({ ...base, database: ' \t' }, CONNECTIONS)).toBeNull();
    expect(
      scheduleFromForm({ ...base, name: ' N ', database: ' d ', localPath: ' /tmp/b ', connectionId: '' }, []),
    ).toEqual({
      name: 'N',
      connectionId: '',
      connectionName: 'Database',
      database: 'd',
      cronExpression: '0 2 * * *',
      enabled: true,
      format: 'sql.gz',
      storageTarget: 'local',
      localPath: '/tmp/b',
    });
  });

  test.each([
    [0, '-'],
    [undefined, '-'],
    [1536, '2 KB'],
    [1024 * 1024, '1024 KB'],
    [511, '0 KB'],
  ])('size %s → %s', (bytes, text) => {
    expect(formatBackupSize(bytes)).toBe(text);
  });
});

describe('ScheduledBackupDialog', () => {
  test('shows the schedules and the history newest first, with status marks and sizes', async () => {
    await open();
    expect(screen.getByText('Schedules (1)')).toBeInTheDocument();
    expect(screen.getByText('Execution History (2)')).toBeInTheDocument();
    expect(screen.getByText('Local • shop')).toBeInTheDocument();
    expect(screen.getByText('SQL.GZ')).toBeInTheDocument();
    expect(screen.getByTestId('cron-last-status')).toHaveTextContent('Failed');
    fireEvent.click(screen.getByText('Execution History (2)'));
    const rows = screen.getAllByTestId('cron-history-row');
    expect(within(rows[0]).getByText('SUCCESS')).toBeInTheDocument();
    expect(within(rows[0]).getByText('2 KB')).toBeInTheDocument();
    expect(within(rows[0]).getByText('40 ms')).toBeInTheDocument();
    expect(within(rows[1]).getByText('-')).toBeInTheDocument();
  });

  test('a failed load leaves both lists as they were and logs it', async () => {
    api.getCronHistory.mockRejectedValue(new Error('down'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<ScheduledBackupDialog isOpen onClose={vi.fn()} />);
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed loading cron data:', expect.any(Error)));
    expect(screen.getByText(/No backup schedules configured yet/)).toHaveTextContent(
      'No backup schedules configured yet. Click "+ New Schedule" to set up recurring database dumps.',
    );
  });

  test('saving sends the record and reloads; a refusal keeps the form open with the service error', async () => {
    await open();
    fireEvent.click(screen.getByText('New Schedule'));
    const form = screen.getByRole('dialog', { name: 'Configure Backup Schedule' });
    expect(within(form).getByDisplayValue('Backup shop')).toBeInTheDocument();
    fireEvent.change(within(form).getByDisplayValue('Daily at 02:00 AM'), { target: { value: 'custom' } });
    fireEvent.change(within(form).getByPlaceholderText('0 2 * * *'), { target: { value: '0 2 * * * *' } });
    api.saveCronJob.mockResolvedValueOnce({ success: false, error: 'Invalid cron expression: expected 5 fields' });
    fireEvent.click(within(form).getByText('Save Schedule'));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Invalid cron expression: expected 5 fields'));
    expect(screen.getByRole('dialog', { name: 'Configure Backup Schedule' })).toBeInTheDocument();
    expect(api.saveCronJob).toHaveBeenLastCalledWith({
      name: 'Backup shop',
      connectionId: 'c2',
      connectionName: 'Prod',
      database: 'shop',
      cronExpression: '0 2 * * * *',
      enabled: true,
      format: 'sql.gz',
      storageTarget: 'local',
      localPath: '',
    });

    api.saveCronJob.mockRejectedValueOnce(new Error(''));
    fireEvent.click(within(form).getByText('Save Schedule'));
    await waitFor(() => expect(alert).toHaveBeenLastCalledWith('Failed saving job'));

    fireEvent.change(within(form).getByPlaceholderText('e.g. main_db'), { target: { value: '   ' } });
    fireEvent.click(within(form).getByText('Save Schedule'));
    expect(alert).toHaveBeenLastCalledWith('Please provide a name and database');
    expect(api.saveCronJob).toHaveBeenCalledTimes(2);

    fireEvent.change(within(form).getByPlaceholderText('e.g. main_db'), { target: { value: 'shop' } });
    api.saveCronJob.mockResolvedValueOnce({ success: true });
    fireEvent.click(within(form).getByText('Save Schedule'));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Configure Backup Schedule' })).toBeNull());
    expect(api.getCronJobs).toHaveBeenCalledTimes(2);
  });

  test('the switch re-sends the record as received; a failure changes nothing', async () => {
    await open();
    const box = screen.getByLabelText('Active Nightly shop');
    api.saveCronJob.mockResolvedValueOnce({ success: false, error: 'disk full' });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fireEvent.click(box);
    await waitFor(() => expect(api.saveCronJob).toHaveBeenCalledWith({ ...JOB, enabled: false }));
    expect(screen.getByLabelText('Active Nightly shop')).toBeChecked();
    api.saveCronJob.mockResolvedValueOnce({ success: true });
    fireEvent.click(box);
    await waitFor(() => expect(screen.getByLabelText('Active Nightly shop')).not.toBeChecked());
    expect(screen.getByLabelText('Active Nightly shop')).toHaveAttribute('title', 'Disabled');
    expect(api.getCronJobs).toHaveBeenCalledTimes(1);
  });

  test.each([
    [
      { success: true, record: { outputTarget: '/b/shop.sql.gz' } },
      'Backup completed successfully! Saved to: /b/shop.sql.gz',
      2,
    ],
    [{ success: true, record: {} }, 'Backup completed successfully! Saved to: local path', 2],
    [{ success: false, error: 'Access denied' }, 'Backup failed: Access denied', 1],
    [new Error('network'), 'Execution error: network', 1],
  ])('run now: %o → %s', async (reply, message, loads) => {
    await open();
    if (reply instanceof Error) api.runCronJob.mockRejectedValue(reply);
    else api.runCronJob.mockResolvedValue(reply);
    fireEvent.click(screen.getByTitle('Run immediately'));
    await waitFor(() => expect(alert).toHaveBeenCalledWith(message));
    expect(api.runCronJob).toHaveBeenCalledWith('cron_1');
    await waitFor(() => expect(api.getCronJobs).toHaveBeenCalledTimes(loads));
    expect(screen.getByTitle('Run immediately')).not.toBeDisabled();
  });

  test('delete asks the PIN gate; only a verified PIN deletes, and the row leaves without a reload', async () => {
    await open();
    fireEvent.click(screen.getByTitle('Delete schedule'));
    expect(pin.requirePin).toHaveBeenCalledWith(
      expect.objectContaining({
        title: 'Delete Backup Schedule',
        actionDescription: 'Remove recurring automated backup for Nightly shop (shop)',
        warningText: 'Automated backups for this database will no longer run.',
      }),
    );
    expect(api.deleteCronJob).not.toHaveBeenCalled();
    api.deleteCronJob.mockResolvedValueOnce({ success: false });
    await pin.requirePin.mock.calls[0][0].onVerified();
    expect(alert).toHaveBeenCalledWith('Failed to delete schedule');
    api.deleteCronJob.mockResolvedValueOnce({ success: true });
    await pin.requirePin.mock.calls[0][0].onVerified();
    await waitFor(() => expect(screen.queryByTestId('cron-jobs')).toBeNull());
    expect(screen.getByText('Schedules (0)')).toBeInTheDocument();
    expect(api.getCronJobs).toHaveBeenCalledTimes(1);
  });

  test('closed shows nothing', () => {
    const { container } = render(<ScheduledBackupDialog isOpen={false} onClose={vi.fn()} />);
    expect(container).toBeEmptyDOMElement();
    expect(api.getCronJobs).not.toHaveBeenCalled();
  });
});
