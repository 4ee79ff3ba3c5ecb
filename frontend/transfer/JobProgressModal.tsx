// Modal progress of one background job: follows it to its end, saves the file it produced and
// mirrors the progress on the taskbar inside the desktop host.
import { useEffect, useRef, useState } from 'react';
import { CheckCircle2, Database, FileDown, FileUp, Loader2, X, XCircle } from 'lucide-react';
import {
  backendApi,
  DialogFrame,
  isHostRuntime,
  notifyDesktop,
  pickSaveTarget,
  type SaveTarget,
  type JobFileResult,
  type JobStatus,
} from './deps';
import { clampPercent, jobLook, pollJob, resultExtension } from './jobFollower';
import { hasJobFile, jobFileData } from './jobFile';

export interface JobProgressModalProps {
  isOpen: boolean;
  jobId: string | null;
  title: string;
  type: string;
  saveTarget?: SaveTarget | null;
  onCompleted?: (result?: JobFileResult) => void;
  onClose: () => void;
}

const TYPE_COLOURS: Record<string, string> = { dump: '#0284c7', export: '#16a34a' };

function TypeIcon({ type }: { type: string }) {
  const colour = TYPE_COLOURS[type] ?? '#d97706';
  if (type === 'dump') return <Database size={18} color={colour} />;
  if (type === 'export') return <FileDown size={18} color={colour} />;
  return <FileUp size={18} color={colour} />;
}

export type SaveOutcome = { saved: string } | { failed: string } | null;

/** Writes a finished job's file: the path written, the failure, or null when nothing was written (no file, a cancel). */
export async function saveResult(
  result: JobFileResult | undefined,
  target: SaveTarget | null | undefined,
): Promise<SaveOutcome> {
  if (!hasJobFile(result) || !result?.filename) return null;
  try {
    let chosen = target ?? null;
    if (!chosen) {
      chosen = await pickSaveTarget(
        result.filename,
        resultExtension(result.filename),
        result.contentType || 'application/octet-stream',
      );
      if (!chosen) return null;
    }
    await chosen.writeBinary(await jobFileData(result));
    return { saved: chosen.filePath || chosen.filename };
  } catch (error) {
    console.error('Failed to save file:', error);
    return { failed: error instanceof Error ? error.message : String(error) };
  }
}

/**
 * Saves a finished job's file and tells the desktop. A file that failed to save is told there only
 * when no dialog shows it (`shown`).
 */
async function finishJob(
  result: JobFileResult | undefined,
  target: SaveTarget | null | undefined,
  title: string,
  shown: boolean,
): Promise<SaveOutcome> {
  const outcome = await saveResult(result, target);
  if (!(outcome && 'failed' in outcome))
    void notifyDesktop('Data Transfer Completed', `${title} finished successfully.`);
  else if (!shown)
    void notifyDesktop('Data Transfer Completed', `${title} finished; its file was not saved: ${outcome.failed}`);
  return outcome;
}

/**
 * A job the user sent to the background is followed without a dialog until it ends: a finished file is
 * saved as the dialog would have saved it (a save dialog asks for the place when none was chosen), and a
 * failure is told on the desktop. The returned function stops following.
 */
export function followInBackground(
  jobId: string,
  job: { title: string; saveTarget?: SaveTarget | null; onCompleted?: (result?: JobFileResult) => void },
): () => void {
  // A job the service no longer answers for (it restarted, the job expired) is given up after a while.
  let misses = 0;
  const stop = pollJob(jobId, {
    getJobStatus: (id) => backendApi.getJobStatus(id),
    endStates: ['failed', 'stopped'],
    onPollError: () => {
      if (++misses >= 40) stop();
    },
    onStatus: (status) => {
      misses = 0;
      if (status.status === 'failed')
        void notifyDesktop('Data Transfer Failed', `${job.title} failed${status.error ? `: ${status.error}` : '.'}`);
    },
    onCompleted: (done) => {
      void finishJob(done.result, job.saveTarget, job.title, false);
      job.onCompleted?.(done.result);
    },
  });
  return stop;
}

type Look = ReturnType<typeof jobLook>;

