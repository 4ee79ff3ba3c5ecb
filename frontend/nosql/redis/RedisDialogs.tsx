// The key manager's dialogs: add a key, change a key's TTL, server information. Each closes by its ×,
// Cancel or Close button only.
import type { ReactNode } from 'react';
import { Clock, Info, Loader2, Plus, X } from 'lucide-react';
import { DialogFrame, type RedisInfoReply } from '../deps';
import { ACCENT, NEW_KEY_TYPES, TTL_AMBER, TTL_ZERO_NOTE, ttlDialogValue } from './redisModel';

export interface AddKeyForm {
  name: string;
  value: string;
  type: string;
  ttlText: string;
}

const fieldStyle = { background: 'var(--bg-window)', color: 'var(--text-main)' } as const;

function Frame({
  title,
  icon,
  width,
  onClose,
  children,
  footer,
  maxHeight,
}: {
  title: string;
  icon: ReactNode;
  width: number;
  onClose: () => void;
  children: ReactNode;
  footer: ReactNode;
  maxHeight?: string;
}) {
  return (
    <DialogFrame
      bare
      title={title}
      onClose={onClose}
      style={{ width, maxHeight, background: 'var(--bg-window)', color: 'var(--text-main)' }}
    >
      <div className="dialog-header">
        <div className="dialog-title">
          {icon}
          {title}
        </div>
        <button type="button" aria-label="Close" title="Close" data-dialog-close onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="dialog-body min-h-0 overflow-auto">{children}</div>
      <div className="dialog-footer">{footer}</div>
    </DialogFrame>
  );
}

export function RedisAddKeyDialog({
  form,
  creating,
  onChange,
  onCancel,
  onCreate,
}: {
  form: AddKeyForm;
  creating: boolean;
  onChange: (form: AddKeyForm) => void;
  onCancel: () => void;
  onCreate: () => void;
}) {
  const set = (patch: Partial<AddKeyForm>) => onChange({ ...form, ...patch });
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        onCreate();
      }}
    >
      <Frame
        title="Add Redis Key"
        icon={<Plus size={14} color={ACCENT} />}
        width={480}
        onClose={onCancel}
        footer={
          <>
            <span />
            <div className="flex gap-2">
              <button type="button" className="btn-secondary" onClick={onCancel}>
                Cancel
              </button>
              <button type="submit" className="btn-primary" disabled={creating}>
                {creating ? 'Creating...' : 'Create Key'}
              </button>
            </div>
          </>
        }
      >
        <div className="form-group">
          <label className="form-label" htmlFor="redis-add-name">
            Key Name
          </label>
          <input
            id="redis-add-name"
            className="form-input font-mono"
            required
            autoFocus
            placeholder="e.g. user:1001:profile"
            value={form.name}
            onChange={(e) => set({ name: e.target.value })}
            style={fieldStyle}
          />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor="redis-add-type">
            Type
          </label>
          <select
            id="redis-add-type"
            className="form-input"
            value={form.type}
            onChange={(e) => set({ type: e.target.value })}
            style={fieldStyle}
          >
            {NEW_KEY_TYPES.map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
          </select>
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor="redis-add-ttl">
            TTL (seconds, -1 for persistent)
          </label>
          <input
            id="redis-add-ttl"
            type="number"
            className="form-input"
            placeholder="-1"
            value={form.ttlText}
            onChange={(e) => set({ ttlText: e.target.value })}
            style={fieldStyle}
          />
        </div>
        <div className="form-group">
          <label className="form-label" htmlFor="redis-add-value">
            Value
          </label>
          <textarea
            id="redis-add-value"
            className="form-input font-mono"
            rows={4}
            placeholder={form.type === 'hash' ? '{"field1": "value1"}' : 'Text value...'}
            value={form.value}
            onChange={(e) => set({ value: e.target.value })}
            style={fieldStyle}
          />
        </div>
      </Frame>
    </form>
  );
}

export function RedisTtlDialog({
  keyName,
  text,
  saving,
  onChange,
  onCancel,
  onSave,
}: {
  keyName: string;
  text: string;
  saving: boolean;
  onChange: (text: string) => void;
  onCancel: () => void;
  onSave: () => void;
}) {
  const zero = ttlDialogValue(text) === 0;
  return (
    <Frame
      title="Change Key TTL"
      icon={<Clock size={14} color={TTL_AMBER} />}
      width={380}
      onClose={onCancel}
      footer={
        <>
          <span />
          <div className="flex gap-2">
            <button type="button" className="btn-secondary" onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="btn-primary" disabled={saving} onClick={onSave}>
              {saving ? 'Saving...' : 'Set TTL'}
            </button>
          </div>
        </>
      }
    >
      <div>
        <div className="text-[var(--text-muted)]">Set expiration time in seconds for key:</div>
        <div className="break-all font-mono font-semibold">{keyName}</div>
      </div>
      <div className="form-group">
        <label className="form-label" htmlFor="redis-ttl-input">
          TTL in Seconds (-1 for Persistent / No Expire)
        </label>
        <input
          id="redis-ttl-input"
          type="number"
          className="form-input"
          placeholder="e.g. 3600"
          value={text}
          onChange={(e) => onChange(e.target.value)}
          style={fieldStyle}
        />
        <div
          className="text-[11px]"
          data-testid="redis-ttl-zero-note"
          style={{ color: zero ? '#cf222e' : 'var(--text-muted)' }}
        >
          {TTL_ZERO_NOTE}
        </div>
      </div>
    </Frame>
  );
}

export function RedisInfoDialog({
  info,
  loading,
  onClose,
}: {
  info: RedisInfoReply['info'] | null;
  loading: boolean;
  onClose: () => void;
}) {
  const tile = (label: string, value: string) => (
    <div className="flex-1 rounded p-2" style={{ border: '1px solid var(--border)' }}>
      <div className="text-[10px] uppercase text-[var(--text-muted)]">{label}</div>
      <div className="font-semibold">{value}</div>
    </div>
  );
  return (
    <Frame
      title="Redis Server Information"
      icon={<Info size={14} color={ACCENT} />}
      width={540}
      maxHeight="80vh"
      onClose={onClose}
      footer={
        <>
          <span />
          <button type="button" className="btn-secondary" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      {loading ? (
        <div className="flex justify-center p-6">
          <Loader2 size={18} className="animate-spin" />
        </div>
      ) : info ? (
        <>
          <div className="flex gap-2">
            {tile('Version', info.version || 'Unknown')}
            {tile('Used Memory', info.usedMemoryHuman || '0B')}
            {tile('Clients', String(info.connectedClients || '1'))}
          </div>
          <div className="form-label">Raw INFO Output</div>
          <textarea
            className="form-input font-mono text-[11px]"
            rows={12}
            readOnly
            value={info.rawInfo ?? ''}
            style={fieldStyle}
            aria-label="Raw INFO Output"
          />
        </>
      ) : (
        <div className="text-[var(--text-muted)]">Failed to retrieve Redis info</div>
      )}
    </Frame>
  );
}
