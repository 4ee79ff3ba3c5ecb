import type { ConnectionForm } from '../types';
import { hasSavedSecret } from '../profile';
import { PasswordInput } from './PasswordInput';
import { LabelledField } from '../LabelledField';

export interface SshTunnelFormProps {
  form: ConnectionForm;
  onField: (changes: Partial<ConnectionForm>) => void;
}

function str(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

/** The tunnel has no key field: key-based SSH is what SSH server entries are for. */
export function SshTunnelForm({ form, onField }: SshTunnelFormProps) {
  return (
    <div className="flex flex-col gap-3">
      <label className="flex items-center gap-2 text-[12px]">
        <input type="checkbox" checked={!!form.useSsh} onChange={(e) => onField({ useSsh: e.target.checked })} />
        Use SSH Tunnel
      </label>
      {form.useSsh && (
        <>
          <div className="grid grid-cols-[1fr_110px] gap-3">
            <LabelledField id="ssh-host" label="SSH Host">
              <input
                id="ssh-host"
                className="form-input w-full"
                required
                placeholder="bastion.example.com"
                value={str(form.sshHost)}
                onChange={(e) => onField({ sshHost: e.target.value })}
              />
            </LabelledField>
            <LabelledField id="ssh-port" label="SSH Port">
              <input
                id="ssh-port"
                className="form-input w-full"
                type="number"
                placeholder="22"
                value={str(form.sshPort)}
                onChange={(e) => onField({ sshPort: e.target.value })}
              />
            </LabelledField>
          </div>
          <LabelledField id="ssh-user" label="SSH User">
            <input
              id="ssh-user"
              className="form-input w-full"
              required
              placeholder="ubuntu"
              value={str(form.sshUsername)}
              onChange={(e) => onField({ sshUsername: e.target.value })}
            />
          </LabelledField>
          <LabelledField id="ssh-password" label="SSH Password">
            <PasswordInput
              id="ssh-password"
              value={str(form.sshPassword)}
              saved={hasSavedSecret(form, 'sshPassword')}
              onChange={(sshPassword) => onField({ sshPassword })}
            />
          </LabelledField>
        </>
      )}
    </div>
  );
}
