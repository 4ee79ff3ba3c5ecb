// Senders of the UI service events: any component can show a toast, ask for a confirmation, report
// an error or block the window with the loader, without owning a dialog. They do nothing without a
// window, return nothing and never throw.
import { emit } from '../events/names';
import type { ConfirmRequest, ToastType } from './types';

export function showToast(
  message: string,
  type: ToastType | string = 'info',
  title?: string,
  duration: number = 3500,
): void {
  emit('zorva-toast', { id: Date.now() + Math.floor(Math.random() * 1000), type, title, message, duration });
}

export function showConfirm(request: ConfirmRequest): void {
  emit('zorva-confirm', request);
}

export function showError(message: string, title: string = 'Operation Error', detail?: string): void {
  emit('zorva-error', { message, title, detail });
}

export function showLoader(title: string = 'Processing...', message?: string): void {
  emit('zorva-loader', { open: true, title, message });
}

export function hideLoader(): void {
  emit('zorva-loader', { open: false });
}

/** Runs `fn` under the loader and always takes the loader down afterwards. */
export async function withLoader<T>(title: string, message: string | undefined, fn: () => Promise<T>): Promise<T> {
  showLoader(title, message);
  try {
    return await fn();
  } finally {
    hideLoader();
  }
}
