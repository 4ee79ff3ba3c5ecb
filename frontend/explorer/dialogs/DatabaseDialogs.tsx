import { useEffect, useRef } from 'react';
import { DialogFrame, DialogCloseButton } from '../deps';
import { explorerDialogLook, fieldStyle, primaryButton, secondaryButton } from './dialogLook';
import { CHARSETS, COLLATIONS } from '../sql/sql';
import type { EditDbModalState } from '../state/useSchemaTree';

function Choices({
  label,
  value,
  onChange,
  list,
  testId,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  list: readonly { value: string; label: string }[];
  testId: string;
}) {
  return (
    <label className="mt-3 block">
      <span className="mb-1 block text-[12px]" style={{ color: 'var(--text-muted)' }}>
        {label}
      </span>
      <select
        data-testid={testId}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="w-full rounded px-2 py-1.5"
        style={fieldStyle}
      >
        {list.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

interface NewProps {
  isOpen: boolean;
  onClose: () => void;
  newDbName: string;
  setNewDbName: (v: string) => void;
  newDbCharset: string;
  setNewDbCharset: (v: string) => void;
  newDbCollation: string;
  setNewDbCollation: (v: string) => void;
  onCreate: () => void;
}

export function NewDatabaseDialog(p: NewProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (p.isOpen) input.current?.focus();
  }, [p.isOpen]);
  if (!p.isOpen) return null;
  const blank = p.newDbName.trim() === '';
  return (
    <DialogFrame {...explorerDialogLook(380)} title="New Database" onClose={p.onClose} testId="new-database-dialog">
      <div className="flex items-center justify-between border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <span className="font-semibold">New Database</span>
        <DialogCloseButton onClick={p.onClose} />
      </div>
      <div className="px-4 py-3">
        <label className="block">
          <span className="mb-1 block text-[12px]" style={{ color: 'var(--text-muted)' }}>
            Database Name:
          </span>
          <input
            ref={input}
            data-testid="new-database-name"
            value={p.newDbName}
            placeholder="e.g. store_db"
            onChange={(e) => p.setNewDbName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') p.onClose();
            }}
            className="w-full rounded px-2 py-1.5"
            style={fieldStyle}
          />
        </label>
        <Choices
          label="Character Set:"
          testId="new-database-charset"
          value={p.newDbCharset}
          onChange={p.setNewDbCharset}
          list={CHARSETS}
        />
        <Choices
          label="Collation:"
          testId="new-database-collation"
          value={p.newDbCollation}
          onChange={p.setNewDbCollation}
          list={COLLATIONS}
        />
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button type="button" className={secondaryButton} style={fieldStyle} onClick={p.onClose}>
          Cancel
        </button>
        <button
          type="button"
          className={primaryButton}
          style={{ background: '#0969da' }}
          disabled={blank}
          onClick={p.onCreate}
        >
          Create Database
        </button>
      </div>
    </DialogFrame>
  );
}

interface EditProps {
  modalState: EditDbModalState | null;
  onClose: () => void;
  onSave: () => void;
  onChange: (s: EditDbModalState) => void;
}

export function EditDatabaseDialog({ modalState, onClose, onSave, onChange }: EditProps) {
  if (!modalState) return null;
  return (
    <DialogFrame {...explorerDialogLook(380)} title="Edit Database" onClose={onClose} testId="edit-database-dialog">
      <div className="flex items-center justify-between border-b px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <span className="font-semibold">Edit Database: {modalState.db}</span>
        <DialogCloseButton onClick={onClose} />
      </div>
      <div className="px-4 pb-3">
        <Choices
          label="Character Set:"
          testId="edit-database-charset"
          value={modalState.charset}
          onChange={(v) => onChange({ ...modalState, charset: v })}
          list={CHARSETS}
        />
        <Choices
          label="Collation:"
          testId="edit-database-collation"
          value={modalState.collation}
          onChange={(v) => onChange({ ...modalState, collation: v })}
          list={COLLATIONS}
        />
      </div>
      <div className="flex justify-end gap-2 border-t px-4 py-3" style={{ borderColor: 'var(--border)' }}>
        <button type="button" className={secondaryButton} style={fieldStyle} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className={primaryButton} style={{ background: '#0969da' }} onClick={onSave}>
          Save Changes
        </button>
      </div>
    </DialogFrame>
  );
}
