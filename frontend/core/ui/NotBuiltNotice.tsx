// The notice a workspace entry shows while the dialog it opens is not part of this build.
import { useEffect, useRef } from 'react';
import { DialogFrame, DialogCloseButton } from './DialogFrame';

export function NotBuiltNotice({ label, onClose }: { label: string; onClose: () => void }) {
  const close = useRef(onClose);
  close.current = onClose;
  // Escape closes it too, so the keyboard alone gets back to the workspace.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <DialogFrame bare title={label} onClose={onClose} onBackdrop={onClose} testId="dialog-not-built">
      <div className="dialog-header">
        <span className="dialog-title">{label}</span>
        <DialogCloseButton onClick={onClose} />
      </div>
      <div className="dialog-body">{`${label} is not built yet in this version.`}</div>
      <div className="dialog-footer">
        <span />
        <button type="button" className="mac-button-secondary" onClick={onClose}>
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