/** Follows the job while the dialog is open with an id; every opening starts from an empty status. */
function useFollowedJob(
  isOpen: boolean,
  jobId: string | null,
  props: Pick<JobProgressModalProps, 'saveTarget' | 'onCompleted' | 'title'>,
) {
  const [job, setJob] = useState<JobStatus | null>(null);
  const [saveOutcome, setSaveOutcome] = useState<SaveOutcome>(null);
  const latest = useRef(props);
  latest.current = props;
  const alive = useRef(true);
  // Whether this opening has seen its job finish (and so saved its file).
  const finished = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    setJob(null);
    setSaveOutcome(null);
    finished.current = false;
    if (!isOpen || !jobId) return;
    return pollJob(jobId, {
      getJobStatus: (id) => backendApi.getJobStatus(id),
      onStatus: setJob,
      onCompleted: (done) => {
        finished.current = true;
        // The desktop hears of it too (the user may be in another window).
        void finishJob(done.result, latest.current.saveTarget, latest.current.title, true).then((outcome) => {
          if (outcome && alive.current) setSaveOutcome(outcome);
        });
        latest.current.onCompleted?.(done.result);
      },
    });
  }, [isOpen, jobId]);

  const saveAgain = async () => {
    const outcome = await saveResult(job?.result, latest.current.saveTarget);
    if (outcome && alive.current) setSaveOutcome(outcome);
  };
  /** Leaves a running job to be followed without the dialog (unless it has already finished here). */
  const toBackground = () => {
    if (jobId && !finished.current) followInBackground(jobId, latest.current);
  };

  return { job, saveOutcome, saveAgain, toBackground };
}

/** Taskbar progress, inside the desktop host only; cleared when the dialog closes. */
function useTaskbarProgress(isOpen: boolean, jobId: string | null, status: string | undefined, percent: number) {
  useEffect(() => {
    if (!isOpen || !jobId || !isHostRuntime()) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const clear = () => void backendApi.setTaskbarProgress(null, 'none');
    if (status === 'running') void backendApi.setTaskbarProgress(percent, 'normal');
    else if (status === 'completed') {
      void backendApi.setTaskbarProgress(100, 'normal');
      timer = setTimeout(clear, 1200);
    } else if (status === 'failed') {
      void backendApi.setTaskbarProgress(100, 'error');
      timer = setTimeout(clear, 2000);
    }
    return () => {
      if (timer) clearTimeout(timer);
    };
  }, [isOpen, jobId, status, percent]);
  useEffect(() => {
    if (!isOpen || !jobId || !isHostRuntime()) return;
    return () => void backendApi.setTaskbarProgress(null, 'none');
  }, [isOpen, jobId]);
}

function JobState({
  job,
  look,
  accent,
  percent,
  title,
  saveOutcome,
}: {
  job: JobStatus | null;
  look: Look;
  accent: string;
  percent: number;
  title: string;
  saveOutcome: SaveOutcome;
}) {
  return (
    <div className="space-y-3 px-5 py-4">
      {/* A live region from the opening: a screen reader hears how the job ended, and its error, however
          the focus moves. */}
      <div role="status" className="space-y-3" data-testid="job-announcer">
        <div className="flex items-center gap-2 font-semibold">
          {look === 'running' && <Loader2 size={18} className="animate-spin" color={accent} />}
          {look === 'completed' && <CheckCircle2 size={18} color={accent} />}
          {look === 'failed' && <XCircle size={18} color={accent} />}
          <span>
            {look === 'running'
              ? 'Processing Data...'
              : look === 'completed'
                ? 'Operation Completed'
                : 'Operation Failed'}
          </span>
        </div>
        {look === 'failed' && job?.error && (
          <div
            className="whitespace-pre-wrap break-words rounded-md border px-3 py-2 text-xs"
            style={{ borderColor: 'var(--accent-danger)', color: 'var(--accent-danger)' }}
          >
            {job.error}
          </div>
        )}
      </div>
      <div className="text-xs" style={{ color: 'var(--overlay-muted)' }}>
        {job?.message || 'Connecting to MySQL server...'}
      </div>
      <div className="text-3xl font-bold" style={{ color: accent }} data-testid="job-percent">
        {Math.round(percent)}%
      </div>
      <div
        role="progressbar"
        aria-label={`${title} progress`}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
        aria-valuetext={job?.message ? `${Math.round(percent)}% · ${job.message}` : undefined}
        className="h-[10px] w-full overflow-hidden rounded-full"
        style={{ background: 'var(--overlay-box)' }}
      >
        <div
          className="h-full rounded-full transition-[width]"
          style={{
            width: `${percent}%`,
            background: look === 'running' ? 'linear-gradient(90deg, #0969da, #38bdf8)' : accent,
          }}
        />
      </div>
      <div className="flex justify-between rounded-md px-3 py-2 text-xs" style={{ background: 'var(--overlay-box)' }}>
        <span>
          Processed: {(job?.currentRows ?? 0).toLocaleString()}
          {job?.totalRows ? ` / ${job.totalRows.toLocaleString()} rows` : ''}
        </span>
        {job?.currentTable && <span>Table: {job.currentTable}</span>}
      </div>
      {saveOutcome && 'saved' in saveOutcome && (
        <div
          className="break-all rounded-md border px-3 py-2 text-xs"
          style={{ borderColor: 'var(--accent-success)', color: 'var(--accent-success-text)' }}
        >
          File Saved: {saveOutcome.saved}
        </div>
      )}
      {saveOutcome && 'failed' in saveOutcome && (
        <div
          role="alert"
          className="break-all rounded-md border px-3 py-2 text-xs"
          style={{ borderColor: 'var(--accent-danger)', color: 'var(--accent-danger)' }}
        >
          Failed to save file: {saveOutcome.failed}
        </div>
      )}
    </div>
  );
}

