import { Loader2 } from 'lucide-react';
import { useState } from 'react';
import { backendApi, DialogFrame, DialogCloseButton, type ConnectionTestResult } from '../deps';
import {
  engineOfProfile,
  getEngine,
  normalizeProfileForSave,
  normalizeProfileForTest,
  switchProfileEngine,
  type EngineId,
} from '../profile';
import type { ConnectionForm, ConnectionProfile } from '../types';
import { ConnectionGeneralForm } from './ConnectionGeneralForm';
import { EnginePicker } from './EnginePicker';
import { SshTunnelForm } from './SshTunnelForm';
import { redisDbIndexError } from '../formRules';

export interface ConnectionDialogProps {
  connection?: ConnectionProfile | null;
  isOpen: boolean;
  existingGroups?: string[];
  defaultGroup?: string;
  onClose: () => void;
  onSave: (profile: ConnectionProfile) => void | Promise<unknown>;
  onDelete?: (id: string) => void;
}

/** A new profile: the default engine's on this machine. */
export function newConnectionForm(defaultGroup = ''): ConnectionForm {
  const e = getEngine(engineOfProfile(null));
  return {
    name: e.defaultName,
    group: defaultGroup || '',
    environment: 'development',
    type: e.id,
    filePath: '',
    host: '127.0.0.1',
    port: e.defaultPort ?? '',
    user: e.defaultUser,
    password: '',
    database: e.defaultDatabase,
    useSsh: false,
    sshHost: '',
    sshPort: 22,
    sshUsername: '',
    sshPassword: '',
    sshPrivateKey: '',
    ssl: false,
  };
}

/** The text shown for a test reply. */
export function testResultText(result: ConnectionTestResult, engine: EngineId): string {
  if (result.success) return result.message || `Connection OK! (${getEngine(engine).label} ${result.version ?? ''})`;
  return result.error ?? '';
}

/** Each kind of store has its own test call; every SQL engine shares one. */
function sendTest(engine: EngineId, body: ConnectionProfile) {
  const kind = getEngine(engine).kind;
  if (kind === 'document') return backendApi.testMongoConnection(body);
  if (kind === 'key-value') return backendApi.testRedisConnection(body);
  return backendApi.testConnection(body);
}

export function ConnectionDialog(props: ConnectionDialogProps) {
  if (!props.isOpen) return null;
  return <ConnectionDialogBody {...props} />;
}

