// The server monitor's colours for the light and dark themes, and copying text to the clipboard.

export const RED = '#cf222e';
export const GREEN = '#1a7f37';

export interface Palette {
  isDark: boolean;
  borderCol: string;
  textPrimary: string;
  textSecondary: string;
}

export function palette(theme: string | undefined): Palette & { bg: string; bgAlt: string; card: string } {
  const isDark = theme === 'dark';
  return isDark
    ? {
        isDark,
        borderCol: '#30363d',
        textPrimary: '#e6edf3',
        textSecondary: '#8b949e',
        bg: '#0d1117',
        bgAlt: '#161b22',
        card: '#161b22',
      }
    : {
        isDark,
        borderCol: '#d0d7de',
        textPrimary: '#1f2328',
        textSecondary: '#656d76',
        bg: '#ffffff',
        bgAlt: '#f6f8fa',
        card: '#f6f8fa',
      };
}

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
