import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const api = vi.hoisted(() => ({
  startDumpSqlJob: vi.fn(),
  startExecuteSqlFileJob: vi.fn(),
  uploadImportFile: vi.fn(),
  pickOpenFileNative: vi.fn(),
  readFileNative: vi.fn(),
  getJobStatus: vi.fn(),
  pauseJob: vi.fn(),
  resumeJob: vi.fn(),
  stopJob: vi.fn(),
  fetchJobFile: vi.fn(),
  setTaskbarProgress: vi.fn(),
}));
const pick = vi.hoisted(() => vi.fn());
vi.mock('../core/api', () => ({ backendApi: api }));
vi.mock('../core/helpers', async (original) => ({ ...(await original<object>()), pickSaveTarget: pick }));

import DumpSqlDialog from './DumpSqlDialog';
import ExecuteSqlFileDialog from './ExecuteSqlFileDialog';
import JobProgressModal from './JobProgressModal';
import { decodeScript, defaultDumpFileName, readProgress } from './transferText';
import type { ConnectionProfile } from '../core';

const connection = { id: 'c1', name: 'Local', type: 'sqlite' } as unknown as ConnectionProfile;

beforeEach(() => {
  vi.useFakeTimers();
  for (const fn of Object.values(api)) fn.mockReset();
  pick.mockReset();
});
afterEach(() => vi.useRealTimers());

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('text helpers', () => {
  test.each([
    ['utf-8 with a BOM, whatever was chosen', [0xef, 0xbb, 0xbf, 0x63, 0x61, 0x66, 0xc3, 0xa9], 'latin1', 'café'],
    ['Windows-1252 read as latin1', [0x63, 0x61, 0x66, 0xe9], 'latin1', 'café'],
    ['Windows-1252 read as utf-8', [0x63, 0x61, 0x66, 0xe9], 'utf-8', 'caf\uFFFD'],
    ['UTF-16LE with its BOM', [0xff, 0xfe, 0x61, 0x00, 0xe9, 0x00], 'utf-8', 'aé'],
    ['ucs2 reads UTF-8', [0xc3, 0xa9], 'ucs2', 'é'],
  ])('%s', (_name, bytes, encoding, text) => {
    expect(decodeScript(new Uint8Array(bytes), encoding)).toBe(text);
  });
  test('dump file names', () => {
    expect(defaultDumpFileName('shop', 'orders', false)).toBe('orders_dump_structure.sql');
    expect(defaultDumpFileName('shop', undefined, true)).toBe('shop_dump_full.sql');
    expect(defaultDumpFileName('/home/me/sample.db', undefined, true)).toBe('sample.db_dump_full.sql');
  });
});