function JobButtons({
  job,
  look,
  onBackground,
  onSaveAgain,
  onClose,
}: {
  job: JobStatus | null;
  look: Look;
  onBackground: () => void;
  onSaveAgain: () => void;
  onClose: () => void;
}) {
  return (
    <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
      {look === 'running' && (
        <button
          type="button"
          onClick={onBackground}
          data-autofocus
          className="rounded-md border px-3 py-1.5 text-sm"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          Running in Background...
        </button>
      )}
      {look === 'completed' && (
        <>
          {hasJobFile(job?.result) && (
            <button
              type="button"
              onClick={onSaveAgain}
              className="rounded-md border px-3 py-1.5 text-sm"
              style={{ borderColor: 'var(--overlay-border)' }}
            >
              Save Again
            </button>
          )}
          <button
            type="button"
            onClick={onClose}
            data-autofocus
            className="rounded-md px-3 py-1.5 text-sm text-white"
            style={{ background: 'var(--accent-success-fill)' }}
          >
            Done
          </button>
        </>
      )}
      {look === 'failed' && (
        <button
          type="button"
          onClick={onClose}
          data-autofocus
          className="rounded-md border px-3 py-1.5 text-sm"
          style={{ borderColor: 'var(--overlay-border)' }}
        >
          Close
        </button>
      )}
    </div>
  );
}

export default function JobProgressModal({
  isOpen,
  jobId,
  title,
  type,
  saveTarget,
  onCompleted,
  onClose,
}: JobProgressModalProps) {
  const { job, saveOutcome, saveAgain, toBackground } = useFollowedJob(isOpen, jobId, {
    saveTarget,
    onCompleted,
    title,
  });
  const percent = clampPercent(job?.percent);
  useTaskbarProgress(isOpen, jobId, job?.status, percent);

  if (!isOpen || !jobId) return null;

  const look = jobLook(job);
  const accent =
    look === 'completed'
      ? 'var(--accent-success-text)'
      : look === 'failed'
        ? 'var(--accent-danger)'
        : 'var(--accent-info)';

  return (
    <DialogFrame
      bare
      title={title}
      onClose={onClose}
      onEscape={look === 'running' ? false : onClose}
      overlayClassName="fixed inset-0 z-[9000] flex items-center justify-center backdrop-blur-sm"
      overlayStyle={{ background: 'var(--overlay-backdrop)' }}
      className="w-[480px] max-w-[95vw] overflow-hidden rounded-xl border"
      style={{
        background: 'var(--overlay-surface)',
        color: 'var(--overlay-text)',
        borderColor: 'var(--overlay-border)',
        boxShadow: 'var(--overlay-shadow)',
      }}
    >
      <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--overlay-border)' }}>
        <TypeIcon type={type} />
        <div className="flex-1 truncate text-sm font-semibold">{title}</div>
        {look !== 'running' && (
          <button
            type="button"
            title="Close"
            aria-label="Close"
            data-dialog-close
            onClick={onClose}
            className="rounded p-1 hover:bg-[var(--overlay-hover)]"
          >
            <X size={16} />
          </button>
        )}
      </div>
      <JobState job={job} look={look} accent={accent} percent={percent} title={title} saveOutcome={saveOutcome} />
      <JobButtons
        job={job}
        look={look}
        onBackground={() => {
          toBackground();
          onClose();
        }}
        onSaveAgain={() => void saveAgain()}
        onClose={onClose}
      />
    </DialogFrame>
  );
}
