// Naming a query and choosing where it is listed.
import { useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { DialogFrame, type ConnectionProfile } from '../deps';

interface Props {
  isOpen: boolean;
  isDark?: boolean;
  initialName: string;
  initialDatabase?: string;
  databases: string[];
  connections: ConnectionProfile[];
  currentConnection?: ConnectionProfile | null;
  isSaveAs: boolean;
  onSave: (name: string, database: string, connectionId: string | undefined) => Promise<void>;
  onCancel: () => void;
}

export default function SaveQueryModal({
  isOpen,
  initialName,
  initialDatabase,
  databases,
  connections,
  currentConnection,
  isSaveAs,
  onSave,
  onCancel,
}: Props) {
  // Mounted afresh for each opening, so every field starts from the props of that moment.
  const [name, setName] = useState(() => initialName || 'untitled_query');
  const [database, setDatabase] = useState(() => initialDatabase || databases[0] || '');
  const [connectionId, setConnectionId] = useState(() => currentConnection?.id ?? '');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const nameInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!isOpen) return;
    const t = setTimeout(() => {
      nameInput.current?.focus();
      nameInput.current?.select();
    }, 50);
    return () => clearTimeout(t);
  }, [isOpen]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !saving) onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, saving, onCancel]);

  if (!isOpen) return null;
  const submit = async (e?: React.FormEvent) => {
    e?.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return setError('Query name cannot be empty');
    if (!database) return setError('Please select a target database');
    setSaving(true);
    setError(null);
    try {
      await onSave(trimmed, database, connectionId || undefined);
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Failed to save query');
      setSaving(false);
    }
  };
  const field = 'w-full rounded border border-[var(--border)] bg-transparent px-2 py-1';
  return (
    <DialogFrame
      bare
      title={isSaveAs ? 'Save Query As' : 'Save SQL Query'}
      onClose={onCancel}
      onEscape={() => !saving && onCancel()}
      onBackdrop={() => !saving && onCancel()}
      onSubmit={() => void submit()}
      overlayClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      overlayTestId="save-query-modal"
      className="w-[420px] rounded-lg border border-[var(--border)] bg-[var(--bg-window)] p-4 text-sm text-[var(--text-main)] shadow-xl"
    >
      <div className="mb-3 flex items-center">
        <strong>{isSaveAs ? 'Save Query As' : 'Save SQL Query'}</strong>
        <button
          type="button"
          className="ml-auto"
          disabled={saving}
          onClick={onCancel}
          aria-label="Close"
          title="Close"
          data-dialog-close
        >
          <X size={14} />
        </button>
      </div>
      <label className="mb-1 block text-xs">
        Query Name <span className="text-red-600">*</span>
      </label>
      <input
        ref={nameInput}
        className={`${field} mb-3`}
        placeholder="e.g. cleanup_members_script"
        value={name}
        disabled={saving}
        onChange={(e) => setName(e.target.value)}
        aria-label="Query Name"
      />
      <label className="mb-1 block text-xs">Target Database</label>
      {databases.length > 0 ? (
        <select
          className={`${field} mb-3`}
          value={database}
          disabled={saving}
          onChange={(e) => setDatabase(e.target.value)}
          aria-label="Target Database"
        >
          {databases.map((d) => (
            <option key={d} value={d}>
              {d}
            </option>
          ))}
        </select>
      ) : (
        <input
          className={`${field} mb-3`}
          placeholder="Database name"
          value={database}
          disabled={saving}
          onChange={(e) => setDatabase(e.target.value)}
          aria-label="Target Database"
        />
      )}
      {connections.length > 1 && (
        <>
          <label className="mb-1 block text-xs">Target Connection</label>
          <select
            className={`${field} mb-3`}
            value={connectionId}
            disabled={saving}
            onChange={(e) => setConnectionId(e.target.value)}
            aria-label="Target Connection"
          >
            <option value="">Any Connection / Default</option>
            {connections.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name} ({c.host || 'local'})
              </option>
            ))}
          </select>
        </>
      )}
      <p className="mb-3 text-xs text-[var(--text-muted)]">
        Query will be saved to <code>saved_queries.json</code> and listed under the selected database.
      </p>
      {error && (
        <div className="mb-3 text-xs text-red-600" data-testid="save-query-error">
          {error}
        </div>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          className="rounded border border-[var(--border)] px-3 py-1"
          disabled={saving}
          onClick={onCancel}
        >
          Cancel
        </button>
        <button type="submit" className="rounded bg-[var(--blue)] px-3 py-1 text-white" disabled={saving}>
          {saving ? 'Saving...' : 'Save Query'}
        </button>
      </div>
    </DialogFrame>
  );
}
