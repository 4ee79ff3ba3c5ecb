// The desktop notification at the end of a transfer, through the host's own command (the host bridge faked).
import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { backendApi } from '../core';
import { installFakeHost, type FakeHost } from '../core/testing/fakeHost';
import JobProgressModal from './JobProgressModal';

let host: FakeHost | null = null;
afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
});

const notices = () => host!.commands().filter((c) => c.cmd === 'send_native_notification');

async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

describe('transfer completion notice', () => {
  test.each([
    ['a job that completes and whose file is written', 'completed', true, 1],
    ['a job whose file cannot be written', 'completed', false, 0],
    ['a job that fails', 'failed', true, 0],
  ])('%s', async (_label, status, writes, expected) => {
    host = installFakeHost({ send_native_notification: () => null, set_taskbar_progress: () => null });
    vi.spyOn(backendApi, 'getJobStatus').mockResolvedValue({
      success: true,
      job: { status, percent: 100, result: { filename: 'shop.sql', base64: 'QQ==' }, error: 'disk full' },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const target = {
      filename: 'shop.sql',
      filePath: '/tmp/shop.sql',
      writeText: vi.fn(),
      writeBinary: writes ? vi.fn().mockResolvedValue(undefined) : vi.fn().mockRejectedValue(new Error('read-only')),
    };
    const title = 'Dump SQL: Database `shop` (Structure & Data)';
    render(<JobProgressModal isOpen jobId="job_9" title={title} type="dump" saveTarget={target} onClose={() => {}} />);
    await settle();
    await screen.findByText(status === 'failed' ? /disk full/ : writes ? /File Saved/ : /Failed to save file/);
    await settle();
    expect(notices()).toEqual(
      expected
        ? [
            {
              cmd: 'send_native_notification',
              args: { title: 'Data Transfer Completed', body: `${title} finished successfully.` },
            },
          ]
        : [],
    );
  });
});
