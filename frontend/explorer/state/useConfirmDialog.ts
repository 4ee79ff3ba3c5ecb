// The one confirmation dialog of the tree's destructive operations: it holds the pending
// action, runs it on confirmation and closes after success and failure alike.

import { useCallback, useState } from 'react';
import { showError, showToast, type ConnectionProfile, type ExplorerApi } from '../deps';
import { errText, type ConfirmRequest, type ConfirmSpec } from './operationsModel';
import { runSteps } from './runStatement';

export interface ConfirmModalState extends ConfirmRequest {
  isOpen: boolean;
}

export function useConfirmDialog(api: ExplorerApi) {
  const [confirmModalState, setConfirmModalState] = useState<ConfirmModalState | null>(null);
  const [confirmModalLoading, setConfirmModalLoading] = useState(false);

  /** Asks for `spec`; on confirmation runs its statement and, when it succeeds, toasts and runs `after`. */
  const askToRun = useCallback(
    (spec: ConfirmSpec, p: ConnectionProfile, database: string, after: () => Promise<void>) => {
      setConfirmModalState({
        isOpen: true,
        title: spec.title,
        itemName: spec.itemName,
        itemType: spec.itemType,
        confirmLabel: spec.confirmLabel,
        description: spec.description,
        action: async () => {
          const ok = await runSteps(api, p, database, spec.steps(), spec.loader);
          if (!ok) return;
          showToast(spec.toast, 'success');
          await after();
        },
      });
    },
    [api],
  );

  /** DeleteConfirmDialog's confirmation: run the held action, then close after success and failure alike. */
  const confirmPending = useCallback(async () => {
    const state = confirmModalState;
    if (!state) return;
    setConfirmModalLoading(true);
    try {
      await state.action();
    } catch (e) {
      showError(errText(e, 'Database error occurred'), state.title + ' Failed');
    } finally {
      setConfirmModalLoading(false);
      setConfirmModalState(null);
    }
  }, [confirmModalState]);

  return {
    confirmModalState,
    setConfirmModalState,
    confirmModalLoading,
    setConfirmModalLoading,
    askToRun,
    confirmPending,
  };
}

export type ConfirmDialog = ReturnType<typeof useConfirmDialog>;
