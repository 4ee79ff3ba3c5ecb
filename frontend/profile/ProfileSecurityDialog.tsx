// The profile and security dialog: the local user profile (name, title, e-mail, avatar) and the
// security PIN (set, change, delete, protection on and off). Everything goes through the PIN store;
// the dialog's own PIN checks write no audit records.
import { useState, type ReactNode } from 'react';
import { User, X } from 'lucide-react';
import { DialogFrame } from './deps';
import { ProfileTab } from './ProfileTab';
import { SecurityTab } from './SecurityTab';
import { useAvatarPicker, usePinActions, usePinForm, useProfileFields, type ProfileTabId } from './useProfileSecurity';

export interface ProfileSecurityDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

export function ProfileSecurityDialog({ isOpen, onClose }: ProfileSecurityDialogProps) {
  const [tab, setTab] = useState<ProfileTabId>('profile');
  const profile = useProfileFields(isOpen);
  const picker = useAvatarPicker(profile.setAvatar);
  const form = usePinForm(isOpen);
  const pin = usePinActions(isOpen, form);

  if (!isOpen) return null;

  const tabButton = (id: ProfileTabId, label: ReactNode) => (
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
    <DialogFrame
      bare
      title="Profile & Security"
      onClose={onClose}
      onBackdrop={onClose}
      style={{ width: 560 }}
      testId="profile-security-dialog"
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
        <button
          type="button"
          className="dialog-close-btn"
          aria-label="Close"
          title="Close"
          data-dialog-close
          onClick={onClose}
        >
          <X size={14} />
        </button>
      </div>
      <div className="dialog-tabs" role="tablist">
        {tabButton('profile', 'Profile Information')}
        {tabButton(
          'security',
          <span className="flex items-center gap-1.5">
            PIN &amp; Danger Zone
            {pin.protectionActive && (
              <span className="rounded-full px-1.5 text-[10px] font-bold text-white" style={{ background: '#1a7f37' }}>
                Active
              </span>
            )}
          </span>,
        )}
      </div>

      {tab === 'profile' ? <ProfileTab profile={profile} picker={picker} /> : <SecurityTab form={form} pin={pin} />}
    </DialogFrame>
  );
}

export default ProfileSecurityDialog;
