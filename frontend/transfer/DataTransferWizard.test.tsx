import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  startDumpSqlJob: vi.fn(),
  startExportJob: vi.fn(),
  startImportJob: vi.fn(),
  uploadImportFile: vi.fn(),
  exportData: vi.fn(),
  getJobStatus: vi.fn(),
  setTaskbarProgress: vi.fn(),
  pickOpenFileNative: vi.fn(),
  readFileNative: vi.fn(),
}));
const pick = vi.hoisted(() => vi.fn());
vi.mock('../core/api', () => ({ backendApi: api }));
vi.mock('../core/helpers', async (original) => ({ ...(await original<object>()), pickSaveTarget: pick }));

import DataTransferWizard, { formatFromFile, tableNameFromFile } from './DataTransferWizard';
import type { ConnectionProfile } from '../core';

const connection = { id: 'c1', name: 'Local', type: 'mysql' } as unknown as ConnectionProfile;
const tables = [{ name: 'orders' }, { name: 'people' }];

beforeEach(() => {
  for (const fn of Object.values(api)) fn.mockReset();
  pick.mockReset();
  api.getJobStatus.mockResolvedValue({ success: true, job: { status: 'running', percent: 10, logs: [] } });
  api.uploadImportFile.mockResolvedValue({ success: true, uploadId: 'up_1' });
});

function target(name = 'x') {
  return {
    filename: name,
    filePath: `/tmp/${name}`,
    writeBinary: vi.fn().mockResolvedValue(undefined),
    writeText: vi.fn(),
  };
}

describe('file names and formats', () => {
  test.each([
    ['Sales Report 2024.xlsx', 'sales_report_2024', 'xlsx'],
    ['Daten-Export.CSV', 'daten_export', 'csv'],
    ['/home/me/old.xls', 'old', 'xlsx'],
    ['dump.sql', 'dump', 'sql'],
    ['notes.md', 'notes', null],
    ['archive.tar.', 'archive_tar_', null],
  ])('%s', (file, table, format) => {
    expect(tableNameFromFile(file)).toBe(table);
    expect(formatFromFile(file)).toBe(format);
  });
});

