// The profile and security dialog: the local user profile (name, title, e-mail, avatar) and the
// security PIN (set, change, delete, protection on and off). Everything goes through the PIN store;
// the dialog's own PIN checks write no audit records.
import { useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { KeyRound, ShieldAlert, ShieldCheck, Trash2, Upload, User, X } from 'lucide-react';
import {
  hasPinHash,
  isPinProtectionActive,
  loadUserProfile,
  removeSecurityPin,
  saveUserProfileChecked,
  setSecurityPin,
  verifyPin,
  showToast,
} from './deps';
import {
  AVATAR_TYPES,
  PIN_MAX_LENGTH,
  avatarInitials,
  avatarTooLarge,
  checkCurrentPin,
  checkPinChange,
  profilePatch,
  readFileAsDataUrl,
} from './profileRules';

export interface ProfileSecurityDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

type Tab = 'profile' | 'security';

const STORAGE_REFUSED = 'The browser refused to store it (its storage may be full or switched off).';

function PinField(props: { label: string; value: string; onChange: (v: string) => void; testId: string }) {
  return (
    <label className="form-group flex-1">
      <span className="form-label">{props.label}</span>
      <input
        type="password"
        className="form-input tracking-widest"
        autoComplete="off"
        maxLength={PIN_MAX_LENGTH}
        placeholder="••••"
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        data-testid={props.testId}
      />
    </label>
  );
}

function TextField(props: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  type?: string;
}) {
  return (
    <label className="form-group">
      <span className="form-label">{props.label}</span>
      <input
        type={props.type ?? 'text'}
        className="form-input"
        placeholder={props.placeholder}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

export function ProfileSecurityDialog({ isOpen, onClose }: ProfileSecurityDialogProps) {
  const [tab, setTab] = useState<Tab>('profile');
  const [name, setName] = useState('');
  const [title, setTitle] = useState('');
  const [email, setEmail] = useState('');
  const [avatar, setAvatar] = useState<string | null>(null);
  const [hasPin, setHasPin] = useState(false);
  const [protectionActive, setProtectionActive] = useState(false);
  const [newPin, setNewPin] = useState('');
  const [confirmPin, setConfirmPin] = useState('');
  const [currentPin, setCurrentPin] = useState('');
  const [pinError, setPinError] = useState('');
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  // Each opening reads the store afresh and empties the PIN form; the tab stays where it was.
  useEffect(() => {
    if (!isOpen) return;
    const profile = loadUserProfile();
    setName(profile.name);
    setTitle(profile.title);
    setEmail(profile.email);
    setAvatar(profile.avatar);
    setHasPin(hasPinHash());
    setProtectionActive(isPinProtectionActive());
    setNewPin('');
    setConfirmPin('');
    setCurrentPin('');
    setPinError('');
  }, [isOpen]);

  if (!isOpen) return null;

  const pickAvatar = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = ''; // choosing the same file again still reports a change
    if (!file) return;
    if (avatarTooLarge(file.size)) {
      showToast('Image size should be less than 2MB', 'error');
      return;
    }
    try {
      setAvatar(await readFileAsDataUrl(file));
    } catch (err) {
      showToast(`The picture could not be read: ${err instanceof Error ? err.message : String(err)}`, 'error');
    }
  };

  const saveProfile = () => {
    const saved = saveUserProfileChecked(profilePatch({ name, title, email, avatar }));
    if (!saved) {
      showToast(
        `Profile not saved. ${avatar ? 'The browser refused to store it (the picture may be too large for its storage).' : STORAGE_REFUSED}`,
        'error',
      );
      return;
    }
    setName(saved.name);
    setTitle(saved.title);
    setEmail(saved.email);
    setAvatar(saved.avatar);
    showToast('Profile updated successfully', 'success');
  };

  /** Runs one PIN action with the form locked (hashing takes a moment). */
  const run = async (action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };

  const savePin = () =>
    run(async () => {
      setPinError('');
      const problem = await checkPinChange({ newPin, confirmPin, currentPin }, hasPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      if (!(await setSecurityPin(newPin))) {
        setPinError(`The PIN was not stored. ${STORAGE_REFUSED}`);
        return;
      }
      setHasPin(true);
      setProtectionActive(true);
      setNewPin('');
      setConfirmPin('');
      setCurrentPin('');
      showToast('Security PIN set and activated', 'success');
    });

  const deletePin = () =>
    run(async () => {
      const problem = await checkCurrentPin(currentPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      removeSecurityPin();
      setHasPin(false);
      setProtectionActive(false);
      setCurrentPin('');
      setPinError('');
      showToast('Security PIN removed', 'info');
    });

  const toggleProtection = () =>
    run(async () => {
      if (!protectionActive) {
        if (!saveUserProfileChecked({ isPinEnabled: true })) {
          setPinError(`Protection was not turned on. ${STORAGE_REFUSED}`);
          return;
        }
        setProtectionActive(true);
        showToast('PIN protection enabled', 'info');
        return;
      }
      const problem = await checkCurrentPin(currentPin, verifyPin);
      if (problem) {
        setPinError(problem);
        return;
      }
      if (!saveUserProfileChecked({ isPinEnabled: false })) {
        setPinError(`Protection was not turned off. ${STORAGE_REFUSED}`);
        return;
      }
      setProtectionActive(false);
      setCurrentPin('');
      setPinError('');
      showToast('PIN protection disabled', 'info');
    });

  const tabButton = (id: Tab, label: ReactNode) => (
    <button
      type="button"
      className={`dialog-tab-btn ${tab === id ? 'active' : ''}`}
      onClick={() => setTab(id)}
      role="tab"
      aria-selected={tab === id}
    >
      {label}
    </button>
  );

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="mac-dialog"
        role="dialog"
        aria-label="Profile & Security"
        style={{ width: 560 }}
        data-testid="profile-security-dialog"
      >
        <div className="dialog-header" style={{ height: 'auto', padding: '10px 16px' }}>
          <div>
            <div className="dialog-title">
              <User size={14} aria-hidden /> Profile &amp; Security
            </div>
            <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
              Manage account settings, avatar, and danger zone PIN protection
            </div>
          </div>
          <button type="button" className="dialog-close-btn" aria-label="Close" onClick={onClose}>
            <X size={14} />
          </button>
        </div>
        <div className="dialog-tabs" role="tablist">
          {tabButton('profile', 'Profile Information')}
          {tabButton(
            'security',
            <span className="flex items-center gap-1.5">
              PIN &amp; Danger Zone
              {protectionActive && (
                <span
                  className="rounded-full px-1.5 text-[10px] font-bold text-white"
                  style={{ background: '#1a7f37' }}
                >
                  Active
                </span>
              )}
            </span>,
          )}
        </div>

        {tab === 'profile' ? (
          <div className="dialog-body">
            <div className="flex items-center gap-4">
              {avatar ? (
                <img
                  src={avatar}
                  alt="Avatar"
                  className="h-16 w-16 rounded-full object-cover"
                  data-testid="profile-avatar"
                />
              ) : (
                <span
                  className="flex h-16 w-16 items-center justify-center rounded-full text-[20px] font-bold text-white"
                  style={{ background: '#0969da' }}
                  data-testid="profile-initials"
                >
                  {avatarInitials(name)}
                </span>
              )}
              <div className="flex flex-col gap-1.5">
                <div className="font-semibold">Avatar Image</div>
                <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
                  Upload a custom picture to personalize your workspace (PNG, JPG, or WEBP up to 2MB).
                </div>
                <div className="flex gap-2">
                  <button
                    type="button"
                    className="mac-button-secondary flex items-center gap-1"
                    onClick={() => fileInput.current?.click()}
                  >
                    <Upload size={12} aria-hidden /> Upload Avatar
                  </button>
                  {avatar && (
                    <button type="button" className="mac-button-secondary" onClick={() => setAvatar(null)}>
                      Remove
                    </button>
                  )}
                  <input
                    ref={fileInput}
                    type="file"
                    accept={AVATAR_TYPES}
                    className="hidden"
                    onChange={(e) => void pickAvatar(e)}
                    data-testid="avatar-input"
                  />
                </div>
              </div>
            </div>
            <TextField label="Full Name / Alias" value={name} onChange={setName} placeholder="e.g. Rina Hartono" />
            <TextField
              label="Title / Role"
              value={title}
              onChange={setTitle}
              placeholder="e.g. Lead Database Administrator"
            />
            <TextField
              label="Contact Email / Notes"
              value={email}
              onChange={setEmail}
              placeholder="e.g. rina@example.com"
            />
            <div className="flex justify-end">
              <button type="button" className="mac-button-primary" onClick={saveProfile}>
                Save Profile
              </button>
            </div>
          </div>
        ) : (
          <div className="dialog-body">
            <div
              className="flex items-center gap-3 rounded-lg border p-3"
              style={
                protectionActive
                  ? { borderColor: 'rgba(26,127,55,0.4)', background: 'rgba(26,127,55,0.08)' }
                  : { borderColor: 'rgba(207,34,46,0.4)', background: 'rgba(207,34,46,0.08)' }
              }
              data-testid="pin-status"
            >
              {protectionActive ? (
                <ShieldCheck size={22} color="#1a7f37" aria-hidden />
              ) : (
                <ShieldAlert size={22} color="#cf222e" aria-hidden />
              )}
              <div className="flex-1">
                <div className="font-semibold" style={{ color: protectionActive ? '#1a7f37' : '#cf222e' }}>
                  {protectionActive ? 'High-Risk Actions PIN Protected' : 'PIN Protection Not Active'}
                </div>
                <div className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
                  {protectionActive
                    ? 'All DROP, DELETE, TRUNCATE, and Kill commands require PIN verification.'
                    : 'Enable PIN protection to prevent accidental data loss and unauthorized deletions.'}
                </div>
              </div>
              {hasPin && (
                <button
                  type="button"
                  className="mac-button-secondary"
                  disabled={busy}
                  onClick={() => void toggleProtection()}
                >
                  {protectionActive ? 'Disable Protection' : 'Enable Protection'}
                </button>
              )}
            </div>

            <div
              className="rounded-lg border p-3"
              style={{ borderColor: 'var(--border)', background: 'var(--bg-card)' }}
            >
              <div className="mb-1 font-semibold">Protected Operations Include:</div>
              <ul className="list-disc pl-5 text-[11px]" style={{ color: 'var(--text-muted)' }}>
                <li>Drop Table &amp; Drop Database</li>
                <li>Truncate Table</li>
                <li>
                  Dangerous SQL Queries (<code>DROP</code>, <code>TRUNCATE</code>, <code>DELETE</code>)
                </li>
                <li>Terminate / Kill MySQL Thread Processes</li>
                <li>Delete Saved Connections &amp; Databases</li>
              </ul>
            </div>

            <form
              className="flex flex-col gap-3"
              onSubmit={(e) => {
                e.preventDefault();
                void savePin();
              }}
            >
              <div className="flex items-center gap-1.5 font-semibold">
                <KeyRound size={13} aria-hidden /> {hasPin ? 'Change Security PIN' : 'Setup New Security PIN'}
              </div>
              {hasPin && (
                <PinField label="Current PIN" value={currentPin} onChange={setCurrentPin} testId="pin-current" />
              )}
              <div className="flex gap-3">
                <PinField label="New PIN (4-8 digits)" value={newPin} onChange={setNewPin} testId="pin-new" />
                <PinField label="Confirm New PIN" value={confirmPin} onChange={setConfirmPin} testId="pin-confirm" />
              </div>
              {pinError && (
                <div role="alert" className="text-[12px]" style={{ color: '#cf222e' }}>
                  {pinError}
                </div>
              )}
              <div className="flex items-center justify-between">
                {hasPin ? (
                  <button
                    type="button"
                    className="mac-button-danger flex items-center gap-1"
                    disabled={busy}
                    onClick={() => void deletePin()}
                  >
                    <Trash2 size={12} aria-hidden /> Delete PIN
                  </button>
                ) : (
                  <span />
                )}
                <button type="submit" className="mac-button-primary" disabled={busy}>
                  {hasPin ? 'Update PIN' : 'Save & Activate PIN'}
                </button>
              </div>
            </form>
          </div>
        )}
      </div>
    </div>
  );
}

export default ProfileSecurityDialog;
