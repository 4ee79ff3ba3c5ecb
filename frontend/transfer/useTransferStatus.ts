// The transfer wizard's status (busy, and the last error or success message) and the job it follows in
// the progress window with the file that job writes to.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { SaveTarget } from './deps';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useTransferStatus() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const clear = useCallback(() => {
    setError(null);
    setSuccess(null);
  }, []);
  const fail = useCallback((e: unknown) => setError(errorText(e)), []);
  /** Runs a step with the wizard busy and its messages cleared; a throw is shown as the error. */
  const work = useCallback(
    async (step: () => Promise<void>) => {
      setBusy(true);
      clear();
      try {
        await step();
      } catch (e) {
        fail(e);
      } finally {
        if (alive.current) setBusy(false);
      }
    },
    [clear, fail],
  );

  return { busy, error, success, fail, succeed: setSuccess, clear, work };
}

interface FollowedJob {
  id: string;
  title: string;
  type: string;
}

export function useTransferJob() {
  const [job, setJob] = useState<FollowedJob | null>(null);
  const [saveTarget, setSaveTarget] = useState<SaveTarget | null>(null);
  const follow = useCallback(
    (id: string, title: string, type: string) =>
      setJob({ id, title: title || 'Data Transfer', type: type || 'export' }),
    [],
  );
  const close = useCallback(() => setJob(null), []);
  return { job, saveTarget, aim: setSaveTarget, follow, close };
}
