import { useRef } from 'react';
import { backendApi, isHostRuntime } from '../deps';
import { environmentColor, nameAfterFileChoice, redisDbIndexError } from '../formRules';
import { getEngine, hasSavedSecret, type EngineId } from '../profile';
import type { ConnectionForm } from '../types';
import { PasswordInput } from './PasswordInput';
import { LabelledField } from '../LabelledField';

export interface ConnectionGeneralFormProps {
  form: ConnectionForm;
  engine: EngineId;
  existingGroups: string[];
  onField: (changes: Partial<ConnectionForm>) => void;
}

function str(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

function GroupField({
  form,
  existingGroups,
  onField,
}: Pick<ConnectionGeneralFormProps, 'form' | 'existingGroups' | 'onField'>) {
  return (
    <LabelledField
      id="conn-group"
      label={
        <>
          Group <span style={{ color: 'var(--text-muted)' }}>Optional</span>
        </>
      }
    >
      <input
        id="conn-group"
        className="form-input w-full"
        list="conn-modal-groups"
        placeholder="Select / type..."
        value={str(form.group)}
        onChange={(e) => onField({ group: e.target.value })}
      />
      <datalist id="conn-modal-groups">
        {existingGroups.map((g) => (
          <option key={g} value={g} />
        ))}
      </datalist>
    </LabelledField>
  );
}

export function ConnectionGeneralForm({ form, engine, existingGroups, onField }: ConnectionGeneralFormProps) {
  const fileInput = useRef<HTMLInputElement>(null);

  const chooseFile = (path: string) => {
    onField({ filePath: path, name: nameAfterFileChoice(form.name, path) });
  };

  const browse = async () => {
    // Inside the host the native dialog gives the real path; a page's file chooser gives only the name.
    if (isHostRuntime()) {
      const path = await backendApi.pickOpenFileNative([...look.fileExtensions]);
      if (typeof path === 'string' && path !== '') chooseFile(path);
      return;
    }
    fileInput.current?.click();
  };

  const nameField = (placeholder: string) => (
    <LabelledField id="conn-name" label="Connection Name">
      <input
        id="conn-name"
        className="form-input w-full"
        required
        placeholder={placeholder}
        value={str(form.name)}
        onChange={(e) => onField({ name: e.target.value })}
      />
    </LabelledField>
  );

  const look = getEngine(engine);
  if (look.fileBased) {
    const env = str(form.environment) || 'local';
    const extensions = look.fileExtensions.map((ext) => `.${ext}`);
    return (
      <div className="flex flex-col gap-3">
        {nameField('e.g. SQLite App DB')}
        <GroupField form={form} existingGroups={existingGroups} onField={onField} />
        <LabelledField id="conn-env" label="Environment">
          <select
            id="conn-env"
            className="form-input w-full"
            value={env}
            style={{ color: environmentColor(env, true) }}
            onChange={(e) => onField({ environment: e.target.value })}
          >
            <option value="local">🔵 Local</option>
            <option value="development">🟢 Development</option>
            <option value="staging">🟡 Staging</option>
            <option value="production">🔴 Production</option>
          </select>
        </LabelledField>
        <LabelledField
          id="conn-file"
          label={
            <>
              SQLite Database File Path <span style={{ color: 'var(--text-muted)' }}>{extensions.join(' / ')}</span>
            </>
          }
        >
          <div className="flex gap-2">
            <input
              id="conn-file"
              className="form-input flex-1"
              required
              placeholder="/home/me/data/app.sqlite3  or  C:\Users\me\data\app.db"
              value={str(form.filePath)}
              onChange={(e) => onField({ filePath: e.target.value })}
            />
            <button type="button" className="btn-secondary" onClick={() => void browse()}>
              Browse...
            </button>
            <input
              ref={fileInput}
              type="file"
              accept={extensions.join(',')}
              hidden
              data-testid="sqlite-file-input"
              onChange={(e) => {
                const file = e.target.files?.[0];
                if (file) {
                  const withPath = file as File & { path?: string };
                  chooseFile(withPath.path || file.name);
                }
                e.target.value = '';
              }}
            />
          </div>
        </LabelledField>
        <p className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
          Tip: Select a file or enter the absolute path to your local SQLite database file.
        </p>
      </div>
    );
  }

  const env = str(form.environment) || 'development';
  const redis = look.kind === 'key-value';
  const dbIndexError = redis ? redisDbIndexError(form.database) : '';

  return (
    <div className="flex flex-col gap-3">
      {nameField('e.g. LOCAL')}
      <GroupField form={form} existingGroups={existingGroups} onField={onField} />
      <LabelledField id="conn-env" label="Environment">
        <select
          id="conn-env"
          className="form-input w-full"
          value={env}
          style={{ color: environmentColor(env, false) }}
          onChange={(e) => onField({ environment: e.target.value })}
        >
          <option value="development">🟢 Development</option>
          <option value="local">🔵 Local</option>
          <option value="staging">🟡 Staging</option>
          <option value="production">🔴 Production (Protected)</option>
        </select>
      </LabelledField>
      <div className="grid grid-cols-[1fr_110px] gap-3">
        <LabelledField id="conn-host" label="Host / IP">
          <input
            id="conn-host"
            className="form-input w-full"
            required
            placeholder="127.0.0.1"
            value={str(form.host)}
            onChange={(e) => onField({ host: e.target.value })}
          />
        </LabelledField>
        <LabelledField id="conn-port" label="Port">
          <input
            id="conn-port"
            className="form-input w-full"
            type="number"
            required
            placeholder={String(look.defaultPort ?? '')}
            value={str(form.port)}
            onChange={(e) => onField({ port: e.target.value })}
          />
        </LabelledField>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <LabelledField id="conn-user" label={redis ? 'Username (ACL / Optional)' : 'User Name'}>
          <input
            id="conn-user"
            className="form-input w-full"
            required={!look.userOptional}
            placeholder={look.placeholders.user}
            value={str(form.user)}
            onChange={(e) => onField({ user: e.target.value })}
          />
        </LabelledField>
        <LabelledField id="conn-password" label={redis ? 'AUTH Password (Optional)' : 'Password'}>
          <PasswordInput
            id="conn-password"
            value={str(form.password)}
            saved={hasSavedSecret(form, 'password')}
            onChange={(password) => onField({ password })}
          />
          {isHostRuntime() && (
            <p className="mt-1 text-[11px]" style={{ color: 'var(--green)' }}>
              Secured with OS Keychain / Credential Manager
            </p>
          )}
        </LabelledField>
      </div>
      <LabelledField id="conn-database" label={redis ? 'Default DB Index (0 - 15)' : 'Initial Database (Optional)'}>
        <input
          id="conn-database"
          className="form-input w-full"
          placeholder={look.placeholders.database}
          value={str(form.database)}
          inputMode={redis ? 'numeric' : undefined}
          aria-invalid={dbIndexError ? true : undefined}
          aria-describedby={dbIndexError ? 'conn-database-error' : undefined}
          onChange={(e) => onField({ database: e.target.value })}
        />
        {dbIndexError && (
          <p id="conn-database-error" role="alert" className="mt-1 text-[11px]" style={{ color: 'var(--red)' }}>
            {dbIndexError}
          </p>
        )}
      </LabelledField>
      {look.kind === 'document' && (
        <>
          <LabelledField
            id="conn-uri"
            label={
              <>
                Direct MongoDB URI (Optional) <span style={{ color: 'var(--text-muted)' }}>mongodb+srv://</span>
              </>
            }
          >
            <input
              id="conn-uri"
              className="form-input w-full"
              placeholder="mongodb+srv://user:password@cluster0.example.mongodb.net/mydb"
              value={str(form.uri)}
              onChange={(e) => onField({ uri: e.target.value })}
            />
          </LabelledField>
          <LabelledField id="conn-auth-source" label="Auth Source">
            <input
              id="conn-auth-source"
              className="form-input w-full"
              placeholder="admin"
              value={str(form.authSource)}
              onChange={(e) => onField({ authSource: e.target.value })}
            />
          </LabelledField>
        </>
      )}
      {look.sslLabel && (
        <label className="flex items-center gap-2 text-[12px]">
          <input type="checkbox" checked={!!form.ssl} onChange={(e) => onField({ ssl: e.target.checked })} />
          {look.sslLabel}
        </label>
      )}
    </div>
  );
}
