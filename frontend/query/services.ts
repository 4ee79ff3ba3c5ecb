// The core services the query area uses, gathered in one module. PIN guard and shared helpers
// are stand-ins until their shared versions land: same names and shapes, smallest behaviour.
export { backendApi } from '../core/api';
export { showToast, showError, showConfirm, showLoader, hideLoader } from '../core/ui';
export type { ConfirmRequest } from '../core/ui';
export { escapeSqlText, quoteIdent } from '../core/sql/escape';
export type { ConnectionProfile, QueryResult, Row, QueryField } from '../core/types';

const send = (name: string, detail: unknown) => {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent(name, { detail }));
};

export function isPinProtectionActive(): boolean {
  try {
    return !!localStorage.getItem('zorva_security_pin_hash');
  } catch {
    return false;
  }
}
export interface PinRequest {
  title?: string;
  actionDescription: string;
  onVerified: () => unknown;
  onCancel?: () => void;
}
export function requirePin(req: PinRequest): void {
  if (!isPinProtectionActive()) {
    void req.onVerified();
    return;
  }
  send('zorva-request-pin', req);
}

export async function notifyDesktop(title: string, body: string): Promise<void> {
  try {
    if (typeof Notification === 'undefined') return;
    if (Notification.permission === 'default') await Notification.requestPermission();
    if (Notification.permission === 'granted') new Notification(title, { body });
  } catch {
    /* notifications are best effort */
  }
}

export interface SaveTarget {
  filename: string;
  writeText(text: string): Promise<void>;
  writeBinary(bytes: Uint8Array): Promise<void>;
}
export async function pickSaveTarget(name: string, ext: string, mime = 'text/plain'): Promise<SaveTarget | null> {
  const filename = name.toLowerCase().endsWith(`.${ext}`) ? name : `${name}.${ext}`;
  const download = (blob: Blob) => {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = filename;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };
  return {
    filename,
    writeText: async (text) => download(new Blob([text], { type: mime })),
    writeBinary: async (bytes) => download(new Blob([bytes as BlobPart], { type: mime })),
  };
}


export const RUN_QUERY_EVENT = 'zorva:run-query';
