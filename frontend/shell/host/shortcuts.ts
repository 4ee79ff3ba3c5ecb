// The workspace's keyboard shortcuts as a pure matcher: key event + platform → action. First match wins.

export type ShortcutAction =
  | 'toggle-spotlight'
  | 'toggle-palette'
  | 'toggle-privacy'
  | 'refresh-all'
  | 'run-query'
  | 'new-query'
  | 'close-tab'
  | 'export'
  | 'migrate';

export interface KeyLike {
  key: string;
  code?: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** "Mod" is Command when the platform name contains "MAC", else Control. */
export function isMacPlatform(platform: string | undefined): boolean {
  return String(platform ?? '')
    .toUpperCase()
    .includes('MAC');
}

export function matchShortcut(e: KeyLike, platform: string | undefined): ShortcutAction | null {
  const key = (e.key ?? '').toLowerCase();
  if (e.altKey && (key === 'q' || e.code === 'KeyQ')) return 'toggle-spotlight';
  const mod = isMacPlatform(platform) ? e.metaKey : e.ctrlKey;
  if (!mod) return null;
  switch (key) {
    case 'k':
      return 'toggle-palette';
    case 'p':
      return e.shiftKey ? null : 'toggle-privacy';
    case 'r':
      return e.shiftKey ? 'refresh-all' : 'run-query';
    case 't':
      return 'new-query';
    case 'w':
      return 'close-tab';
    case 'e':
      return 'export';
    case 'm':
      return e.shiftKey ? 'migrate' : null;
    default:
      return null;
  }
}
