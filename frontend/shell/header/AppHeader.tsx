// The window header: logo (About), ribbon toolbar, connection status, palette and privacy buttons, theme switch
// and user menu.
import { useEffect, useRef, useState, type ReactNode, type SetStateAction } from 'react';
import { ChevronDown, Moon, Search, Shield, ShieldCheck, Sun } from 'lucide-react';
import {
  isHostRuntime,
  isPinProtectionActive,
  loadUserProfile,
  type ConnectionProfile,
  type UserProfile,
  avatarInitials,
  useMenuKeys,
} from '../deps';
import { dialogs } from '../dialogs/dialogRegistry';
import { NotBuiltDialog } from '../dialogs/ModalHost';
import { DialogSlot } from '../dialogs/DialogSlot';
import { MainToolbar, headerPalette, type ToolbarActions } from './MainToolbar';

/* ---------- status cluster ---------- */

export function environmentBadge(conn: ConnectionProfile | null | undefined): 'PROD' | 'STG' | null {
  if (conn?.environment === 'production') return 'PROD';
  if (conn?.environment === 'staging') return 'STG';
  return null;
}

export interface HeaderStatusProps {
  isDark: boolean;
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  privacyMode?: boolean;
  onTogglePrivacyMode?: () => void;
  onOpenCommandPalette?: () => void;
}

export function HeaderStatus(p: HeaderStatusProps) {
  const pal = headerPalette(p.isDark);
  const conn = p.activeConnection;
  const badge = environmentBadge(conn);
  const prod = badge === 'PROD';
  return (
    <div className="flex items-center gap-2.5">
      {conn && (
        <div
          className="flex h-[28px] items-center gap-1.5 rounded-full border px-2.5 text-[12px]"
          style={{
            borderColor: prod ? 'rgba(239, 68, 68, 0.5)' : pal.border,
            background: prod ? 'rgba(239, 68, 68, 0.1)' : pal.surface,
          }}
          data-testid="connection-pill"
        >
          <span
            className="h-2 w-2 rounded-full"
            style={{ background: prod ? '#ef4444' : '#16a34a', boxShadow: prod ? '0 0 6px #ef4444' : undefined }}
          />
          <span className="max-w-[150px] truncate font-bold max-xl:max-w-[90px]" title={String(conn.name ?? '')}>
            {conn.name}
          </span>
          {badge && (
            <span
              className="rounded px-1 text-[9px] font-bold text-white"
              style={{ background: prod ? '#ef4444' : '#f59e0b' }}
            >
              {badge}
            </span>
          )}
          {p.activeDatabase && (
            <>
              <span className="max-xl:hidden" style={{ color: pal.muted }}>
                /
              </span>
              <span
                className="max-w-[110px] truncate font-mono text-[#58a6ff] max-xl:sr-only"
                data-testid="header-database"
              >
                {p.activeDatabase}
              </span>
            </>
          )}
        </div>
      )}
      {p.onOpenCommandPalette && (
        <button
          type="button"
          title="Command Palette (⌘K / Ctrl+K)"
          aria-keyshortcuts="Control+K Meta+K"
          className="flex h-[28px] items-center gap-2 rounded-md border px-2 text-[12px] hover:border-[#0969da]"
          style={{ borderColor: pal.border, background: pal.surface, color: pal.muted }}
          onClick={() => p.onOpenCommandPalette?.()}
        >
          <Search size={13} />
          {/* A narrow window (or a large zoom) keeps the header's labels for readers only: the toolbar
              beside it stays uncovered. */}
          <span className="max-xl:sr-only">Search...</span>
          <span
            aria-hidden="true"
            className="rounded border px-1 text-[10px] max-xl:hidden"
            style={{ background: 'var(--kbd-bg)', borderColor: 'var(--kbd-border)', color: 'var(--kbd-text)' }}
          >
            ⌘K
          </span>
        </button>
      )}
      {p.onTogglePrivacyMode && (
        <button
          type="button"
          title={
            p.privacyMode
              ? 'Privacy Mode Active: Sensitive columns blurred (Click or ⌘P to turn off)'
              : 'Enable Privacy Mode: Safe Screen Sharing (Click or ⌘P)'
          }
          className="flex h-[28px] items-center gap-1.5 rounded-md border px-2 text-[12px]"
          style={
            p.privacyMode
              ? { color: '#a855f7', borderColor: '#a855f7', background: 'rgba(168, 85, 247, 0.12)' }
              : { color: pal.label, borderColor: pal.border, background: pal.surface }
          }
          onClick={() => p.onTogglePrivacyMode?.()}
        >
          <Shield size={13} />
          <span className="max-xl:sr-only">{p.privacyMode ? 'Shielded' : 'Privacy'}</span>
        </button>
      )}
    </div>
  );
}

