// Closing tabs that still hold something (a transaction left open in a query tab's session, unsaved table
// edits) asks first, one tab at a time: commit or roll back the transaction, discard the edits, or keep
// every tab open. Closing one tab, the others, those to the right and the whole workspace ask alike.
import { heldWorkOf, showConfirm, type ConfirmRequest, type HeldWork } from '../deps';
import type { TabsState, WorkspaceTab } from './tabModel';

/** The tabs of `before` that `after` no longer has, in their order. */
export function closedTabs(before: TabsState, after: TabsState): WorkspaceTab[] {
  if (before === after) return [];
  const kept = new Set(after.tabs.map((t) => t.id));
  return before.tabs.filter((t) => !kept.has(t.id));
}

/** The question about what closing `tab` would lose; `next` runs when the user goes on. */
export function closeQuestion(tab: WorkspaceTab, work: HeldWork, next: () => void): Omit<ConfirmRequest, 'onCancel'> {
  if (work.kind === 'edits') {
    return {
      title: 'Discard Changes',
      message: `"${tab.title}" has ${work.count} unsaved change(s). Discard them and close the tab?`,
      confirmLabel: 'Discard',
      isDanger: false,
      onConfirm: next,
    };
  }
  return {
    title: 'Transaction Open',
    message: `"${tab.title}" has an open transaction. Commit it or roll it back before the tab closes.`,
    confirmLabel: 'Commit',
    isDanger: false,
    // A failed COMMIT rejects: the dialog shows the server's error and the tab stays open.
    onConfirm: async () => {
      await work.commit();
      next();
    },
    // Closing the tab ends its session, and ending a session rolls back what is open.
    extraAction: { label: 'Roll Back', onClick: next },
  };
}

/**
 * Runs `close` once every tab of `closing` that holds something was answered; a cancel anywhere closes
 * nothing.
 */
export function askBeforeClosing(closing: WorkspaceTab[], close: () => void): void {
  const held = closing.flatMap((tab) => {
    const work = heldWorkOf(tab.id);
    return work ? [{ tab, work }] : [];
  });
  const step = (i: number) => {
    if (i >= held.length) {
      close();
      return;
    }
    showConfirm(closeQuestion(held[i].tab, held[i].work, () => step(i + 1)));
  };
  step(0);
}
