// What an open tab holds that closing it would lose: a transaction left open in a query tab's own session,
// or table edits not saved yet. Panels record it under their tab id while they hold it; the tab bar and the
// status bar show it, and closing tabs (one, others, to the right, the whole workspace) asks about it first.
import { useSyncExternalStore } from 'react';

export type HeldWork =
  /** `commit` ends the transaction with COMMIT and rejects with the server's error when it fails. */
  { kind: 'transaction'; commit: () => Promise<void> } | { kind: 'edits'; count: number };

let held: ReadonlyMap<string, HeldWork> = new Map();
const listeners = new Set<() => void>();

/** Records (or, with null, clears) what the tab `tabId` holds. */
export function setHeldWork(tabId: string, work: HeldWork | null): void {
  const had = held.get(tabId);
  if (!work && !had) return;
  const next = new Map(held);
  if (work) next.set(tabId, work);
  else next.delete(tabId);
  held = next;
  for (const listener of [...listeners]) listener();
}

export function heldWorkOf(tabId: string): HeldWork | undefined {
  return held.get(tabId);
}

export function anyHeldWork(): boolean {
  return held.size > 0;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const snapshot = () => held;

/** Every tab's held work, re-rendering when it changes. */
export function useHeldWork(): ReadonlyMap<string, HeldWork> {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
