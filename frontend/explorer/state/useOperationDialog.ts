// One dialog of a table operation (paste or duplicate, rename), for the tree and the Objects tab alike:
// what it works on, its busy flag and its error line, and its confirmed step run under the loader.

import { useCallback, useState } from 'react';
import { hideLoader, showError, showLoader } from '../deps';
import { errText } from './operationsModel';

export function useOperationDialog<T>() {
  const [target, setTarget] = useState<T | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const open = useCallback((next: T) => {
    setTarget(next);
    setError(null);
  }, []);

  /**
   * Runs the dialog's confirmed step while the dialog is busy and the loader shows. An error text the step
   * gives, or a thrown error's message (else "Error occurred"), goes into the dialog's error line and to
   * the error dialog under `errorTitle`; the dialog stays open then.
   */
  const runStep = useCallback(
    async (errorTitle: string, loader: [title: string, message: string], step: () => Promise<string | null>) => {
      setError(null);
      setBusy(true);
      showLoader(loader[0], loader[1]);
      try {
        const failure = await step();
        if (failure !== null) {
          setError(failure);
          showError(failure, errorTitle);
        }
      } catch (e) {
        const text = errText(e, 'Error occurred');
        setError(text);
        showError(text, errorTitle);
      } finally {
        setBusy(false);
        hideLoader();
      }
    },
    [],
  );

  return { target, setTarget, busy, error, setError, open, runStep };
}
