// The profile tab of the profile and security dialog: the avatar (a picture or the name's initials) and
// the name, title and e-mail fields.
import { Upload } from 'lucide-react';
import { AVATAR_TYPES, avatarInitials } from './profileRules';
import type { AvatarPicker, ProfileFields } from './useProfileSecurity';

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

export function ProfileTab({ profile, picker }: { profile: ProfileFields; picker: AvatarPicker }) {
  const { name, setName, title, setTitle, email, setEmail, avatar, setAvatar, saveProfile } = profile;
  const { fileInput, pickAvatar } = picker;
  return (
    <div className="dialog-body">
      <div className="flex items-center gap-4">
        {avatar ? (
          <img src={avatar} alt="Avatar" className="h-16 w-16 rounded-full object-cover" data-testid="profile-avatar" />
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
      <TextField label="Contact Email / Notes" value={email} onChange={setEmail} placeholder="e.g. rina@example.com" />
      <div className="flex justify-end">
        <button type="button" className="mac-button-primary" onClick={saveProfile}>
          Save Profile
        </button>
      </div>
    </div>
  );
}
