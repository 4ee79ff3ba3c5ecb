import { backendApi } from '../api';
import { isHostRuntime } from '../hostShell';

/** A desktop notification through the host, else the browser's notifications. Never rejects. */
export async function notifyDesktop(title: string, body: string): Promise<void> {
  try {
    if (isHostRuntime()) {
      await backendApi.sendNativeNotification(title, body);
      return;
    }
    if (typeof window === 'undefined' || typeof window.Notification !== 'function') return;
    const N = window.Notification;
    if (N.permission === 'granted') {
      new N(title, { body });
    } else if (N.permission !== 'denied') {
      if ((await N.requestPermission()) === 'granted') new N(title, { body });
    }
  } catch (err) {
    console.warn('Native notification failed:', err);
  }
}