describe('DumpSqlDialog', () => {
  test('polls every 250 ms with one request in flight, saves the result once and logs the path', async () => {
    const write = vi.fn().mockResolvedValue(undefined);
    pick.mockResolvedValue({
      filename: 'orders_dump_structure.sql',
      filePath: '/tmp/orders.sql',
      writeBinary: write,
      writeText: vi.fn(),
    });
    api.startDumpSqlJob.mockResolvedValue({ success: true, jobId: 'job_1' });
    let inFlight = 0;
    let maxInFlight = 0;
    const replies = [
      { success: false },
      { success: true, job: { status: 'running', percent: 50, logs: ['[SQL] 1 table to dump'], tablesCount: 1 } },
      {
        success: true,
        job: {
          status: 'completed',
          percent: 100,
          logs: ['[SQL] done'],
          result: { filename: 'orders_dump_structure.sql', base64: 'QQ==' },
        },
      },
    ];
    api.getJobStatus.mockImplementation(async () => {
      inFlight += 1;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 100));
      inFlight -= 1;
      return replies.shift();
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <DumpSqlDialog
        isOpen
        onClose={() => {}}
        connection={connection}
        database="shop"
        table="orders"
        initialWithData={false}
      />,
    );
    expect((screen.getByLabelText('File') as HTMLInputElement).value).toBe('orders_dump_structure.sql');
    fireEvent.click(screen.getByText('Start'));
    await flush();
    expect(screen.getByTestId('job-log').textContent).toContain('[SQL] Dump shop.orders start');
    expect(api.startDumpSqlJob).toHaveBeenCalledWith(connection, 'shop', 'orders', false, undefined, {
      addDropTable: true,
      lockTables: true,
      completeInserts: true,
      disableForeignKeyChecks: true,
      encoding: 'utf-8',
    });
    expect(api.getJobStatus).toHaveBeenCalledTimes(1);
    await flush(100); // first answer: no success → wait 250 ms
    await flush(249);
    expect(api.getJobStatus).toHaveBeenCalledTimes(1);
    await flush(1);
    expect(api.getJobStatus).toHaveBeenCalledTimes(2);
    await flush(350);
    await flush(100);
    expect(api.getJobStatus).toHaveBeenCalledTimes(3);
    expect(maxInFlight).toBe(1);
    await flush(1000);
    expect(api.getJobStatus).toHaveBeenCalledTimes(3);
    expect(write).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('job-log').textContent).toContain('[FILE] Saved to: /tmp/orders.sql');
    expect(screen.getByText('Save As...')).toBeTruthy();
  });

  test('a failed write is logged as a failure and Save As... tries again', async () => {
    pick.mockResolvedValue({
      filename: 'x.sql',
      writeBinary: vi.fn().mockRejectedValue(new Error('disk full')),
      writeText: vi.fn(),
    });
    api.startDumpSqlJob.mockResolvedValue({ success: true, jobId: 'job_1' });
    api.getJobStatus.mockResolvedValue({
      success: true,
      job: { status: 'completed', logs: ['done'], result: { filename: 'x.sql', base64: 'QQ==' } },
    });
    render(<DumpSqlDialog isOpen onClose={() => {}} connection={connection} database="shop" />);
    fireEvent.click(screen.getByText('Start'));
    await flush(10);
    expect(screen.getByTestId('job-log').textContent).toContain('[ERR] Failed to save file: disk full');
    expect(screen.getByTestId('job-log').textContent).not.toContain('[FILE]');
    fireEvent.click(screen.getByText('Save As...'));
    await flush(10);
    expect(pick).toHaveBeenCalledTimes(2);
  });
});

describe('readProgress', () => {
  test.each([
    { read: undefined, total: undefined, text: '' },
    { read: 0, total: 0, text: '' },
    { read: 0, total: 200 * 1024 * 1024, text: 'Read: 0.00 of 200 MB (0%)' },
    { read: 13107200, total: 209715200, text: 'Read: 12.5 of 200 MB (6%)' },
    { read: 1536, total: 3072, text: 'Read: 0.00 of 0.00 MB (50%)' },
    { read: 5 * 1024 * 1024, total: 5 * 1024 * 1024, text: 'Read: 5.00 of 5.00 MB (100%)' },
    { read: 9e9, total: 1048576, text: 'Read: 1.00 of 1.00 MB (100%)' },
  ])('$read of $total', ({ read, total, text }) => expect(readProgress(read, total)).toBe(text));
});