/* ---------- user menu ---------- */

export function initialsOf(profile: Partial<Pick<UserProfile, 'name'>>): string {
  return avatarInitials(typeof profile.name === 'string' ? profile.name : '');
}

export interface UserMenuProps {
  isDark: boolean;
  onOpenAuditLog?: () => void;
  onOpenCodeStudio?: () => void;
  onOpenAbout?: () => void;
  onCheckUpdates?: () => void;
  onOpenAdvisor?: () => void;
  onOpenHelp?: () => void;
}

/** The user menu's list: mounted while open, so it takes the focus and the menu keys each time it opens. */
function ProfileMenu({
  onClose,
  pal,
  startAt,
  children,
}: {
  onClose: () => void;
  pal: ReturnType<typeof headerPalette>;
  startAt: 'first' | 'last';
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(box, onClose, startAt);
  return (
    <div
      ref={box}
      role="menu"
      aria-label="Profile"
      className="absolute right-0 top-[38px] z-[150] w-[240px] rounded-lg border py-1 shadow-xl"
      style={{ background: pal.surface, borderColor: pal.border, color: pal.label }}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}

export function UserMenu(p: UserMenuProps) {
  const pal = headerPalette(p.isDark);
  const [profile, setProfile] = useState<UserProfile>(() => loadUserProfile());
  const [pinActive, setPinActive] = useState<boolean>(() => isPinProtectionActive());
  const [open, setOpen] = useState(false);
  const [startAt, setStartAt] = useState<'first' | 'last'>('first');
  const [profileDialogOpen, setProfileDialogOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const refresh = () => {
      setProfile(loadUserProfile());
      setPinActive(isPinProtectionActive());
    };
    window.addEventListener('zorva-profile-updated', refresh);
    return () => window.removeEventListener('zorva-profile-updated', refresh);
  }, []);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (rootRef.current && e.target instanceof Node && rootRef.current.contains(e.target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const menuButton = useRef<HTMLButtonElement>(null);
  const choose = (fn?: () => void) => () => {
    setOpen(false);
    // A dialog opened from the menu gives the focus back to the menu's button.
    menuButton.current?.focus();
    fn?.();
  };
  const avatar = (size: number) =>
    profile.avatar ? (
      <img
        src={String(profile.avatar)}
        alt=""
        className="rounded-full object-cover"
        style={{ width: size, height: size }}
      />
    ) : (
      <span
        className="flex items-center justify-center rounded-full bg-[#0969da] text-[11px] font-bold text-white"
        style={{ width: size, height: size }}
      >
        {initialsOf(profile)}
      </span>
    );
  const ProfileDialog = dialogs.ProfileSecurityDialog;
  const entries: Array<[string, (() => void) | undefined]> = [
    ['Profile & Security PIN...', () => setProfileDialogOpen(true)],
    ['Audit Log Activity Trail...', p.onOpenAuditLog],
    ['Code Studio & Evaluator...', p.onOpenCodeStudio],
    ['About ZorvaSQL Studio...', p.onOpenAbout],
    ['Check for Updates...', p.onCheckUpdates],
    ['Database Health Advisor', p.onOpenAdvisor],
    ['Quick Start Guide', p.onOpenHelp],
  ];

  return (
    <div className="relative" ref={rootRef}>
      <button
        type="button"
        title="Profile & Security Settings"
        aria-haspopup="menu"
        aria-expanded={open}
        ref={menuButton}
        className="flex h-[32px] items-center gap-1.5 rounded-full border py-0.5 pl-0.5 pr-2"
        style={{ borderColor: pal.border, background: pal.surface, color: pal.label }}
        onClick={() => {
          setStartAt('first');
          setOpen((o) => !o);
        }}
        onKeyDown={(e) => {
          if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
          e.preventDefault();
          setStartAt(e.key === 'ArrowDown' ? 'first' : 'last');
          setOpen(true);
        }}
        data-testid="user-menu-button"
      >
        <span className="relative">
          {avatar(26)}
          {pinActive && (
            <span className="absolute -bottom-0 -right-0 h-2 w-2 rounded-full border border-white bg-[#1a7f37]" />
          )}
        </span>
        {pinActive && (
          <span title="PIN Protection Active">
            <ShieldCheck size={12} color="#1a7f37" />
          </span>
        )}
        <span className="max-w-[90px] truncate text-[12px] max-xl:sr-only">{profile.name || ''}</span>
        <ChevronDown size={11} />
      </button>
      {open && (
        <ProfileMenu onClose={() => setOpen(false)} pal={pal} startAt={startAt}>
          <div className="flex items-center gap-2 px-3 py-2">
            {avatar(32)}
            <div className="min-w-0">
              <div className="truncate text-[12px] font-semibold">{profile.name || ''}</div>
              <div className="truncate text-[11px]" style={{ color: pal.muted }}>
                {profile.title || profile.email || ''}
              </div>
            </div>
          </div>
          <div className="px-3 pb-1 text-[11px] font-semibold" style={{ color: pinActive ? '#1a7f37' : '#cf222e' }}>
            {pinActive ? 'PIN Protection Active' : 'PIN Unprotected'}
          </div>
          <div className="my-1 h-px" style={{ background: pal.border }} />
          {entries.map(([label, fn]) => (
            <button
              key={label}
              type="button"
              role="menuitem"
              tabIndex={-1}
              className="block w-full px-3 py-1.5 text-left text-[12px] hover:bg-[var(--bg-hover)]"
              onClick={choose(fn)}
            >
              {label}
            </button>
          ))}
        </ProfileMenu>
      )}
      {ProfileDialog ? (
        <DialogSlot Dialog={ProfileDialog} isOpen={profileDialogOpen} onClose={() => setProfileDialogOpen(false)} />
      ) : (
        profileDialogOpen && <NotBuiltDialog name="ProfileSecurityDialog" onClose={() => setProfileDialogOpen(false)} />
      )}
    </div>
  );
}

/* ---------- header ---------- */

export interface AppHeaderProps extends ToolbarActions {
  theme?: string;
  setTheme: (v: SetStateAction<string>) => void;
  activeConnection?: ConnectionProfile | null;
  activeDatabase?: string;
  onOpenAbout?: () => void;
  onCheckUpdates?: () => void;
  onOpenHelp?: () => void;
  privacyMode?: boolean;
  onTogglePrivacyMode?: () => void;
  onOpenCommandPalette?: () => void;
}

export function AppHeader(props: AppHeaderProps) {
  const theme = props.theme ?? 'light';
  const isDark = theme === 'dark';
  const pal = headerPalette(isDark);
  const macHost = isHostRuntime() && /Mac/.test(navigator.userAgent);
  return (
    <header
      data-zorva-drag-region
      className="flex h-[62px] shrink-0 items-center justify-between border-b pr-3"
      style={{ background: pal.bg, borderColor: pal.border, paddingLeft: macHost ? 78 : 12, color: pal.label }}
      data-testid="app-header"
    >
      <div className="flex min-w-0 items-center gap-2">
        <button
          type="button"
          title="About ZorvaSQL Studio"
          className="flex items-center gap-2"
          onClick={() => props.onOpenAbout?.()}
        >
          <img src="./logo-small.png" alt="" className="h-[28px] w-[28px] rounded-md" />
          <span className="text-[13px] font-bold">ZorvaSQL</span>
        </button>
        <span className="mx-1 h-[28px] w-px" style={{ background: pal.border }} />
        <MainToolbar isDark={isDark} {...props} />
      </div>
      <div className="flex items-center gap-2.5">
        <HeaderStatus
          isDark={isDark}
          activeConnection={props.activeConnection}
          activeDatabase={props.activeDatabase}
          privacyMode={props.privacyMode ?? false}
          onTogglePrivacyMode={props.onTogglePrivacyMode}
          onOpenCommandPalette={props.onOpenCommandPalette}
        />
        <button
          type="button"
          title={isDark ? 'Switch to Light Theme' : 'Switch to Dark Theme'}
          className="flex h-[28px] w-[28px] items-center justify-center rounded-md"
          onClick={() => props.setTheme(isDark ? 'light' : 'dark')}
          data-testid="theme-switch"
        >
          {isDark ? <Sun size={16} color="#e5c07b" /> : <Moon size={16} color="#475569" />}
        </button>
        <span className="h-[22px] w-px" style={{ background: pal.border }} />
        <UserMenu
          isDark={isDark}
          onOpenAuditLog={props.onOpenAuditLog}
          onOpenCodeStudio={props.onOpenCodeStudio}
          onOpenAbout={props.onOpenAbout}
          onCheckUpdates={props.onCheckUpdates}
          onOpenAdvisor={props.onOpenAdvisor}
          onOpenHelp={props.onOpenHelp}
        />
      </div>
    </header>
  );
}