describe('export side', () => {
  test('from a table tab: SQL dump of that table, file name picked first, job followed with its title', async () => {
    pick.mockResolvedValue(target('orders_dump_full.sql'));
    api.startDumpSqlJob.mockResolvedValue({ success: true, jobId: 'job_1' });
    render(
      <DataTransferWizard
        isOpen
        onClose={() => {}}
        connection={connection}
        database="shop"
        table="orders"
        tables={tables}
      />,
    );
    expect((screen.getByLabelText('Table to dump') as HTMLSelectElement).value).toBe('orders');
    fireEvent.click(screen.getByRole('button', { name: 'Dump Database' }));
    await waitFor(() => expect(api.startDumpSqlJob).toHaveBeenCalledWith(connection, 'shop', 'orders', true));
    expect(pick).toHaveBeenCalledWith('orders_dump_full.sql', 'sql', 'application/sql');
    expect(await screen.findByRole('dialog', { name: 'Dump SQL: Table `orders` (Structure & Data)' })).toBeTruthy();
  });

  test('whole database, structure only; a cancelled save starts nothing and says nothing', async () => {
    pick.mockResolvedValueOnce(null);
    render(<DataTransferWizard isOpen onClose={() => {}} connection={connection} database="shop" tables={tables} />);
    expect(screen.getByText('Entire Database (shop - 2 tables)')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Structure Only (DDL Only)'));
    fireEvent.click(screen.getByRole('button', { name: 'Dump Database' }));
    await waitFor(() => expect(pick).toHaveBeenCalledWith('shop_dump_structure.sql', 'sql', 'application/sql'));
    expect(api.startDumpSqlJob).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByLabelText('Specific Table'));
    fireEvent.change(screen.getByLabelText('Table to dump'), { target: { value: 'people' } });
    pick.mockResolvedValueOnce(target());
    api.startDumpSqlJob.mockResolvedValue({ success: false, error: 'denied' });
    fireEvent.click(screen.getByRole('button', { name: 'Dump Database' }));
    expect((await screen.findByRole('alert')).textContent).toBe('denied');
    expect(api.startDumpSqlJob).toHaveBeenCalledWith(connection, 'shop', 'people', false);
  });

  test('SQL dump without a database is refused with its message; the button is disabled', () => {
    render(<DataTransferWizard isOpen onClose={() => {}} connection={connection} database="" />);
    expect((screen.getByRole('button', { name: 'Dump Database' }) as HTMLButtonElement).disabled).toBe(true);
  });

  test('table export to xlsx as a job named after the table', async () => {
    pick.mockResolvedValue(target('orders_export.xlsx'));
    api.startExportJob.mockResolvedValue({ success: true, jobId: 'job_2' });
    render(<DataTransferWizard isOpen onClose={() => {}} connection={connection} database="shop" tables={tables} />);
    fireEvent.click(screen.getByRole('button', { name: 'Excel (.xlsx)' }));
    expect(screen.getByTestId('export-table').textContent).toBe('orders');
    fireEvent.click(screen.getByRole('button', { name: 'Export Now' }));
    await waitFor(() => expect(api.startExportJob).toHaveBeenCalledWith(connection, 'shop', 'orders', 'xlsx', []));
    expect(pick).toHaveBeenCalledWith(
      'orders_export',
      'xlsx',
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    );
    expect(await screen.findByRole('dialog', { name: 'Exporting `orders` (XLSX)' })).toBeTruthy();
  });

  test('handed-over rows without a table go through /data/export and are written where the user picks', async () => {
    const chosen = target('data_export.csv');
    pick.mockResolvedValue(chosen);
    api.exportData.mockResolvedValue({
      success: true,
      filename: 'data_export.csv',
      contentType: 'text/csv',
      base64: 'YQ==',
    });
    const data = [{ a: 1 }, { a: 2 }];
    render(<DataTransferWizard isOpen onClose={() => {}} connection={null} data={data} columns={['a']} />);
    fireEvent.click(screen.getByRole('button', { name: 'CSV (.csv)' }));
    expect(screen.getByText('2 rows')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Export Now' }));
    expect((await screen.findByRole('status')).textContent).toBe(
      'Exported 2 rows successfully!\nSaved to: /tmp/data_export.csv',
    );
    expect(api.exportData).toHaveBeenCalledWith('csv', data, ['a']);
    expect(chosen.writeBinary).toHaveBeenCalledWith('YQ==');
  });

  test('a failed write of handed-over rows is shown as an error, never as saved', async () => {
    pick.mockResolvedValue({ ...target(), writeBinary: vi.fn().mockRejectedValue(new Error('disk full')) });
    api.exportData.mockResolvedValue({ success: true, filename: 'data_export.csv', base64: 'YQ==' });
    render(<DataTransferWizard isOpen onClose={() => {}} connection={null} data={[{ a: 1 }]} columns={['a']} />);
    fireEvent.click(screen.getByRole('button', { name: 'CSV (.csv)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export Now' }));
    expect((await screen.findByRole('alert')).textContent).toBe('disk full');
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('import side', () => {
  const file = (name: string, text: string) => new File([text], name);

  test('a chosen file names the new table and picks the format; the job is followed and reported', async () => {
    api.startImportJob.mockResolvedValue({ success: true, jobId: 'job_3' });
    api.getJobStatus.mockResolvedValue({ success: true, job: { status: 'completed', percent: 100, logs: [] } });
    const imported = vi.fn();
    render(
      <DataTransferWizard
        isOpen
        initialMode="import"
        onClose={() => {}}
        connection={connection}
        database="shop"
        tables={tables}
        onImportSuccess={imported}
      />,
    );
    expect((screen.getByRole('button', { name: 'Start Import' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      fireEvent.change(screen.getByTestId('import-file-input'), {
        target: { files: [file('Daten-Export.CSV', 'a\n1\n')] },
      });
    });
    await waitFor(() =>
      expect((screen.getByLabelText('New table name') as HTMLInputElement).value).toBe('daten_export'),
    );
    expect(screen.getByRole('button', { name: 'CSV (.csv)' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(screen.getByLabelText('New table name'), { target: { value: '  my table  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Start Import' }));
    await waitFor(() =>
      expect(api.startImportJob).toHaveBeenCalledWith(
        connection,
        'shop',
        'my table',
        { uploadId: 'up_1' },
        'csv',
        false,
        true,
      ),
    );
    // The chosen file itself is sent, as it is.
    const sent = api.uploadImportFile.mock.calls[0][0] as Blob;
    expect(await sent.text()).toBe('a\n1\n');
    expect(await screen.findByRole('dialog', { name: 'Importing into `my table` (Daten-Export.CSV)' })).toBeTruthy();
    await waitFor(() => expect(imported).toHaveBeenCalledWith('my table'));
  });

  test('refusals before a job: blank new-table name, no connection; a .sql file is sent as one', async () => {
    api.startImportJob.mockResolvedValue({ success: false });
    const { rerender } = render(
      <DataTransferWizard
        isOpen
        initialMode="import"
        onClose={() => {}}
        connection={connection}
        database="shop"
        tables={tables}
      />,
    );
    await act(async () => {
      fireEvent.change(screen.getByTestId('import-file-input'), {
        target: { files: [file('script.sql', 'SELECT 1;')] },
      });
    });
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'SQL (.sql)' }).getAttribute('aria-pressed')).toBe('true'),
    );
    expect(screen.getByTestId('import-file-input').getAttribute('accept')).toBe('.sql');
    fireEvent.change(screen.getByLabelText('New table name'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Start Import' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Please enter a name for the new table');
    fireEvent.click(screen.getByRole('button', { name: 'Existing Table' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Import' }));
    await waitFor(() =>
      expect(api.startImportJob).toHaveBeenCalledWith(
        connection,
        'shop',
        'orders',
        { uploadId: 'up_1' },
        'sql',
        true,
        false,
      ),
    );
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to start import job');
    rerender(
      <DataTransferWizard
        isOpen
        initialMode="import"
        onClose={() => {}}
        connection={null}
        database="shop"
        tables={tables}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Start Import' }));
    expect((await screen.findByRole('alert')).textContent).toBe('No connection selected');
  });

  test('a refused upload is shown and starts no job', async () => {
    api.uploadImportFile.mockResolvedValue({ success: false, error: 'Request body is larger than the limit' });
    render(
      <DataTransferWizard
        isOpen
        initialMode="import"
        onClose={() => {}}
        connection={connection}
        database="shop"
        tables={tables}
      />,
    );
    await act(async () => {
      fireEvent.change(screen.getByTestId('import-file-input'), { target: { files: [file('big.csv', 'a\n1\n')] } });
    });
    await waitFor(() => expect((screen.getByLabelText('New table name') as HTMLInputElement).value).toBe('big'));
    fireEvent.click(screen.getByRole('button', { name: 'Start Import' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Request body is larger than the limit');
    expect(api.startImportJob).not.toHaveBeenCalled();
  });
});