describe('ExecuteSqlFileDialog', () => {
  beforeEach(() => api.uploadImportFile.mockResolvedValue({ success: true, uploadId: 'up_1' }));
  afterEach(() => {
    delete (window as unknown as { __ZORVA_HOST__?: boolean }).__ZORVA_HOST__;
  });
  const options = { continueOnError: true, runMultipleQueries: true, setAutocommitZero: true, encoding: 'utf-8' };

  test.each([
    {
      name: 'the browser uploads the file as it is and names the upload',
      host: false,
      expected: { uploadId: 'up_1' },
      uploads: 1,
    },
    {
      name: 'the host names the picked path and reads nothing',
      host: true,
      expected: { filePath: '/data/big.sql' },
      uploads: 0,
    },
  ])('$name', async ({ host, expected, uploads }) => {
    if (host) (window as unknown as { __ZORVA_HOST__?: boolean }).__ZORVA_HOST__ = true;
    api.pickOpenFileNative.mockResolvedValue('/data/big.sql');
    api.startExecuteSqlFileJob.mockResolvedValue({ success: true, jobId: 'job_1' });
    api.getJobStatus.mockResolvedValue({
      success: true,
      job: { status: 'running', logs: [], bytesRead: 52428800, bytesTotal: 209715200 },
    });
    render(<ExecuteSqlFileDialog isOpen onClose={() => {}} connection={connection} database="main" />);
    // A large file: never read in the page (no arrayBuffer, no text), only handed on.
    const file = new File(['x'.repeat(200 * 1024)], 'big.sql');
    const read = vi.fn(() => Promise.reject(new Error('read in the page')));
    Object.defineProperty(file, 'arrayBuffer', { value: read });
    Object.defineProperty(file, 'text', { value: read });
    if (host) fireEvent.click(screen.getByText('...'));
    else fireEvent.change(screen.getByTestId('sql-file-input'), { target: { files: [file] } });
    await flush();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'gbk' } });
    fireEvent.click(screen.getByText('Start'));
    await flush();
    expect(read).not.toHaveBeenCalled();
    expect(api.readFileNative).not.toHaveBeenCalled();
    expect(api.uploadImportFile).toHaveBeenCalledTimes(uploads);
    if (uploads) expect(api.uploadImportFile.mock.calls[0][0]).toBe(file);
    expect(api.startExecuteSqlFileJob).toHaveBeenCalledWith(connection, 'main', expected, {
      ...options,
      encoding: 'gbk',
    });
    await flush(300);
    expect(screen.getByTestId('sql-file-read').textContent).toBe('Read: 50.0 of 200 MB (25%)');
  });

  test('a refused upload is shown and no job is started', async () => {
    api.uploadImportFile.mockResolvedValue({ success: false, error: 'Request body is larger than the limit' });
    render(<ExecuteSqlFileDialog isOpen onClose={() => {}} connection={connection} database="main" />);
    fireEvent.change(screen.getByTestId('sql-file-input'), {
      target: { files: [new File(['x'.repeat(70000)], 'a.sql')] },
    });
    await flush();
    fireEvent.click(screen.getByText('Start'));
    await flush();
    expect(api.startExecuteSqlFileJob).not.toHaveBeenCalled();
    expect(screen.getByTestId('job-log').textContent).toContain(
      '[ERR] Failed to start job: Request body is larger than the limit',
    );
  });

  test('stop ends polling at once; restart follows only the new job', async () => {
    api.startExecuteSqlFileJob
      .mockResolvedValueOnce({ success: true, jobId: 'job_a' })
      .mockResolvedValueOnce({ success: false, error: 'no database' });
    api.getJobStatus.mockResolvedValue({
      success: true,
      job: { status: 'running', queries: 10, processed: 3, logs: ['[SQL] 10 statements to run'] },
    });
    render(<ExecuteSqlFileDialog isOpen onClose={() => {}} connection={connection} database="main" />);
    const input = screen.getByTestId('sql-file-input') as HTMLInputElement;
    const file = new File(['SELECT 1;'], 'a.sql');
    Object.defineProperty(file, 'arrayBuffer', { value: async () => new TextEncoder().encode('SELECT 1;').buffer });
    fireEvent.change(input, { target: { files: [file] } });
    await flush();
    fireEvent.click(screen.getByText('Start'));
    await flush();
    await flush(300);
    await flush(300);
    const polls = api.getJobStatus.mock.calls.length;
    expect(polls).toBeGreaterThanOrEqual(3);
    expect(screen.getByText('Processed: 3')).toBeTruthy();
    fireEvent.click(screen.getByText('Pause'));
    expect(api.pauseJob).toHaveBeenCalledWith('job_a');
    fireEvent.click(screen.getByText('Resume'));
    fireEvent.click(screen.getByText('Stop'));
    expect(api.stopJob).toHaveBeenCalledWith('job_a');
    expect(screen.getByText('Restart')).toBeTruthy();
    await flush(1000);
    expect(api.getJobStatus.mock.calls.length).toBe(polls);
    fireEvent.click(screen.getByText('Restart'));
    await flush(10);
    expect(screen.getByTestId('job-log').textContent).toContain('[ERR] Failed to start job: no database');
    expect(screen.getByText('Processed: 0')).toBeTruthy();
  });

  test('a stop pressed before the start reply stops the job once its id arrives, and it is not followed', async () => {
    let answer: (value: unknown) => void = () => {};
    api.startExecuteSqlFileJob.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    render(<ExecuteSqlFileDialog isOpen onClose={() => {}} connection={connection} database="main" />);
    const input = screen.getByTestId('sql-file-input') as HTMLInputElement;
    const file = new File(['SELECT 1;'], 'a.sql');
    Object.defineProperty(file, 'arrayBuffer', { value: async () => new TextEncoder().encode('SELECT 1;').buffer });
    fireEvent.change(input, { target: { files: [file] } });
    await flush();
    fireEvent.click(screen.getByText('Start'));
    await flush();
    fireEvent.click(screen.getByText('Stop'));
    expect(api.stopJob).not.toHaveBeenCalled();
    await act(async () => answer({ success: true, jobId: 'job_late' }));
    await flush(1000);
    expect(api.stopJob).toHaveBeenCalledWith('job_late');
    expect(api.getJobStatus).not.toHaveBeenCalled();
    expect(screen.getByText('Restart')).toBeTruthy();
  });

  test('a blank file is refused with an alert and nothing is sent', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    render(<ExecuteSqlFileDialog isOpen onClose={() => {}} connection={connection} database="main" />);
    const file = new File([' \n\n'], 'blank.sql');
    Object.defineProperty(file, 'arrayBuffer', { value: async () => new TextEncoder().encode(' \n\n').buffer });
    fireEvent.change(screen.getByTestId('sql-file-input'), { target: { files: [file] } });
    await flush();
    fireEvent.click(screen.getByText('Start'));
    await flush();
    expect(alert).toHaveBeenCalledWith('Please select a valid SQL file first.');
    expect(api.startExecuteSqlFileJob).not.toHaveBeenCalled();
  });
});

