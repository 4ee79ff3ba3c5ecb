// The update flow: check (with a loader), confirm with the release notes, install; failures end in dialogs.
import { useCallback } from 'react';
import { backendApi, hideLoader, showConfirm, showError, showLoader, showToast } from '../deps';

export interface UpdateInfo {
  version: string;
  notes?: string;
}

function errorText(err: unknown): string {
  if (err instanceof Error) return err.message || String(err);
  return String(err);
}

export function updateMessage(info: UpdateInfo): string {
  const notes = info.notes ? `\n\n${info.notes}` : '';
  return `ZorvaSQL Studio ${info.version} is available.${notes}\n\nDownload and install now? The app will restart.`;
}

export async function checkForUpdates(): Promise<void> {
  showLoader('Checking for updates...', 'Contacting update server...');
  let info: UpdateInfo | null;
  try {
    info = (await backendApi.checkForUpdate()) as UpdateInfo | null;
  } catch (err) {
    hideLoader();
    showError(`Failed to check for updates: ${errorText(err)}`, 'Update Check Failed');
    return;
  }
  hideLoader();
  if (!info) {
    showToast('You are already on the latest version.', 'success');
    return;
  }
  const version = String(info.version ?? '');
  showConfirm({
    title: 'Update Available',
    message: updateMessage({ version, notes: typeof info.notes === 'string' ? info.notes : undefined }),
    confirmLabel: 'Update & Restart',
    onConfirm: async () => {
      showLoader('Downloading update...', `Installing version ${version}...`);
      try {
        await backendApi.installUpdate();
      } catch (err) {
        hideLoader();
        showError(`Failed to install update: ${errorText(err)}`, 'Update Failed');
      }
    },
  });
}

export function useUpdateCheck(): () => void {
  return useCallback(() => {
    void checkForUpdates();
  }, []);
}
