import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';

export interface PasswordInputProps {
  id: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}

/** A hidden text with a show or hide toggle. */
export function PasswordInput({ id, value, onChange, placeholder = '••••••••' }: PasswordInputProps) {
  const [shown, setShown] = useState(false);
  return (
    <div className="relative">
      <input
        id={id}
        className="form-input w-full pr-8"
        type={shown ? 'text' : 'password'}
        value={value}
        placeholder={placeholder}
        autoComplete="off"
        onChange={(e) => onChange(e.target.value)}
      />
      <button
        type="button"
        className="absolute right-2 top-1/2 -translate-y-1/2"
        style={{ color: 'var(--text-muted)' }}
        title={shown ? 'Hide password' : 'Show password'}
        aria-label={shown ? 'Hide password' : 'Show password'}
        onClick={() => setShown((s) => !s)}
      >
        {shown ? <EyeOff size={14} /> : <Eye size={14} />}
      </button>
    </div>
  );
}