describe('JobProgressModal', () => {
  // Escape never ends a job: while it runs the dialog stays (its own button sends it to the background),
  // once the job has ended Escape closes it as any dialog. The button that had the focus while the job ran
  // goes when it ends: the focus moves to the dialog's closing button, not to the page behind.
  // Its live region, there from the opening, says how the job ended; the progress bar carries the value.
  test.each([
    { status: 'running', focus: 'Running in Background...', closes: false, says: 'Processing Data...' },
    { status: 'completed', focus: 'Done', closes: true, says: 'Operation Completed' },
    { status: 'completed', file: true, focus: 'Done', closes: true, says: 'Operation Completed' },
    { status: 'failed', focus: 'Close', closes: true, says: 'Operation Failedboom' },
  ])('the dialog of a $status job (file: $file): focus on $focus, Escape closes: $closes', async (row) => {
    const { status, file, focus, closes, says } = row;
    const result = file ? { filename: 'a.csv', base64: 'QQ==' } : undefined;
    api.getJobStatus.mockResolvedValue({ success: true, job: { status, percent: 40, error: 'boom', result } });
    const target = { filename: 'a.csv', writeBinary: vi.fn().mockResolvedValue(undefined), writeText: vi.fn() };
    const onClose = vi.fn();
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    render(
      <JobProgressModal isOpen jobId="job_3" title="Export" type="export" saveTarget={target} onClose={onClose} />,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Running in Background...' }));
    const announcer = screen.getByTestId('job-announcer');
    expect(announcer).toHaveAttribute('role', 'status');
    expect(announcer).toHaveTextContent('Processing Data...');
    await flush(10);
    expect(announcer.isConnected).toBe(true);
    expect(announcer.textContent).toBe(says);
    expect(screen.getByRole('progressbar', { name: 'Export progress' })).toHaveAttribute('aria-valuenow', '40');
    const dialog = screen.getByRole('dialog', { name: 'Export' });
    // The footer's button (the title bar's cross is a "Close" too).
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(document.activeElement!.textContent).toBe(focus);
    if (file) expect(within(dialog).getByRole('button', { name: 'Save Again' })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    if (!closes) expect(dialog.contains(document.activeElement)).toBe(true);
    expect(api.stopJob).not.toHaveBeenCalled();
    opener.remove();
  });

  // "Running in Background..." closes the dialog, not the job's end: its file is still saved once, and a
  // job that fails or is given up stops being followed.
  test.each([
    { end: 'completed', writes: 1 },
    { end: 'failed', writes: 0 },
    { end: 'stopped', writes: 0 },
    { end: 'unknown to the service', writes: 0 },
  ])('a job sent to the background that ends $end: $writes write(s), then no more polls', async ({ end, writes }) => {
    const write = vi.fn().mockResolvedValue(undefined);
    const target = { filename: 'a.csv', filePath: '/tmp/a.csv', writeBinary: write, writeText: vi.fn() };
    api.getJobStatus.mockResolvedValue({ success: true, job: { status: 'running', percent: 10 } });
    const onClose = vi.fn();
    const view = (isOpen: boolean) => (
      <JobProgressModal
        isOpen={isOpen}
        jobId="job_bg"
        title="Export"
        type="export"
        saveTarget={target}
        onClose={onClose}
      />
    );
    const { rerender } = render(view(true));
    await flush(10);
    fireEvent.click(screen.getByRole('button', { name: 'Running in Background...' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(view(false));
    api.getJobStatus.mockResolvedValue(
      end === 'unknown to the service'
        ? { success: false, error: 'Job not found' }
        : { success: true, job: { status: end, error: 'boom', result: { filename: 'a.csv', base64: 'QQ==' } } },
    );
    await flush(60_000);
    expect(write).toHaveBeenCalledTimes(writes);
    const polls = api.getJobStatus.mock.calls.length;
    await flush(5_000);
    expect(api.getJobStatus.mock.calls.length).toBe(polls);
  });

  test('a failed write shows a red box, never "File Saved", and Save Again writes again', async () => {
    const write = vi.fn().mockRejectedValueOnce(new Error('permission denied')).mockResolvedValueOnce(undefined);
    const target = { filename: 'a.xlsx', filePath: '/tmp/a.xlsx', writeBinary: write, writeText: vi.fn() };
    api.getJobStatus.mockResolvedValue({
      success: true,
      job: { status: 'completed', result: { filename: 'a.xlsx', base64: 'QQ==' } },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <JobProgressModal isOpen jobId="job_1" title="Export" type="export" saveTarget={target} onClose={() => {}} />,
    );
    await flush(10);
    expect(screen.getByRole('alert').textContent).toBe('Failed to save file: permission denied');
    expect(screen.queryByText(/File Saved/)).toBeNull();
    fireEvent.click(screen.getByText('Save Again'));
    await flush(10);
    expect(write).toHaveBeenCalledTimes(2);
    expect(screen.getByText('File Saved: /tmp/a.xlsx')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('a file named by its download address is fetched from there and written; a failed download is shown', async () => {
    const write = vi.fn().mockResolvedValue(undefined);
    const target = { filename: 'a.csv', filePath: '/tmp/a.csv', writeBinary: write, writeText: vi.fn() };
    const bytes = new Uint8Array([0x61, 0x2c, 0x62]);
    api.fetchJobFile.mockRejectedValueOnce(new Error('This job has no file to download')).mockResolvedValueOnce(bytes);
    api.getJobStatus.mockResolvedValue({
      success: true,
      job: {
        status: 'completed',
        result: { filename: 'a.csv', contentType: 'text/csv', size: 3, download: '/api/jobs/job_2/download' },
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <JobProgressModal isOpen jobId="job_2" title="Export" type="export" saveTarget={target} onClose={() => {}} />,
    );
    await flush(10);
    expect(api.fetchJobFile).toHaveBeenCalledWith('/api/jobs/job_2/download');
    expect(screen.getByRole('alert').textContent).toBe('Failed to save file: This job has no file to download');
    expect(write).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Save Again'));
    await flush(10);
    expect(write).toHaveBeenCalledWith(bytes);
    expect(screen.getByText('File Saved: /tmp/a.csv')).toBeTruthy();
  });
});
