// Follows one job for the SQL-file and dump dialogs: 250 ms polls, one in flight, ended by
// "completed", "failed" or "stopped"; pause, resume and stop; a restart follows only the new job.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi, type JobStatus } from './deps';
import { clampPercent, pollJob } from './jobFollower';

export interface JobRunState {
  status: string; // idle, running, completed, failed, stopped
  paused: boolean;
  percent: number;
  time: string;
  logs: string[];
  job: JobStatus | null;
}

export const IDLE_RUN: JobRunState = { status: 'idle', paused: false, percent: 0, time: '0.00s', logs: [], job: null };

export interface StartTexts {
  firstLine: string;
  startFailed: string; // "[ERR] Failed to start job: "
  thrown: string; // "[ERR] Execution error: "
}

export function useJobRun(pollErrorLabel: string, onCompleted?: (job: JobStatus) => void) {
  const [state, setState] = useState<JobRunState>(IDLE_RUN);
  const [jobId, setJobId] = useState<string | null>(null);
  const latest = useRef(onCompleted);
  latest.current = onCompleted;
  const generation = useRef(0);
  // A stop pressed before the start reply named the job: sent as soon as the id arrives.
  const stopWanted = useRef(false);

  useEffect(
    () => () => {
      generation.current += 1; // a start reply arriving after the dialog closed is dropped
    },
    [],
  );

  useEffect(() => {
    if (!jobId) return;
    return pollJob(jobId, {
      intervalMs: 250,
      endStates: ['failed', 'stopped'],
      getJobStatus: (id) => backendApi.getJobStatus(id),
      onPollError: (error) => console.error(pollErrorLabel, error),
      onStatus: (job) =>
        setState((s) => ({
          status: job.status ?? s.status,
          paused: !!job.isPaused,
          percent: clampPercent(job.percent),
          time: job.elapsedTime || s.time,
          logs: job.logs && job.logs.length > 0 ? job.logs : s.logs,
          job,
        })),
      onCompleted: (job) => latest.current?.(job),
    });
  }, [jobId, pollErrorLabel]);

  const start = useCallback(
    async (
      texts: StartTexts,
      call: () => Promise<{ success?: boolean; jobId?: string; error?: string } | null | undefined>,
    ) => {
      const mine = ++generation.current;
      stopWanted.current = false;
      setJobId(null);
      setState({ ...IDLE_RUN, status: 'running', logs: [texts.firstLine] });
      try {
        const reply = await call();
        if (mine !== generation.current) return;
        if (reply?.success && reply.jobId && stopWanted.current) void backendApi.stopJob(reply.jobId);
        else if (reply?.success && reply.jobId) setJobId(reply.jobId);
        else
          setState((s) => ({
            ...s,
            status: 'failed',
            logs: [...s.logs, texts.startFailed + (reply?.error || 'Unknown error')],
          }));
      } catch (error) {
        if (mine !== generation.current) return;
        const message = error instanceof Error ? error.message : String(error);
        setState((s) => ({ ...s, status: 'failed', logs: [...s.logs, texts.thrown + message] }));
      }
    },
    [],
  );

  const pause = () => {
    if (jobId) void backendApi.pauseJob(jobId);
    setState((s) => ({ ...s, paused: true }));
  };
  const resume = () => {
    if (jobId) void backendApi.resumeJob(jobId);
    setState((s) => ({ ...s, paused: false }));
  };
  const stop = () => {
    if (jobId) void backendApi.stopJob(jobId);
    else stopWanted.current = true;
    setJobId(null);
    setState((s) => ({ ...s, status: 'stopped', paused: false }));
  };
  const addLine = (line: string) => setState((s) => ({ ...s, logs: [...s.logs, line] }));

  return { state, start, pause, resume, stop, addLine };
}
