import { Loader2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { backendApi, DialogFrame, DialogCloseButton, type ConnectionTestResult } from './deps';
import { PasswordInput } from './ConnectionDialog/PasswordInput';
import { hasSavedSecret, portNumber } from './profile';
import type { ConnectionForm, ConnectionProfile } from './types';
import { LabelledField } from './LabelledField';

export interface SshServerDialogProps {
  server?: ConnectionProfile | null;
  isOpen: boolean;
  existingGroups?: string[];
  defaultGroup?: string;
  onClose: () => void;
  onSave: (profile: ConnectionProfile) => void | Promise<unknown>;
}

export type SshAuthMethod = 'password' | 'key';

function str(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

export function newSshServerForm(defaultGroup = ''): ConnectionForm {
  return {
    name: '',
    group: defaultGroup || '',
    host: '',
    port: 22,
    user: 'root',
    useSsh: true,
    sshHost: '',
    sshPort: 22,
    sshUsername: 'root',
    sshPassword: '',
    sshPrivateKey: '',
    sshPassphrase: '',
  };
}

/** The body of the SSH test: address and user written to both of their fields. */
export function sshTestBody(form: ConnectionForm): ConnectionProfile {
  const address = str(form.sshHost) || str(form.host);
  const user = str(form.sshUsername) || str(form.user);
  return { ...form, host: address, sshHost: address, user, sshUsername: user, useSsh: true } as ConnectionProfile;
}

/** The entry handed to the save: port 22 in `port`, the real one in `sshPort`, one secret kept. */
export function sshEntryForSave(form: ConnectionForm, method: SshAuthMethod): ConnectionProfile {
  const address = str(form.sshHost) || str(form.host) || '127.0.0.1';
  const user = str(form.sshUsername) || str(form.user) || 'root';
  const port = portNumber(form.sshPort, 22);
  return {
    ...form,
    type: 'ssh',
    isSshOnly: true,
    name: str(form.name).trim() || `${user}@${address}`,
    host: address,
    port: 22,
    user,
    useSsh: true,
    sshHost: address,
    sshPort: port,
    sshUsername: user,
    sshPassword: method === 'password' ? str(form.sshPassword) : '',
    sshPrivateKey: method === 'key' ? str(form.sshPrivateKey) : '',
    sshPassphrase: str(form.sshPassphrase),
  } as ConnectionProfile;
}

export function SshServerDialog(props: SshServerDialogProps) {
  if (!props.isOpen) return null;
  return <SshServerDialogBody {...props} />;
}

function SshServerDialogBody({
  server,
  existingGroups = [],
  defaultGroup = '',
  onClose,
  onSave,
}: SshServerDialogProps) {
  const [form, setForm] = useState<ConnectionForm>(() => (server ? { ...server } : newSshServerForm(defaultGroup)));
  const [method, setMethod] = useState<SshAuthMethod>(() =>
    server?.sshPrivateKey || hasSavedSecret(server, 'sshPrivateKey') ? 'key' : 'password',
  );
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const keyFile = useRef<HTMLInputElement>(null);

  const onField = (changes: Partial<ConnectionForm>) => {
    setForm((f) => ({ ...f, ...changes }));
    setResult(null);
  };

  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      const reply: ConnectionTestResult = (await backendApi.testSshConnection(sshTestBody(form))) ?? {};
      setResult(
        reply.success
          ? { ok: true, text: 'SSH Connection OK!' }
          : { ok: false, text: reply.error || 'Failed to connect' },
      );
    } catch (err) {
      const message = err instanceof Error ? err.message : '';
      setResult({ ok: false, text: message || 'SSH connection failed' });
    } finally {
      setTesting(false);
    }
  };

  const submit = () => {
    void onSave(sshEntryForSave(form, method));
  };

  const noAddress = str(form.sshHost) === '' && str(form.host) === '';

  return (
    <DialogFrame bare title="SSH server" onClose={onClose} onSubmit={submit} style={{ width: 520 }}>
      <div className="dialog-header flex items-center gap-2">
        <span className="dialog-title flex-1">{server?.id ? 'Edit SSH / SFTP Server' : 'New SSH / SFTP Server'}</span>
        <DialogCloseButton onClick={onClose} size={16} />
      </div>
      <div className="dialog-body flex flex-col gap-3">
        <LabelledField id="sshsrv-name" label="Server Name">
          <input
            id="sshsrv-name"
            className="form-input w-full"
            autoFocus
            placeholder="e.g. Production VPS"
            value={str(form.name)}
            onChange={(e) => onField({ name: e.target.value })}
          />
        </LabelledField>
        <LabelledField
          id="sshsrv-group"
          label={
            <>
              Group <span style={{ color: 'var(--text-muted)' }}>Optional</span>
            </>
          }
        >
          <input
            id="sshsrv-group"
            className="form-input w-full"
            list="ssh-group-options"
            placeholder="Select / type..."
            value={str(form.group)}
            onChange={(e) => onField({ group: e.target.value })}
          />
          <datalist id="ssh-group-options">
            {existingGroups.map((g) => (
              <option key={g} value={g} />
            ))}
          </datalist>
        </LabelledField>
        <div className="grid grid-cols-[1fr_110px] gap-3">
          <LabelledField id="sshsrv-host" label="SSH Host / IP Address">
            <input
              id="sshsrv-host"
              className="form-input w-full"
              required
              placeholder="203.0.113.10"
              value={str(form.sshHost) || str(form.host)}
              onChange={(e) => onField({ sshHost: e.target.value, host: e.target.value })}
            />
          </LabelledField>
          <LabelledField id="sshsrv-port" label="SSH Port">
            <input
              id="sshsrv-port"
              className="form-input w-full"
              type="number"
              required
              placeholder="22"
              value={str(form.sshPort ?? 22)}
              onChange={(e) => onField({ sshPort: e.target.value === '' ? '' : Number(e.target.value) })}
            />
          </LabelledField>
        </div>
        <LabelledField id="sshsrv-user" label="Username">
          <input
            id="sshsrv-user"
            className="form-input w-full"
            required
            placeholder="root or ubuntu"
            value={str(form.sshUsername) || str(form.user)}
            onChange={(e) => onField({ sshUsername: e.target.value, user: e.target.value })}
          />
        </LabelledField>
        <div className="form-group">
          <span className="form-label">Authentication Method</span>
          <div className="flex gap-2" role="radiogroup" aria-label="Authentication Method">
            {(['password', 'key'] as const).map((m) => (
              <button
                key={m}
                type="button"
                role="radio"
                aria-checked={method === m}
                className={method === m ? 'btn-primary' : 'btn-secondary'}
                onClick={() => {
                  setMethod(m);
                  setResult(null);
                }}
              >
                {m === 'password' ? 'Password' : 'SSH Private Key'}
              </button>
            ))}
          </div>
        </div>
        {method === 'password' ? (
          <LabelledField id="sshsrv-password" label="SSH Password">
            <PasswordInput
              id="sshsrv-password"
              placeholder="Enter SSH password"
              value={str(form.sshPassword)}
              saved={hasSavedSecret(form, 'sshPassword')}
              onChange={(sshPassword) => onField({ sshPassword })}
            />
          </LabelledField>
        ) : (
          <>
            <div className="form-group">
              <div className="flex items-center justify-between">
                <label className="form-label" htmlFor="sshsrv-key">
                  Private Key (PEM / OpenSSH)
                </label>
                <button type="button" className="btn-secondary" onClick={() => keyFile.current?.click()}>
                  Browse key file...
                </button>
                <input
                  ref={keyFile}
                  type="file"
                  hidden
                  accept=".pem,.key,.id_rsa,.pub,text/*"
                  data-testid="ssh-key-file-input"
                  onChange={async (e) => {
                    const file = e.target.files?.[0];
                    e.target.value = '';
                    if (file) onField({ sshPrivateKey: await file.text() });
                  }}
                />
              </div>
              <textarea
                id="sshsrv-key"
                className="form-input w-full font-mono"
                rows={4}
                placeholder={'-----BEGIN OPENSSH PRIVATE KEY-----\n...\n-----END OPENSSH PRIVATE KEY-----'}
                value={str(form.sshPrivateKey)}
                onChange={(e) => onField({ sshPrivateKey: e.target.value })}
              />
            </div>
            <LabelledField
              id="sshsrv-passphrase"
              label={
                <>
                  Passphrase <span style={{ color: 'var(--text-muted)' }}>Optional</span>
                </>
              }
            >
              <PasswordInput
                id="sshsrv-passphrase"
                placeholder="Key passphrase if encrypted"
                value={str(form.sshPassphrase)}
                saved={hasSavedSecret(form, 'sshPassphrase')}
                onChange={(sshPassphrase) => onField({ sshPassphrase })}
              />
            </LabelledField>
          </>
        )}
        {result && (
          <div
            role="status"
            className="rounded-md px-3 py-2 text-[12px]"
            style={{
              whiteSpace: 'pre-wrap',
              color: result.ok ? 'var(--green)' : 'var(--red)',
              border: '1px solid var(--border-light)',
            }}
          >
            {result.text}
          </div>
        )}
      </div>
      <div className="dialog-footer flex items-center gap-2">
        <button
          type="button"
          className="btn-secondary flex items-center gap-1"
          disabled={testing || noAddress}
          onClick={() => void test()}
        >
          {testing && <Loader2 size={12} className="animate-spin" />}
          {testing ? 'Testing SSH...' : 'Test Connection'}
        </button>
        <div className="flex-1" />
        <button type="button" className="btn-secondary" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="btn-primary">
          Save Server
        </button>
      </div>
    </DialogFrame>
  );
}
