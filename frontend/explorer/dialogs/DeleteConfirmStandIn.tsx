// Stand-in for the shared delete confirmation until the core helper lands.
import { useEffect, useRef } from 'react';
import { AlertTriangle, Trash2, X } from 'lucide-react';
import { Card, fieldStyle, Overlay, secondaryButton } from './DialogFrame';

export interface DeleteConfirmProps {
  isOpen: boolean;
  title: string;
  itemName: string;
  itemType?: string;
  description?: string;
  confirmLabel?: string;
  isLoading?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function DeleteConfirmDialog({ isOpen, title, itemName, itemType = 'connection', description, confirmLabel = 'Delete', isLoading = false, onConfirm, onClose }: DeleteConfirmProps) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => { if (e.key === 'Escape') close.current(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen]);
  if (!isOpen) return null;
  const shown = itemName.length > 120 ? itemName.slice(0, 120) + '...' : itemName;
  return (
    <Overlay onBackdrop={onClose} z={9500}>
      <Card width={420} testId="delete-confirm-dialog" label={title}>
        <div className="flex items-center gap-2 border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
          <span className="flex h-7 w-7 items-center justify-center rounded-full" style={{ background: '#fee2e2' }}><AlertTriangle size={14} color="#dc2626" /></span>
          <span className="flex-1 font-semibold">{title}</span>
          <button type="button" aria-label="Close" disabled={isLoading} onClick={onClose}><X size={14} /></button>
        </div>
        <div className="px-4 py-3">
          <p>Are you sure you want to permanently delete the {itemType}:</p>
          <div className="my-2 max-h-[75px] overflow-auto rounded px-2 py-1 font-mono break-all" style={{ background: '#fee2e2', color: '#b91c1c' }}>{shown}</div>
          <p style={{ color: 'var(--text-sub)' }}>{description || 'This profile and all associated local metadata will be removed. This action cannot be undone.'}</p>
        </div>
        <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
          <button type="button" className={secondaryButton} style={fieldStyle} disabled={isLoading} onClick={onClose}>Cancel</button>
          <button type="button" className="flex items-center gap-1 rounded px-3 py-1.5 text-white disabled:opacity-50" style={{ background: '#dc2626' }}
            disabled={isLoading} onClick={onConfirm}>
            <Trash2 size={13} />{isLoading ? 'Deleting...' : confirmLabel}
          </button>
        </div>
      </Card>
    </Overlay>
  );
}
