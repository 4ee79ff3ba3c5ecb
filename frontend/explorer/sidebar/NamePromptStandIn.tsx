import { useEffect, useState } from 'react';
import { Card, fieldStyle, Overlay, primaryButton, secondaryButton } from '../dialogs/DialogFrame';

export function NamePromptDialog(p: Record<string, unknown>) {
  const { isOpen, title, initialValue, confirmLabel, onConfirm, onClose } = p as {
    isOpen: boolean; title: string; initialValue: string; confirmLabel: string; onConfirm: (v: string) => void; onClose: () => void;
  };
  const [value, setValue] = useState(initialValue ?? '');
  useEffect(() => { if (isOpen) setValue(initialValue ?? ''); }, [isOpen, initialValue]);
  if (!isOpen) return null;
  return (
    <Overlay onBackdrop={onClose}>
      <Card width={360} label={title} testId="name-prompt">
        <div className="border-b px-4 py-3 font-semibold" style={{ borderColor: 'var(--border)' }}>{title}</div>
        <div className="px-4 py-3">
          <input autoFocus value={value} onChange={(e) => setValue(e.target.value)} className="w-full rounded px-2 py-1.5" style={fieldStyle}
            onKeyDown={(e) => { if (e.key === 'Enter' && value.trim()) onConfirm(value); if (e.key === 'Escape') onClose(); }} />
        </div>
        <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
          <button type="button" className={secondaryButton} style={fieldStyle} onClick={onClose}>Cancel</button>
          <button type="button" className={primaryButton} style={{ background: '#0969da' }} disabled={!value.trim()} onClick={() => onConfirm(value)}>{confirmLabel}</button>
        </div>
      </Card>
    </Overlay>
  );
}
