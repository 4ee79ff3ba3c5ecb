// Theme, privacy mode and the welcome-guide flag, kept in local storage and written through at once.
import { useCallback, useEffect, useState, type SetStateAction } from 'react';
import { readText, showToast, writeText } from './deps';

export const THEME_KEY = 'zorva_theme';
export const PRIVACY_KEY = 'zorva_privacy_mode';
export const ONBOARDING_KEY = 'zorva_onboarding_seen';

/** The stored theme text; any text but "dark" draws the light theme but is kept as it is. */
export type Theme = string;

export function isDarkTheme(theme: Theme): boolean {
  return theme === 'dark';
}

export function otherTheme(theme: Theme): Theme {
  return theme === 'dark' ? 'light' : 'dark';
}

export function applyThemeClass(theme: Theme): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', isDarkTheme(theme));
}

export function usePreferences() {
  const [theme, setThemeState] = useState<Theme>(() => readText(THEME_KEY) ?? 'light');
  const [privacyMode, setPrivacyMode] = useState<boolean>(() => readText(PRIVACY_KEY) === 'true');
  const [welcomeGuideOpen, setWelcomeGuideOpen] = useState<boolean>(() => !readText(ONBOARDING_KEY));

  useEffect(() => {
    applyThemeClass(theme);
    writeText(THEME_KEY, theme);
  }, [theme]);

  const setTheme = useCallback((value: SetStateAction<Theme>) => setThemeState(value), []);

  const togglePrivacyMode = useCallback(() => {
    setPrivacyMode((on) => {
      const next = !on;
      writeText(PRIVACY_KEY, next ? 'true' : 'false');
      return next;
    });
  }, []);

  // The toast follows the committed flag, so StrictMode's double run of updaters cannot show two.
  const [privacyToasts, setPrivacyToasts] = useState(0);
  const toggleWithToast = useCallback(() => {
    togglePrivacyMode();
    setPrivacyToasts((n) => n + 1);
  }, [togglePrivacyMode]);
  useEffect(() => {
    if (privacyToasts === 0) return;
    showToast(privacyMode ? 'Privacy Mode Enabled (Masking active)' : 'Privacy Mode Disabled', 'info');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [privacyToasts]);

  const handleCloseWelcomeGuide = useCallback(() => {
    writeText(ONBOARDING_KEY, '1');
    setWelcomeGuideOpen(false);
  }, []);

  return {
    theme,
    setTheme,
    privacyMode,
    togglePrivacyMode: toggleWithToast,
    welcomeGuideOpen,
    setWelcomeGuideOpen,
    handleCloseWelcomeGuide,
  };
}
