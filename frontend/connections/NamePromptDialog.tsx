import { X } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { closeOnEscape } from './escape';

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

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!trimmed) return;
    onConfirm(trimmed);
    onClose();
  };

  return (
    <div
      className="modal-overlay"
      role="presentation"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <form
        className="mac-dialog"
        style={{ width: 380 }}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onSubmit={submit}
        onKeyDown={closeOnEscape(onClose)}
      >
        <div className="dialog-header flex items-center">
          <span className="dialog-title flex-1">{title}</span>
          <button type="button" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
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
      </form>
    </div>
  );
}