function ConnectionDialogBody({
  connection,
  existingGroups = [],
  defaultGroup = '',
  onClose,
  onSave,
  onDelete,
}: ConnectionDialogProps) {
  const [form, setForm] = useState<ConnectionForm>(() =>
    connection ? { ...connection } : newConnectionForm(defaultGroup),
  );
  const [engine, setEngine] = useState<EngineId>(() => engineOfProfile(connection));
  const [tab, setTab] = useState<'general' | 'ssh'>('general');
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<ConnectionTestResult | null>(null);

  const onField = (changes: Partial<ConnectionForm>) => {
    setForm((f) => ({ ...f, ...changes }));
    setResult(null);
  };

  const pickEngine = (next: EngineId) => {
    setForm((f) => switchProfileEngine(f, next));
    setEngine(next);
    if (getEngine(next).fileBased) setTab('general');
    setResult(null);
  };

  // A Redis database index outside 0–15 is neither tested nor saved; the field says why.
  const invalidIndex = getEngine(engine).kind === 'key-value' && redisDbIndexError(form.database) !== '';
  const showInvalid = () => {
    setTab('general');
    document.getElementById('conn-database')?.focus();
  };

  const test = async () => {
    if (invalidIndex) return showInvalid();
    setResult(null);
    setTesting(true);
    try {
      const reply = await sendTest(engine, normalizeProfileForTest(form, engine));
      setResult(reply ?? { success: false });
    } catch (err) {
      setResult({ success: false, error: err instanceof Error ? err.message : String(err) });
    } finally {
      setTesting(false);
    }
  };

  const submit = () => {
    if (invalidIndex) return showInvalid();
    void onSave(normalizeProfileForSave(form, engine));
  };

  const engineInfo = getEngine(engine);
  const showTabs = !engineInfo.fileBased;
  const currentTab = showTabs ? tab : 'general';

  return (
    <DialogFrame bare title="Connection" onClose={onClose} onSubmit={submit} style={{ width: 560 }}>
      <div className="dialog-header flex items-center gap-2">
        <img src="./logo-small.png" alt="" width={18} height={18} />
        <span className="dialog-title flex-1">
          {connection?.id ? 'Edit Connection' : 'New Connection'} - {engineInfo.label}
        </span>
        <DialogCloseButton onClick={onClose} size={16} />
      </div>
      <EnginePicker value={engine} onChange={pickEngine} />
      {showTabs && (
        <div
          className="dialog-tabs flex"
          role="tablist"
          aria-label="Connection settings"
          // One tab stop on the chosen tab; the arrows (and Home/End) choose the other one.
          onKeyDown={(e) => {
            const next =
              e.key === 'Home' ? 'general' : e.key === 'End' ? 'ssh' : /^Arrow(Left|Right)$/.test(e.key) ? null : '';
            if (next === '') return;
            e.preventDefault();
            const to = next ?? (currentTab === 'general' ? 'ssh' : 'general');
            setTab(to);
            e.currentTarget.querySelector<HTMLElement>(`[data-tab="${to}"]`)?.focus();
          }}
        >
          <button
            type="button"
            role="tab"
            data-tab="general"
            tabIndex={currentTab === 'general' ? 0 : -1}
            aria-selected={currentTab === 'general'}
            className={`dialog-tab-btn${currentTab === 'general' ? ' active' : ''}`}
            onClick={() => setTab('general')}
          >
            General
          </button>
          <button
            type="button"
            role="tab"
            data-tab="ssh"
            tabIndex={currentTab === 'ssh' ? 0 : -1}
            aria-selected={currentTab === 'ssh'}
            className={`dialog-tab-btn${currentTab === 'ssh' ? ' active' : ''}`}
            onClick={() => setTab('ssh')}
          >
            SSH Tunnel
            {form.useSsh && (
              <span
                data-testid="ssh-on-dot"
                className="ml-1 inline-block h-1.5 w-1.5 rounded-full"
                style={{ background: 'var(--green)' }}
              />
            )}
          </button>
        </div>
      )}
      <div className="dialog-body">
        {currentTab === 'general' ? (
          <ConnectionGeneralForm form={form} engine={engine} existingGroups={existingGroups} onField={onField} />
        ) : (
          <SshTunnelForm form={form} onField={onField} />
        )}
        {result && (
          <div
            role="status"
            data-testid="connection-test-result"
            className="mt-3 rounded-md px-3 py-2 text-[12px]"
            style={{
              whiteSpace: 'pre-wrap',
              color: result.success ? 'var(--green)' : 'var(--red)',
              border: '1px solid var(--border-light)',
            }}
          >
            {testResultText(result, engine)}
          </div>
        )}
      </div>
      <div className="dialog-footer flex items-center gap-2">
        <button
          type="button"
          className="btn-secondary flex items-center gap-1"
          disabled={testing}
          onClick={() => void test()}
        >
          {testing && <Loader2 size={12} className="animate-spin" />}
          {testing ? 'Testing...' : 'Test Connection'}
        </button>
        <div className="flex-1" />
        {connection?.id && onDelete && (
          <button
            type="button"
            className="btn-secondary"
            title="Delete Connection"
            style={{ color: 'var(--red)' }}
            onClick={() => {
              onDelete(String(connection.id));
              onClose();
            }}
          >
            Delete
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="btn-primary">
          Save
        </button>
      </div>
    </DialogFrame>
  );
}
