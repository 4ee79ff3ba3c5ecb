// The shell's imports from the shared core, gathered in one place with the few adapters the shell needs.
import { backendApi } from '../core/api';
import { app, event, getCurrentWindow, invokeHost, isHostRuntime, type UnlistenFn } from '../core/hostShell';

export type { ConnectionProfile, SchemaObjects, OpenFilePayload, UpdateInfo, TrayConnectionItem } from '../core/types';
export type { UserProfile } from '../core/pin';
export type { ConfirmRequest, ToastType } from '../core/ui/types';
export type { UnlistenFn };
export { readText, writeText } from '../core/storage';
export { SECRET_FIELDS } from '../core/types';
export { quoteIdent } from '../core/sql/escape';
export { showToast, showError, showConfirm, showLoader, hideLoader, Layer } from '../core/ui';
export { loadUserProfile, isPinProtectionActive } from '../core/pin';
export { WindowEvents, HostEvents, emit as emitWindowEvent, listen as listenWindowEvent } from '../core/events/names';
export { backendApi, invokeHost, isHostRuntime };

/** Subscribes to a host event with a payload callback; resolves to the function ending the subscription. */
export function listenHost<T>(name: string, cb: (payload: T) => void): Promise<UnlistenFn> {
  return event.listen<T>(name, (e) => cb(e.payload));
}

/** The application's version as the host reports it; rejects outside the host. */
export function getAppVersion(): Promise<string> {
  if (!isHostRuntime()) return Promise.reject(new Error('not in the desktop host'));
  return app.getVersion();
}

/** Asks the host to maximise this window (the permission set refuses it; callers ignore the refusal). */
export function requestMaximise(): Promise<void> {
  return getCurrentWindow().maximize();
}
