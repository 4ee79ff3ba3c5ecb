import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { clampPercent, jobLook, pollJob, resultExtension, type JobStatus } from './jobFollower';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function scripted(replies: Array<{ success?: boolean; job?: JobStatus } | Error>) {
  const calls: number[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const getJobStatus = vi.fn(async () => {
    calls.push(Date.now());
    inFlight += 1;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await Promise.resolve();
    inFlight -= 1;
    const next = replies.length > 1 ? replies.shift()! : replies[0];
    if (next instanceof Error) throw next;
    return next;
  });
  return { getJobStatus, calls, maxInFlight: () => maxInFlight };
}

test('polls every 350 ms through failures and "stopped" until the job completes, then once onCompleted', async () => {
  const s = scripted([
    new Error('network'),
    { success: false },
    { success: true, job: { status: 'stopped' } },
    { success: true, job: { status: 'running', percent: 40 } },
    { success: true, job: { status: 'completed', percent: 100, result: { filename: 'a.csv', base64: 'YQ==' } } },
  ]);
  const statuses: JobStatus[] = [];
  const onCompleted = vi.fn();
  pollJob('j1', { getJobStatus: s.getJobStatus, onStatus: (j) => statuses.push(j), onCompleted });
  await vi.advanceTimersByTimeAsync(5000);
  expect(s.getJobStatus).toHaveBeenCalledTimes(5);
  expect(statuses.map((j) => j.status)).toEqual(['stopped', 'running', 'completed']);
  expect(onCompleted).toHaveBeenCalledTimes(1);
  expect(s.maxInFlight()).toBe(1);
});

test('a failed job ends polling without onCompleted', async () => {
  const s = scripted([{ success: true, job: { status: 'failed', error: 'boom' } }]);
  const onCompleted = vi.fn();
  pollJob('j', { getJobStatus: s.getJobStatus, onStatus: () => {}, onCompleted });
  await vi.advanceTimersByTimeAsync(2000);
  expect(s.getJobStatus).toHaveBeenCalledTimes(1);
  expect(onCompleted).not.toHaveBeenCalled();
});

test('cancelling stops the timer and drops a late answer', async () => {
  const s = scripted([{ success: true, job: { status: 'running' } }]);
  const onStatus = vi.fn();
  const cancel = pollJob('j', { getJobStatus: s.getJobStatus, onStatus, onCompleted: () => {} });
  cancel();
  await vi.advanceTimersByTimeAsync(2000);
  expect(s.getJobStatus).toHaveBeenCalledTimes(1);
  expect(onStatus).not.toHaveBeenCalled();
});

test('looks, percent clamping and result extensions', () => {
  expect([
    jobLook(null),
    jobLook({ status: 'stopped' }),
    jobLook({ status: 'completed' }),
    jobLook({ status: 'failed' }),
  ]).toEqual(['running', 'running', 'completed', 'failed']);
  expect([clampPercent(120), clampPercent(-5), clampPercent(undefined), clampPercent(42.5)]).toEqual([100, 0, 0, 42.5]);
  expect([resultExtension('t_export.xlsx'), resultExtension('dump'), resultExtension('x.')]).toEqual([
    'xlsx',
    'dump',
    'sql',
  ]);
});
