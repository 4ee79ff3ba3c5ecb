// Follows one background job of the service: polls its status until it ends, saves the file a
// finished export produces, and mirrors the progress on the taskbar inside the desktop host.

import type { JobFileResult, JobStatus } from './deps';

export type { JobFileResult, JobStatus };

export type JobLook = 'running' | 'completed' | 'failed';

export function jobLook(status: JobStatus | null): JobLook {
  if (status?.status === 'completed') return 'completed';
  if (status?.status === 'failed') return 'failed';
  return 'running';
}

export function clampPercent(percent: unknown): number {
  const n = typeof percent === 'number' && Number.isFinite(percent) ? percent : 0;
  return Math.min(100, Math.max(0, n));
}

/** The extension a result is saved under: the text after the last ".", the whole name without one, "sql" when empty. */
export function resultExtension(filename: string): string {
  const dot = filename.lastIndexOf('.');
  const ext = dot >= 0 ? filename.slice(dot + 1) : filename;
  return ext || 'sql';
}

export interface PollDeps {
  getJobStatus: (jobId: string) => Promise<{ success?: boolean; error?: string; job?: JobStatus } | null | undefined>;
  onStatus: (job: JobStatus) => void;
  /** Called once, when the job is first seen completed. */
  onCompleted: (job: JobStatus) => void;
  intervalMs?: number;
  /** Statuses that end the polling besides "completed"; "failed" by default (the job dialogs add "stopped"). */
  endStates?: string[];
  /** A failed request or a reply without success (polling goes on). */
  onPollError?: (error: unknown) => void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

/**
 * Polls until "completed" or an end state ("failed" unless given), one request in flight at a time. Returns a cancel function:
 * after it, no timer is left and a late answer is ignored.
 */
export function pollJob(jobId: string, deps: PollDeps): () => void {
  const interval = deps.intervalMs ?? 350;
  const endStates = deps.endStates ?? ['failed'];
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let cancelled = false;
  let timer: unknown = null;
  let completedSeen = false;

  const tick = async () => {
    timer = null;
    let reply: Awaited<ReturnType<PollDeps['getJobStatus']>>;
    let failure: unknown = null;
    try {
      reply = await deps.getJobStatus(jobId);
    } catch (error) {
      failure = error;
      reply = null;
    }
    if (cancelled) return;
    if (!reply?.success && deps.onPollError) deps.onPollError(failure ?? reply?.error ?? 'no status');
    if (reply?.success && reply.job) {
      deps.onStatus(reply.job);
      if (reply.job.status === 'completed') {
        if (!completedSeen) {
          completedSeen = true;
          deps.onCompleted(reply.job);
        }
        return;
      }
      if (endStates.includes(reply.job.status ?? '')) return;
    }
    timer = setTimer(() => void tick(), interval);
  };

  void tick();
  return () => {
    cancelled = true;
    if (timer !== null) clearTimer(timer);
  };
}
