// Command palette entries (actions, tables of the active database, saved connections) and their filter.
import type { ConnectionProfile } from '../deps';

export type PaletteCategory = 'Actions' | 'Tables' | 'Connections';
export type PaletteIcon =
  'query' | 'spotlight' | 'privacy' | 'theme' | 'diff' | 'monitor' | 'advisor' | 'terminal' | 'table' | 'connection';

export interface PaletteCommand {
  id: string;
  category: PaletteCategory;
  title: string;
  subtitle: string;
  icon: PaletteIcon;
  action: () => void;
}

export type PaletteTable = string | { name: string };

export interface PaletteInput {
  tables: PaletteTable[];
  connections: ConnectionProfile[];
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  privacyMode: boolean;
  theme: string;
  onSelectTable: (name: string) => void;
  onSelectConnection: (profile: ConnectionProfile) => void;
  onNewQueryTab: () => void;
  onTogglePrivacyMode: () => void;
  onToggleTheme: () => void;
  onOpenServerMonitor: () => void;
  onOpenAdvisor: () => void;
  onOpenTerminal?: () => void;
  onOpenDataDiff?: () => void;
  onOpenSpotlightSql?: () => void;
}

export function tableName(t: PaletteTable): string {
  return typeof t === 'string' ? t : String(t?.name ?? '');
}

export function buildPaletteEntries(p: PaletteInput): PaletteCommand[] {
  const out: PaletteCommand[] = [];
  const action = (id: string, title: string, subtitle: string, icon: PaletteIcon, run: () => void) =>
    out.push({ id, category: 'Actions', title, subtitle, icon, action: run });

  action('cmd-new-query', 'New SQL Query Tab', 'Open blank SQL query editor (⌘T)', 'query', () => p.onNewQueryTab());
  if (p.onOpenSpotlightSql) {
    const open = p.onOpenSpotlightSql;
    action(
      'cmd-spotlight-sql',
      'Spotlight Quick SQL Runner',
      'Floating instant single-query scratchpad (⌥Q)',
      'spotlight',
      () => open(),
    );
  }
  action(
    'cmd-toggle-privacy',
    p.privacyMode ? 'Disable Privacy Mode' : 'Enable Privacy Mode',
    p.privacyMode ? 'Unmask sensitive columns' : 'Blur sensitive data (email, phone, passwords)',
    'privacy',
    () => p.onTogglePrivacyMode(),
  );
  action(
    'cmd-toggle-theme',
    p.theme === 'dark' ? 'Switch to Light Theme' : 'Switch to Dark Theme',
    'Change interface color theme',
    'theme',
    () => p.onToggleTheme(),
  );
  if (p.onOpenDataDiff) {
    const open = p.onOpenDataDiff;
    action(
      'cmd-data-diff',
      'Compare Table Data (Row Diff)',
      'Visual side-by-side row differences and sync SQL',
      'diff',
      () => open(),
    );
  }
  action('cmd-server-monitor', 'Open Server Monitor', 'Live CPU, RAM, active processes and queries', 'monitor', () =>
    p.onOpenServerMonitor(),
  );
  action('cmd-advisor', 'Open Index & Security Advisor', 'Analyze database health and optimizations', 'advisor', () =>
    p.onOpenAdvisor(),
  );
  if (p.onOpenTerminal) {
    const open = p.onOpenTerminal;
    action('cmd-terminal', 'Open Integrated Terminal', 'SSH / Local command line session', 'terminal', () => open());
  }

  if (p.activeDatabase) {
    for (const t of p.tables) {
      const name = tableName(t);
      if (!name) continue;
      out.push({
        id: `tbl-${name}`,
        category: 'Tables',
        title: name,
        subtitle: `Table in \`${p.activeDatabase}\``,
        icon: 'table',
        action: () => p.onSelectTable(name),
      });
    }
  }

  for (const c of p.connections) {
    const active = p.activeConnection != null && c.id === p.activeConnection.id;
    out.push({
      id: `conn-${c.id}`,
      category: 'Connections',
      title: String(c.name ?? ''),
      subtitle: `${c.host || '127.0.0.1'}:${c.port || 3306} ${active ? '(Active)' : ''}`,
      icon: 'connection',
      action: () => p.onSelectConnection(c),
    });
  }
  return out;
}

export function filterPalette(entries: PaletteCommand[], text: string): PaletteCommand[] {
  const q = text.trim().toLowerCase();
  if (!q) return entries.slice(0, 30);
  return entries
    .filter(
      (e) =>
        e.title.toLowerCase().includes(q) ||
        e.subtitle.toLowerCase().includes(q) ||
        e.category.toLowerCase().includes(q),
    )
    .slice(0, 40);
}

/** Arrow-key movement over the shown entries, wrapping at both ends. */
export function moveSelection(index: number, count: number, delta: 1 | -1): number {
  if (count <= 0) return 0;
  return (index + delta + count) % count;
}
