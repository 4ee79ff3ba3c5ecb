import { useEffect, useRef, useState } from 'react';
import { DialogFrame, DialogCloseButton } from './deps';

export interface NamePromptDialogProps {
  isOpen: boolean;
  title?: string;
  initialValue?: string;
  confirmLabel?: string;
  onConfirm: (name: string) => void;
  onClose: () => void;
}

export function NamePromptDialog({
  isOpen,
  title = 'New Connection Group',
  initialValue = '',
  confirmLabel = 'Save Group',
  onConfirm,
  onClose,
}: NamePromptDialogProps) {
  const [value, setValue] = useState(initialValue);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isOpen) return;
    setValue(initialValue);
    const t = setTimeout(() => input.current?.focus(), 50);
    return () => clearTimeout(t);
  }, [isOpen, initialValue]);

  if (!isOpen) return null;
  const trimmed = value.trim();

  const submit = () => {
    if (!trimmed) return;
    onConfirm(trimmed);
    onClose();
  };

  return (
    <DialogFrame bare title={title} onClose={onClose} onBackdrop={onClose} onSubmit={submit} style={{ width: 380 }}>
      <div className="dialog-header flex items-center">
        <span className="dialog-title flex-1">{title}</span>
        <DialogCloseButton onClick={onClose} size={16} />
      </div>
      <div className="dialog-body">
        <div className="form-group">
          <label className="form-label" htmlFor="name-prompt-input">
            Group Name
          </label>
          <input
            id="name-prompt-input"
            ref={input}
            className="form-input w-full"
            required
            placeholder="e.g. Production, Staging, Clients..."
            value={value}
            onChange={(e) => setValue(e.target.value)}
          />
        </div>
      </div>
      <div className="dialog-footer flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="btn-primary" disabled={!trimmed}>
          {confirmLabel}
        </button>
      </div>
    </DialogFrame>
  );
}
